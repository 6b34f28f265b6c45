// Character references read as a browser's HTML tokenizer reads them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qbx::text {

// Where a reference stands decides one rule: in an attribute value, a named reference written
// without ";" and followed by "=" or a letter or digit ("?a=1&copy=2") is left as it is.
enum class ReferenceContext { kText, kAttributeValue };

// One character reference as it was read.
struct CharacterReference {
    std::size_t length = 0;     // code units from "&" to its last one (";" when there is one)
    char32_t codes[2] = {};     // the characters it stands for
    std::size_t count = 0;      // how many of `codes`: 1, or 2 for a few named references
};

// The reference that begins at `text[0]`, which must be "&": nullopt when that "&" begins none
// and stands for itself. `text` runs to the end of the text or of the attribute value that holds
// the reference (its next code unit after a named reference decides the attribute rule; past
// the end counts as nothing). Works on any ASCII-compatible units: UTF-8 bytes or UTF-16.
//
// - "&#" decimal digits or "&#x" / "&#X" hexadecimal digits, ";" optional, leading zeros
//   allowed. 0, a surrogate and anything past U+10FFFF give U+FFFD; 0x80-0x9F give the
//   windows-1252 character of that byte where it has one (0x80 is "€"), the rest as they are.
// - "&" name: the longest name of the WHATWG list that the text begins with. Only the legacy
//   names may stand without ";" ("&notit;" is "¬" followed by "it;"; "&ampx" is "&x").
std::optional<CharacterReference> ReadCharacterReference(std::string_view text,
                                                         ReferenceContext context);
std::optional<CharacterReference> ReadCharacterReference(std::u16string_view text,
                                                         ReferenceContext context);

// `text` with every character reference replaced by the characters it stands for.
std::u16string DecodeCharacterReferences(std::u16string_view text,
                                         ReferenceContext context = ReferenceContext::kText);
// The same on UTF-8: appends to `out` (bytes other than references are copied as they are).
void AppendDecodedCharacterReferences(std::string& out, std::string_view utf8,
                                      ReferenceContext context);
std::string DecodeCharacterReferences(std::string_view utf8, ReferenceContext context);

}  // namespace qbx::text
