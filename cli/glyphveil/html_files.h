// The HTML files that protect and check work on, and the atomic rewrite of one of them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace glyphveil {

struct HtmlFile {
    std::string name;             // as the user sees it: the operand, or the operand's folder
                                  // joined with the path below it
    std::filesystem::path target; // the file to read and rewrite (a link resolved)
    std::string error;            // set when the file is not to be touched, and why
};

// The files named by `operands`: a file as it is named (whatever its name), a folder as every
// "*.html" and "*.htm" file below it (any letter case; links to folders are not followed). A
// link found in a folder is followed only when its target lies inside that folder; otherwise
// the entry carries an error. An operand that does not exist carries its error too. Folders are
// listed in name order.
std::vector<HtmlFile> ListHtmlFiles(const std::vector<std::string>& operands);

// Replaces `target` with `bytes` so that readers see the old file or the new one, never a part:
// a temporary file in the same folder, written, given `mode`, then renamed over it. (Not synced:
// a sync per file would make a large site take minutes, and the rename alone already keeps
// readers from a half-written page.)
// Throws std::runtime_error with the reason; the temporary file is then removed.
void WriteAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

}  // namespace glyphveil
