// Text from outside (file names, error descriptions) made safe for one line of a terminal or a
// status bar.
#pragma once

#include <string>
#include <string_view>

namespace qbx::text {

// `text` with control characters and bytes that are not part of well-formed UTF-8 (a file name
// may hold any byte) written as escapes, "\n", "\r", "\t" or "\xFF"; well-formed characters
// beyond ASCII stay as they are.
std::string OneLine(std::string_view text);

}  // namespace qbx::text
