#include "site/html_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/posix_handles.h"

namespace glyphveil {
namespace fs = std::filesystem;
namespace {

bool HasHtmlExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".html" || extension == ".htm";
}

bool IsInside(const fs::path& path, const fs::path& root) {
    const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

std::string Reason(const std::error_code& error) { return error.message(); }

struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

struct FolderEntry {
    std::string name;
    unsigned char type;  // DT_DIR, DT_REG, DT_LNK, ... or DT_UNKNOWN
};

// Reads a folder's entries and closes it again, so the walk holds no descriptor while it goes
// deeper. Returns 0, or the error number that stopped the listing (the entries read until then
// are kept). The operand itself may be a link to a folder; a folder met below it may not.
int ListFolder(const fs::path& folder, bool followLink, std::vector<FolderEntry>& entries) {
    const int fd = ::open(folder.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return errno;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) return errno;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({std::string(name), entry->d_type});
    }
}

// The kind of an entry that the listing did not tell, from the entry itself (a link is not
// followed); DT_UNKNOWN with errno set when it cannot be looked at.
unsigned char KindOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return DT_UNKNOWN;
    if (S_ISDIR(info.st_mode)) return DT_DIR;
    if (S_ISREG(info.st_mode)) return DT_REG;
    if (S_ISLNK(info.st_mode)) return DT_LNK;
    return DT_FIFO;  // any other kind: neither a page nor a folder
}

void AddLinkedPage(const std::string& operand, const fs::path& root, const fs::path& path,
                   std::vector<HtmlFile>& found) {
    const std::string name = path.string();
    std::error_code resolve;
    const fs::path target = fs::canonical(path, resolve);
    if (resolve) {
        found.push_back({name, {}, "a link whose target cannot be found: " + Reason(resolve)});
    } else if (!fs::is_regular_file(target, resolve)) {
        return;  // a link to a folder or a device is not a page
    } else if (!IsInside(target, root)) {
        found.push_back(
            {name, {}, "a link to " + target.string() + ", outside " + operand + "; left as it is"});
    } else {
        found.push_back({name, target, {}});
    }
}

// Walks the tree below `operand` with a stack of the folders still to list, so neither the
// call stack nor the open descriptors grow with the tree's depth.
void AddFolder(const std::string& operand, const PathFilter& exclude,
               std::vector<HtmlFile>& files) {
    std::error_code error;
    const fs::path root = fs::canonical(operand, error);
    if (error) {
        files.push_back({operand, {}, "cannot open the folder: " + Reason(error)});
        return;
    }
    std::vector<HtmlFile> found;
    // Each folder with its path relative to the operand, which the patterns are matched with.
    std::vector<std::pair<fs::path, std::string>> pending{{fs::path(operand), std::string()}};
    std::vector<FolderEntry> entries;
    bool atRoot = true;
    while (!pending.empty()) {
        const auto [folder, folderRelative] = std::move(pending.back());
        pending.pop_back();
        entries.clear();
        const int listError = ListFolder(folder, atRoot, entries);
        atRoot = false;
        if (listError != 0) {
            found.push_back({folder.string(), {},
                             std::string("cannot list the folder: ") + std::strerror(listError)});
        }
        for (const FolderEntry& entry : entries) {
            const fs::path path = folder / entry.name;
            const std::string relative =
                folderRelative.empty() ? entry.name : folderRelative + "/" + entry.name;
            unsigned char kind = entry.type;
            // A name excluded whatever its kind needs no look at the entry.
            if (exclude.Excludes(relative, false) && exclude.Excludes(relative, true)) continue;
            if (kind == DT_UNKNOWN) {
                kind = KindOf(path);
                if (kind == DT_UNKNOWN) {
                    // It may be a folder of pages as well as a page.
                    found.push_back({path.string(), {},
                                     std::string("cannot look at it: ") + std::strerror(errno)});
                    continue;
                }
            }
            if (exclude.Excludes(relative, kind == DT_DIR)) continue;
            if (kind == DT_DIR) {
                pending.emplace_back(path, relative);
            } else if (HasHtmlExtension(path)) {
                if (kind == DT_LNK) {
                    AddLinkedPage(operand, root, path, found);
                } else if (kind == DT_REG) {
                    found.push_back({path.string(), path, {}});
                }
            }
        }
    }
    std::sort(found.begin(), found.end(),
              [](const HtmlFile& a, const HtmlFile& b) { return a.name < b.name; });
    files.insert(files.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
}

}  // namespace

int InputBytes::ReadFrom(int fd) {
    bytes_.clear();
    struct stat info {};
    // A file's size is only a guess at what read() gives: room for one byte more, so a file
    // that stayed as it was is read to its end without growing the buffer.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        bytes_.resize(static_cast<std::size_t>(info.st_size) + 1);
    }
    std::size_t used = 0;
    for (;;) {
        if (bytes_.size() == used) bytes_.resize(bytes_.size() * 2 + 64 * 1024);
        const ssize_t n = ::read(fd, bytes_.data() + used, bytes_.size() - used);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            bytes_.clear();
            return errno;
        }
        used += static_cast<std::size_t>(n);
    }
    bytes_.resize(used);
    return 0;
}

std::vector<HtmlFile> ListHtmlFiles(const std::vector<std::string>& operands,
                                    const PathFilter& exclude) {
    std::vector<HtmlFile> files;
    for (const std::string& operand : operands) {
        std::error_code error;
        const fs::file_status status = fs::status(operand, error);
        if (error || !fs::exists(status)) {
            files.push_back({operand, {}, "cannot open: " +
                                              (error ? Reason(error) : std::string("no such file"))});
        } else if (fs::is_directory(status)) {
            AddFolder(operand, exclude, files);
        } else if (exclude.Excludes(operand, false)) {
            continue;
        } else if (!fs::is_regular_file(status)) {
            files.push_back({operand, {}, "not a regular file"});
        } else {
            // A file named on the command line is taken at its word, through a link too.
            std::error_code resolve;
            const fs::path target = fs::canonical(operand, resolve);
            files.push_back({operand, resolve ? fs::path(operand) : target, {}});
        }
    }
    return files;
}

std::string HardLinksRefusal(nlink_t links) {
    return "not protected: it has " + std::to_string(links) +
           " hard links, which a rewrite would split; left as it is";
}

bool SameFile(const struct stat& a, const struct stat& b) {
    auto same = [](const timespec& x, const timespec& y) {
        return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
    };
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           same(a.st_mtim, b.st_mtim) && same(a.st_ctim, b.st_ctim);
}

ReadPage ReadPageFile(const fs::path& target) {
    // Without blocking: a FIFO put in a page's place must not stop the program at its open.
    const qbx::UniqueFd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) throw std::runtime_error(std::string("cannot open: ") + std::strerror(errno));
    ReadPage page;
    if (::fstat(fd.get(), &page.file) != 0) {
        throw std::runtime_error(std::string("cannot read: ") + std::strerror(errno));
    }
    if (!S_ISREG(page.file.st_mode)) throw std::runtime_error("not a regular file");
    const int error = page.bytes.ReadFrom(fd.get());
    if (error != 0) throw std::runtime_error(std::string("cannot read: ") + std::strerror(error));
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0) {
        throw std::runtime_error(std::string("cannot read: ") + std::strerror(errno));
    }
    if (!SameFile(page.file, after) ||
        page.bytes.view().size() != static_cast<std::size_t>(after.st_size)) {
        throw std::runtime_error("changed while it was read");
    }
    return page;
}

void WriteAtomically(const fs::path& target, std::string_view bytes, const struct stat& read) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name = ".";
    name += target.filename().string();
    name += ".glyphveil-XXXXXX";
    std::string temporary = (folder / name).string();
    qbx::UniqueFd fd(::mkstemp(temporary.data()));
    if (!fd) throw std::runtime_error(std::string("cannot create a file beside it: ") + std::strerror(errno));
    auto fail = [&](const std::string& what, int error) {
        fd.reset();
        ::unlink(temporary.c_str());
        throw std::runtime_error(error != 0 ? what + ": " + std::strerror(error) : what);
    };
    if (!qbx::WriteAll(fd.get(), bytes)) fail("cannot write", errno);
    // Owner and group first: a change of owner clears the set-user and set-group bits.
    struct stat made {};
    if (::fstat(fd.get(), &made) != 0) fail("cannot write", errno);
    if ((made.st_uid != read.st_uid || made.st_gid != read.st_gid) &&
        ::fchown(fd.get(), read.st_uid, read.st_gid) != 0) {
        fail("not protected: cannot keep its owner and group", errno);
    }
    if (::fchmod(fd.get(), read.st_mode & 07777) != 0) fail("cannot keep the file's mode", errno);
    if (!qbx::CloseChecked(fd)) fail("cannot write", errno);
    // The last look before the rename: a page changed, replaced or linked to since it was read
    // keeps what it has now.
    struct stat now {};
    if (::stat(target.c_str(), &now) != 0) fail("cannot look at it again", errno);
    if (!SameFile(read, now)) fail("changed since it was read; left as it is", 0);
    if (now.st_nlink > 1) fail(HardLinksRefusal(now.st_nlink), 0);
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail("cannot replace it", errno);
}

void ReplacePage(const fs::path& target, std::string_view bytes, const struct stat& read) {
    if ((read.st_mode & 0222) == 0) throw std::runtime_error("not protected: the file is read-only");
    if (::access(target.c_str(), W_OK) != 0) {
        throw std::runtime_error(std::string("not protected: ") + std::strerror(errno));
    }
    if (read.st_nlink > 1) throw std::runtime_error(HardLinksRefusal(read.st_nlink));
    WriteAtomically(target, bytes, read);
}

}  // namespace glyphveil
