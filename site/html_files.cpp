#include "site/html_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/file_metadata.h"

namespace glyphveil {
namespace fs = std::filesystem;
namespace {

std::string Reason(int error) { return std::strerror(error); }

// How many folders below the named ones may stay open while their pages wait: half of what the
// process may open, less room for the threads' pages and their temporary files (none under a
// small limit: every folder is then opened again when it is wanted); the limit is first raised
// as far as the system lets this process raise it.
long FolderBudget() {
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 16;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1 << 20);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    const long open = limit.rlim_cur == RLIM_INFINITY ? 1 << 20 : static_cast<long>(limit.rlim_cur);
    return std::max(0L, open / 2 - 256);
}

std::atomic<long>& FoldersLeft() {
    static std::atomic<long> left{FolderBudget()};
    return left;
}

bool HasHtmlExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "html" || extension == "htm";
}

bool IsInside(const fs::path& path, const fs::path& root) {
    const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

struct FolderEntry {
    std::string name;
    unsigned char type;  // DT_DIR, DT_REG, DT_LNK, ... or DT_UNKNOWN
};

// Reads the entries of the folder open as `fd` (which stays open). Returns 0, or the error
// number that stopped the listing (the entries read until then are kept).
int ListFolder(int fd, std::vector<FolderEntry>& entries) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return errno;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(own));
    if (!dir) {
        const int error = errno;
        ::close(own);
        return error;
    }
    ::rewinddir(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) return errno;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({std::string(name), entry->d_type});
    }
}

unsigned char KindOf(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return DT_DIR;
    if (S_ISREG(info.st_mode)) return DT_REG;
    if (S_ISLNK(info.st_mode)) return DT_LNK;
    return DT_FIFO;  // any other kind: neither a page nor a folder
}

// Why a folder listed in its parent could not be opened to be walked.
std::string FolderError(int error) {
    if (error == ELOOP || error == ENOTDIR) {
        return "not a folder any more (replaced since it was listed); left as it is";
    }
    return "cannot list the folder: " + Reason(error);
}

// The page a link inside the tree leads to, reached from `top` through its folders one at a
// time (none of them a link: the target's path is the one resolved).
void AddLinkedPage(const std::string& operand, const std::shared_ptr<Folder>& top,
                   const fs::path& root, const fs::path& link, std::vector<HtmlFile>& found) {
    const std::string name = link.string();
    std::error_code resolve;
    const fs::path target = fs::canonical(link, resolve);
    if (resolve) {
        found.push_back({name, {}, {}, {}, "a link whose target cannot be found: " + resolve.message()});
        return;
    }
    if (!IsInside(target, root)) {
        if (!fs::is_regular_file(target, resolve)) return;  // a link to a folder is not a page
        found.push_back({name, {}, {}, {},
                         "a link to " + target.string() + ", outside " + operand + "; left as it is"});
        return;
    }
    const fs::path relative = target.lexically_relative(root);
    std::shared_ptr<Folder> folder = top;
    const fs::path leaf = relative.filename();
    for (const fs::path& part : relative.parent_path()) {
        int error = 0;
        const std::shared_ptr<Folder> above = folder;
        folder = Folder::OpenChild(above, part.string(), error);
        if (above != top) above->LetGo();
        if (!folder) {
            found.push_back({name, {}, {}, {}, "cannot follow the link: " + Reason(error)});
            return;
        }
    }
    try {
        const Folder::Lease lease(folder);
        struct stat info {};
        if (::fstatat(lease.fd(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            found.push_back({name, {}, {}, {}, "cannot follow the link: " + Reason(errno)});
        } else if (S_ISREG(info.st_mode)) {
            found.push_back({name, folder, leaf.string(), info, {}});
        }
    } catch (const std::runtime_error& e) {
        found.push_back({name, {}, {}, {}, e.what()});
    }
    folder->KeepIfAllowed();
}

// A folder waiting to be walked: its parent held open until the last of its waiting children
// is opened.
struct Pending {
    std::shared_ptr<Folder::Lease> parent;
    std::shared_ptr<Folder> parentFolder;
    std::string name;      // in the parent
    std::string path;      // as the user sees it
    std::string relative;  // to the operand, for the patterns
};

// Walks the tree below `operand` with a stack of the folders still to list, so neither the
// call stack nor the open descriptors grow with the tree's depth.
void AddFolder(const std::string& operand, const PathFilter& exclude,
               std::vector<HtmlFile>& files) {
    int error = 0;
    const std::shared_ptr<Folder> top = Folder::OpenTop(operand, true, error);
    std::error_code resolve;
    const fs::path root = fs::canonical(operand, resolve);
    if (!top || resolve) {
        files.push_back({operand, {}, {}, {},
                         "cannot open the folder: " + (top ? resolve.message() : Reason(error))});
        return;
    }
    std::vector<HtmlFile> found;
    std::vector<Pending> pending;
    std::vector<FolderEntry> entries;
    auto walk = [&](const std::shared_ptr<Folder>& folder, const std::string& path,
                    const std::string& relativeToTop) {
        entries.clear();
        std::shared_ptr<Folder::Lease> lease;
        try {
            lease = std::make_shared<Folder::Lease>(folder);
        } catch (const std::runtime_error& e) {
            found.push_back({path, {}, {}, {}, e.what()});
            return;
        }
        const int listError = ListFolder(lease->fd(), entries);
        if (listError != 0) {
            found.push_back({path, {}, {}, {}, "cannot list the folder: " + Reason(listError)});
        }
        bool holdsPages = false;
        for (FolderEntry& entry : entries) {
            const std::string shown = (fs::path(path) / entry.name).string();
            const std::string relative =
                relativeToTop.empty() ? entry.name : relativeToTop + "/" + entry.name;
            // A name excluded whatever its kind needs no look at the entry.
            if (exclude.Excludes(relative, false) && exclude.Excludes(relative, true)) continue;
            unsigned char kind = entry.type;
            const bool page = HasHtmlExtension(entry.name);
            struct stat info {};
            // Pages are looked at now (what is opened later is compared with it); other entries
            // only when the listing did not tell their kind.
            if ((page && kind != DT_DIR) || kind == DT_UNKNOWN) {
                if (::fstatat(lease->fd(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    // It may be a folder of pages as well as a page.
                    found.push_back({shown, {}, {}, {}, "cannot look at it: " + Reason(errno)});
                    continue;
                }
                kind = KindOf(info);
            }
            if (exclude.Excludes(relative, kind == DT_DIR)) continue;
            if (kind == DT_DIR) {
                pending.push_back({lease, folder, entry.name, shown, relative});
            } else if (page && kind == DT_LNK) {
                AddLinkedPage(operand, top, root, fs::path(path) / entry.name, found);
            } else if (page && kind == DT_REG) {
                found.push_back({shown, folder, std::move(entry.name), info, {}});
                holdsPages = true;
            }
        }
        if (holdsPages) folder->KeepIfAllowed();
    };
    walk(top, operand, std::string());
    while (!pending.empty()) {
        Pending next = std::move(pending.back());
        pending.pop_back();
        int openError = 0;
        const std::shared_ptr<Folder> folder = Folder::OpenChild(next.parentFolder, next.name, openError);
        next.parent.reset();  // the parent stays open only for its other children
        if (!folder) {
            found.push_back({next.path, {}, {}, {}, FolderError(openError)});
            continue;
        }
        walk(folder, next.path, next.relative);
    }
    std::sort(found.begin(), found.end(),
              [](const HtmlFile& a, const HtmlFile& b) { return a.name < b.name; });
    files.insert(files.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
}

// A file named on the command line, taken at its word, through a link too: its folder is
// opened by the resolved path this once.
void AddFile(const std::string& operand, std::vector<HtmlFile>& files) {
    std::error_code resolve;
    fs::path target = fs::canonical(operand, resolve);
    if (resolve) target = operand;
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    int error = 0;
    const std::shared_ptr<Folder> folder = Folder::OpenTop(parent.string(), true, error, false);
    if (!folder) {
        files.push_back({operand, {}, {}, {}, "cannot open: " + Reason(error)});
        return;
    }
    const std::string entry = target.filename().string();
    struct stat info {};
    {
        const Folder::Lease lease(folder);
        if (::fstatat(lease.fd(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            files.push_back({operand, {}, {}, {}, "cannot open: " + Reason(errno)});
            return;
        }
    }
    if (!S_ISREG(info.st_mode)) {
        files.push_back({operand, {}, {}, {}, "not a regular file"});
        return;
    }
    files.push_back({operand, folder, entry, info, {}});
}

}  // namespace

Folder::Lease::Lease(std::shared_ptr<Folder> folder) : folder_(std::move(folder)) {
    folder_->Acquire();
}

Folder::Lease::~Lease() { folder_->Return(); }

std::shared_ptr<Folder> Folder::OpenTop(const std::string& path, bool followLink, int& error,
                                        bool toList) {
    const int flags = O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    qbx::UniqueFd fd(::open(path.c_str(), O_RDONLY | flags));
    // A folder that may be searched but not read still leads to the file named in it.
    if (!fd && errno == EACCES && !toList) fd.reset(::open(path.c_str(), O_PATH | flags));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0) {
        error = errno;
        return nullptr;
    }
    std::shared_ptr<Folder> folder(new Folder);
    folder->dev_ = info.st_dev;
    folder->ino_ = info.st_ino;
    folder->fd_ = fd.release();
    return folder;
}

std::shared_ptr<Folder> Folder::OpenChild(const std::shared_ptr<Folder>& parent,
                                          const std::string& name, int& error) {
    qbx::UniqueFd fd;
    try {
        const Lease lease(parent);
        fd.reset(::openat(lease.fd(), name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    } catch (const std::runtime_error&) {
        error = ESTALE;
        return nullptr;
    }
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0) {
        error = errno;
        return nullptr;
    }
    std::shared_ptr<Folder> folder(new Folder);
    folder->parent_ = parent;
    folder->name_ = name;
    folder->dev_ = info.st_dev;
    folder->ino_ = info.st_ino;
    folder->fd_ = fd.release();
    folder->keep_ = false;
    return folder;
}

void Folder::LetGo() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (users_ == 0 && !keep_ && fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void Folder::KeepIfAllowed() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!parent_ || counted_) return;  // a named folder stays open anyway
    if (FoldersLeft().fetch_sub(1) > 0) {
        counted_ = keep_ = true;
        return;
    }
    FoldersLeft().fetch_add(1);
    keep_ = false;
    if (users_ == 0 && fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void Folder::Acquire() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) {
        // Opened again from the parent (held by a lease of its own meanwhile): the same folder,
        // not a link or another folder put in its place.
        const Lease parent(parent_);
        qbx::UniqueFd fd(::openat(parent.fd(), name_.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat info {};
        if (!fd || ::fstat(fd.get(), &info) != 0) {
            if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) {
                throw std::runtime_error("its folder changed since it was listed; left as it is");
            }
            throw std::runtime_error("cannot open its folder again: " + Reason(errno));
        }
        if (info.st_dev != dev_ || info.st_ino != ino_) {
            throw std::runtime_error("its folder changed since it was listed; left as it is");
        }
        fd_ = fd.release();
    }
    ++users_;
}

void Folder::Return() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (--users_ == 0 && !keep_ && fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
    if (counted_) FoldersLeft().fetch_add(1);
}

int InputBytes::ReadFrom(int fd) {
    size_ = 0;
    struct stat info {};
    // A file's size is only a guess at what read() gives: room for one byte more, so a file
    // that stayed as it was is read to its end without growing the buffer.
    const std::size_t guess =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 0;
    if (guess > capacity_) {
        bytes_ = std::make_unique_for_overwrite<char[]>(guess);
        capacity_ = guess;
    }
    for (;;) {
        if (size_ == capacity_) {
            const std::size_t larger = capacity_ * 2 + 64 * 1024;
            std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(larger);
            if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
            bytes_ = std::move(grown);
            capacity_ = larger;
        }
        const ssize_t n = ::read(fd, bytes_.get() + size_, capacity_ - size_);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            size_ = 0;
            return errno;
        }
        size_ += static_cast<std::size_t>(n);
    }
    return 0;
}

std::vector<HtmlFile> ListHtmlFiles(const std::vector<std::string>& operands,
                                    const PathFilter& exclude) {
    std::vector<HtmlFile> files;
    for (const std::string& operand : operands) {
        std::error_code error;
        const fs::file_status status = fs::status(operand, error);
        if (error || !fs::exists(status)) {
            files.push_back({operand, {}, {}, {},
                             "cannot open: " + (error ? error.message() : std::string("no such file"))});
        } else if (fs::is_directory(status)) {
            AddFolder(operand, exclude, files);
        } else if (exclude.Excludes(operand, false)) {
            continue;
        } else if (!fs::is_regular_file(status)) {
            files.push_back({operand, {}, {}, {}, "not a regular file"});
        } else {
            AddFile(operand, files);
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

ReadPage ReadPageFile(const HtmlFile& file) {
    if (!file.folder) throw std::runtime_error(file.error.empty() ? "cannot open" : file.error);
    ReadPage page;
    {
        const Folder::Lease folder(file.folder);
        // Without blocking: a FIFO put in a page's place must not stop the program at its open.
        page.fd.reset(::openat(folder.fd(), file.entry.c_str(),
                               O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    }
    if (!page.fd) {
        if (errno == ELOOP) throw std::runtime_error("replaced by a link since it was listed; left as it is");
        throw std::runtime_error("cannot open: " + Reason(errno));
    }
    if (::fstat(page.fd.get(), &page.file) != 0) throw std::runtime_error("cannot read: " + Reason(errno));
    if (!S_ISREG(page.file.st_mode)) throw std::runtime_error("not a regular file");
    if (page.file.st_dev != file.listed.st_dev || page.file.st_ino != file.listed.st_ino) {
        throw std::runtime_error("replaced by another file since it was listed; left as it is");
    }
    const int error = page.bytes.ReadFrom(page.fd.get());
    if (error != 0) throw std::runtime_error("cannot read: " + Reason(error));
    struct stat after {};
    if (::fstat(page.fd.get(), &after) != 0) throw std::runtime_error("cannot read: " + Reason(errno));
    if (!SameFile(page.file, after) ||
        page.bytes.view().size() != static_cast<std::size_t>(after.st_size)) {
        throw std::runtime_error("changed while it was read");
    }
    return page;
}

namespace {

// A temporary file beside the page, ".NAME.glyphveil-XXXXXX" (the page's name cut so that the
// whole fits in a name), made new in the folder: never an entry that was there, never a link.
std::pair<qbx::UniqueFd, std::string> MakeTemporary(int folder, const std::string& page) {
    constexpr std::string_view kTag = ".glyphveil-";
    constexpr std::size_t kRandom = 6, kNameMax = 255;
    const std::string base = page.substr(0, kNameMax - 1 - kTag.size() - kRandom);
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[kRandom];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            for (std::size_t i = 0; i < kRandom; ++i) {
                random[i] = static_cast<unsigned char>(::getpid() + attempt * 7 + static_cast<int>(i));
            }
        }
        std::string name = "." + base + std::string(kTag);
        for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
        qbx::UniqueFd fd(::openat(folder, name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd) return {std::move(fd), std::move(name)};
        if (errno != EEXIST) {
            throw std::runtime_error("cannot create a file beside it: " + Reason(errno));
        }
    }
    throw std::runtime_error("cannot create a file beside it: " + Reason(EEXIST));
}

}  // namespace

void WriteAtomically(const HtmlFile& file, const ReadPage& page, std::string_view bytes) {
    const Folder::Lease folder(file.folder);
    const int at = folder.fd();
    auto [fd, temporary] = MakeTemporary(at, file.entry);
    auto fail = [&, &fd = fd, &temporary = temporary](const std::string& what, int error) {
        fd.reset();
        ::unlinkat(at, temporary.c_str(), 0);
        throw std::runtime_error(error != 0 ? what + ": " + Reason(error) : what);
    };
    const struct stat& read = page.file;
    if (!qbx::WriteAll(fd.get(), bytes)) fail("cannot write", errno);
    // Owner, group, mode and extended attributes (the ACL among them) as the page has them.
    if (const auto lost = qbx::KeepMetadata(page.fd.get(), read, fd.get())) {
        switch (lost->what) {
        case qbx::MetadataLoss::What::OwnerAndGroup:
            fail("not protected: cannot keep its owner and group", lost->error);
            break;
        case qbx::MetadataLoss::What::Mode:
            fail("cannot keep the file's mode", lost->error);
            break;
        case qbx::MetadataLoss::What::Attribute:
            fail("not protected: cannot keep its extended attribute " + lost->attribute + " (" +
                     Reason(lost->error) + "); left as it is",
                 0);
            break;
        }
    }
    // On the disk before it takes the page's name: a crash then leaves the old page or the new.
    if (::fsync(fd.get()) != 0) fail("cannot write", errno);
    if (!qbx::CloseChecked(fd)) fail("cannot write", errno);
    // The last look before the rename: a page changed, replaced or linked to since it was read
    // keeps what it has now.
    struct stat now {};
    if (::fstatat(at, file.entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        fail("cannot look at it again", errno);
    }
    if (S_ISREG(now.st_mode) && now.st_dev == read.st_dev && now.st_ino == read.st_ino &&
        now.st_nlink > 1) {
        fail(HardLinksRefusal(now.st_nlink), 0);
    }
    if (!SameFile(read, now)) fail("changed since it was read; left as it is", 0);
    if (::renameat(at, temporary.c_str(), at, file.entry.c_str()) != 0) fail("cannot replace it", errno);
    // The rename itself on the disk. A folder opened only to be searched (it may not be read)
    // cannot be synced by this process: the rename is then left to the system to write.
    if (::fsync(at) != 0) {
        if (errno != EBADF) {
            throw std::runtime_error("replaced, but its folder cannot be synced: " + Reason(errno));
        }
        const qbx::UniqueFd readable(::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (readable && ::fsync(readable.get()) != 0) {
            throw std::runtime_error("replaced, but its folder cannot be synced: " + Reason(errno));
        }
    }
}

void ReplacePage(const HtmlFile& file, const ReadPage& page, std::string_view bytes) {
    if ((page.file.st_mode & 0222) == 0) throw std::runtime_error("not protected: the file is read-only");
    {
        const Folder::Lease folder(file.folder);
        if (::faccessat(folder.fd(), file.entry.c_str(), W_OK, 0) != 0) {
            throw std::runtime_error("not protected: " + Reason(errno));
        }
    }
    if (page.file.st_nlink > 1) throw std::runtime_error(HardLinksRefusal(page.file.st_nlink));
    WriteAtomically(file, page, bytes);
}

}  // namespace glyphveil
