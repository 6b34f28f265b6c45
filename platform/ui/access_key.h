// Access keys of captions: "&" marks the next character, "&&" shows one ampersand.
#pragma once

#include <string_view>

namespace qbx::ui {

// The character after the first single "&" of the caption, in upper case; 0 when there is none.
char16_t AccessKeyOf(std::u16string_view caption);

// Upper case of one character: ASCII, Latin-1 and Cyrillic letters; others unchanged.
char16_t ToUpperKey(char16_t c);

}  // namespace qbx::ui
