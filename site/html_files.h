// The HTML files that protect and check work on: the walk, reading a page, and the atomic
// rewrite of one. Everything below a folder the user named is reached through open folder
// descriptors, never by its path again: a link or another folder swapped in while the program
// runs is seen, named and left alone.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_handles.h"
#include "site/path_filter.h"

namespace glyphveil {

// A folder as the walk opened it. Its descriptor is held while pages in it wait, as far as the
// process's descriptors allow; past that it is opened again from its parent when it is wanted,
// without following a link, and compared with what was opened first (device and inode).
class Folder {
public:
    // The descriptor of a folder, open as long as the lease lives.
    class Lease {
    public:
        explicit Lease(std::shared_ptr<Folder> folder);  // throws std::runtime_error
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        int fd() const { return folder_->fd_; }

    private:
        std::shared_ptr<Folder> folder_;
    };

    // A folder the user named: its path resolved this once (a link followed when `followLink`).
    // Returns null with `error` set when it cannot be opened. One that is not `toList` may be
    // one this process can search but not read (held as a path: files named in it are reached).
    static std::shared_ptr<Folder> OpenTop(const std::string& path, bool followLink, int& error,
                                           bool toList = true);
    // The entry `name` of `parent`, a folder itself (a link is not followed: ELOOP, and a
    // file there gives ENOTDIR). Returns null with `error` set when it cannot be opened.
    static std::shared_ptr<Folder> OpenChild(const std::shared_ptr<Folder>& parent,
                                             const std::string& name, int& error);

    // Lets the descriptor go when no lease holds it, unless the process may hold one more folder
    // open (then it is kept until the folder is no longer wanted).
    void KeepIfAllowed();
    // Lets the descriptor go now when no lease holds it and it is not kept.
    void LetGo();

    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

private:
    Folder() = default;
    void Acquire();  // under a lease: the descriptor open, opened again when it was let go
    void Return();

    std::shared_ptr<Folder> parent_;  // null for a folder the user named
    std::string name_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::mutex mutex_;
    int fd_ = -1;
    int users_ = 0;
    bool keep_ = true;
    bool counted_ = false;  // among the folders held open
};

struct HtmlFile {
    std::string name;                // as the user sees it: the operand, or the operand's folder
                                     // joined with the path below it
    std::shared_ptr<Folder> folder;  // the folder that holds it
    std::string entry;               // its name in that folder
    struct stat listed {};           // the file as the walk saw it (a link's target for a link)
    std::string error;               // set when the file is not to be touched, and why
};

// The files named by `operands`: a file as it is named (whatever its name; a link is followed),
// a folder as every "*.html" and "*.htm" file below it (any letter case; links to folders are
// not followed). A link found in a folder is followed only when its target lies inside that
// folder; otherwise the entry carries an error. An operand that does not exist carries its error
// too, and so does every folder below an operand that cannot be listed (and every entry of one
// that cannot be looked at), and every entry that changed between its listing and its opening:
// the walk goes on with the rest, so a caller that reports each error reports every part of the
// tree it did not read. Entries are in name order.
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
    std::string_view view() const { return {bytes_.get(), size_}; }

    // Reads `fd` to its end; on a failure returns the error number.
    int ReadFrom(int fd);

private:
    // Room that read() fills: never cleared first (a page's worth of zeros written for nothing).
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0, capacity_ = 0;
};

// A page read whole, its file as it was when it was read, and the file still open.
struct ReadPage {
    InputBytes bytes;
    struct stat file {};
    qbx::UniqueFd fd;
};

// Whether two looks at a file saw the same file unchanged: device, inode, size, and the times of
// its last change of content and of status.
bool SameFile(const struct stat& a, const struct stat& b);

// Reads the page `file` names, opened in its folder without following a link. Throws
// std::runtime_error with the reason when it cannot be opened or read, is not a regular file, is
// not the file the walk listed (replaced by a link or by another file since), or changed while
// it was read (its size or times moved, or it gave other than its size).
ReadPage ReadPageFile(const HtmlFile& file);

// Why a page with more than one hard link is not rewritten: the rewrite would leave the other
// names with the old page.
std::string HardLinksRefusal(nlink_t links);

// Replaces the page with `bytes` so that readers see the old file or the new one, never a part,
// and a crash leaves one of the two: a temporary file in the same folder (through the folder's
// descriptor), written, given the owner, group, mode and every extended attribute of the page
// (its ACL included), synced, then renamed over the page, but only when the page's entry is
// still the file `page` describes with one name (SameFile, one link); then the folder is
// synced. Throws std::runtime_error with the reason: the temporary file is then removed and the
// page is as it was (a failed sync of the folder after the rename is reported too; the new
// page is then in place).
void WriteAtomically(const HtmlFile& file, const ReadPage& page, std::string_view bytes);

// Whether protect may replace the page, and then its replacement: a file marked read-only (no
// write bit at all) stays as it is, for the superuser too; so does one this process may not
// write, and one with more than one hard link. Then WriteAtomically. Throws std::runtime_error
// with the reason.
void ReplacePage(const HtmlFile& file, const ReadPage& page, std::string_view bytes);

}  // namespace glyphveil
