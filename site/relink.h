// relink's engine: the plug-in's reading and splicing of a selection, for an editor filter.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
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

// An input that cannot be read.
struct RelinkInputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A selection read from a descriptor to its end and checked as it came (whether it is UTF-8,
// where its first link stands). What does not fit in memory waits in an unnamed temporary file,
// so the memory stays the same for an input of any size.
class RelinkInput {
public:
    // Reads `fd` to its end; throws RelinkInputError naming `name` when it cannot.
    RelinkInput(int fd, const std::string& name);
    ~RelinkInput();

    // As RelinkSelection: a RelinkRefusal leaves `out` untouched.
    void Relink(const RelinkOptions& options, qbx::encoder::LinkWriter& out) const;
    // Gives the input as it came to `take`, piece by piece.
    void HandBack(const std::function<void(std::string_view)>& take) const;

    struct Read;

private:
    std::unique_ptr<Read> read_;
};

}  // namespace glyphveil
