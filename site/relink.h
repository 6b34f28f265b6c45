// relink: the plug-in's reading and splicing of a selection, as an editor filter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "encoder/link_writer.h"

namespace glyphveil {

struct RelinkOptions {
    std::optional<std::u16string> address;  // wins over the link's
    std::optional<std::u16string> text;     // wins over the link's
};

// Why a selection cannot be relinked; the selection is then handed back unchanged.
struct RelinkRefusal {
    std::string message;
};

// Writes `selection` (UTF-8) with its first link replaced by the encoded one, byte for byte.
// Everything is checked before the first byte is written, so a refusal (RelinkRefusal) leaves
// `out` untouched. Without a link in the selection the encoded link takes the selection as its
// text (unless `options.text` is given), and a final line break stays after it.
void RelinkSelection(std::string_view selection, const RelinkOptions& options,
                     qbx::encoder::LinkWriter& out);

}  // namespace glyphveil
