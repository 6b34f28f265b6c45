// Character references as HTML writes them in attribute values and text.
#pragma once

#include <string>
#include <string_view>

namespace qbx::text {

// `text` with its character references replaced by the characters they stand for: decimal
// ("&#97;"), hexadecimal ("&#x61;", "&#X61;") and the five named ones ("&amp;", "&lt;", "&gt;",
// "&quot;", "&apos;"). A reference must end with ";". One that names no character (0, a
// surrogate, beyond U+10FFFF) or that is not one of these forms stays as it is.
std::u16string DecodeCharacterReferences(std::u16string_view text);

}  // namespace qbx::text
