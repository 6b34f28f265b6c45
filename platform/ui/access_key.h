// Access keys of captions: "&" marks the next character, "&&" shows one ampersand.
#pragma once

#include <string_view>

namespace qbx::ui {

// The character after the first single "&" of the caption, in upper case; 0 when there is none.
char16_t AccessKeyOf(std::u16string_view caption);

}  // namespace qbx::ui
