// The HTML files that protect and check work on, reading one whole, and the atomic rewrite of
// one of them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "site/path_filter.h"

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
// the entry carries an error. An operand that does not exist carries its error too, and so does
// every folder below an operand that cannot be listed (and every entry of one that cannot be
// looked at): the walk goes on with the rest, so a caller that reports each error reports
// every part of the tree it did not read. Entries are in name order.
//
// What `exclude` matches is left out without a word: below a folder operand by the path
// relative to that folder (an excluded folder is not entered, so its unreadable parts are no
// error), and a file operand by its name as it is given. A folder operand itself is walked.
std::vector<HtmlFile> ListHtmlFiles(const std::vector<std::string>& operands,
                                    const PathFilter& exclude = {});

// Bytes read whole with read(), into memory sized by the file when it has a size and grown by
// doubling otherwise (a pipe). Nothing is mapped: a file cut short or grown while it is read
// gives what read() returned, and a caller that must know compares the file before and after.
class InputBytes {
public:
    std::string_view view() const { return bytes_; }

    // Reads `fd` to its end; on a failure returns the error number.
    int ReadFrom(int fd);

private:
    std::string bytes_;
};

// A page read whole, and its file as it was when it was read.
struct ReadPage {
    InputBytes bytes;
    struct stat file {};
};

// Whether two looks at a file saw the same file unchanged: device, inode, size, and the times of
// its last change of content and of status.
bool SameFile(const struct stat& a, const struct stat& b);

// Reads a regular file whole. Throws std::runtime_error with the reason when it cannot be opened
// or read, is not a regular file, or changed while it was read (its size or times moved, or it
// gave other than its size).
ReadPage ReadPageFile(const std::filesystem::path& target);

// Why a page with more than one hard link is not rewritten: the rewrite would leave the other
// names with the old page.
std::string HardLinksRefusal(nlink_t links);

// Replaces `target` with `bytes` so that readers see the old file or the new one, never a part:
// a temporary file in the same folder, written, given the owner, group and mode of `read`, then
// renamed over it, but only when `target` is still the file `read` describes with one name
// (SameFile, one link). (Not synced: a sync per file would make a large site take minutes, and
// the rename alone already keeps readers from a half-written page.)
// Throws std::runtime_error with the reason; the temporary file is then removed and `target`
// is as it was.
void WriteAtomically(const std::filesystem::path& target, std::string_view bytes,
                     const struct stat& read);

// Whether protect may replace the file `read` describes, and then its replacement: a file marked
// read-only (no write bit at all) stays as it is, for the superuser too; so does one this
// process may not write, and one with more than one hard link. Then WriteAtomically. Throws
// std::runtime_error with the reason.
void ReplacePage(const std::filesystem::path& target, std::string_view bytes,
                 const struct stat& read);

}  // namespace glyphveil
