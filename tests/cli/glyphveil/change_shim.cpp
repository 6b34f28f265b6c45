// Loaded with LD_PRELOAD into glyphveil by the tests (and into the editor's tests of saving a
// file in place, for the failures of that write): changes the tree at a chosen moment, as
// another program (or a hostile user) working on it at the same time would, so the moment is
// the same on every run; and makes chosen file operations fail, as a full or failing disk does.
//   GLYPHVEIL_SHIM_PAGE     the page (its path as the test made it)
//   GLYPHVEIL_SHIM_OUTSIDE  a file, or a folder holding a file of the page's name, outside the tree
//   GLYPHVEIL_SHIM_CHANGE   once, the first time its moment comes:
//     at the first look at the page (fstat):
//       "shrink"                     the page cut to 100 bytes
//       "grow"                       bytes appended to it
//     when glyphveil opens the page to read it (after the walk listed it):
//       "link-page-before-open"      the page replaced by a link to OUTSIDE
//       "other-file-before-open"     the page replaced by a hard link to OUTSIDE
//       "link-folder-before-open"    the page's folder moved aside and a link to OUTSIDE put
//                                    in its place
//     when glyphveil opens the page's folder to list it:
//       "link-folder-before-list"    the same swap of the folder
//     when the temporary file that is to replace the page is made (after the read):
//       "grow-before-rename"         bytes appended to the page
//       "link-page-before-rename"    the page replaced by a link to OUTSIDE
//       "hardlink-before-rename"     a second name given to the page (PAGE + ".link")
//       "same-size-before-rename"    the page rewritten in place at the same size, its
//                                    modification time put back (only its ctime tells)
//   GLYPHVEIL_SHIM_FAIL     "write:ERR", "fsync:ERR" or "rename:ERR" (ERR: ENOSPC or EIO): that
//                           operation on the page's temporary file fails with ERR;
//                           "fsync-folder:ERR": the sync of the page's folder does;
//                           "pwrite-page:ERR": a write into the page itself (in place) takes
//                           the first 4 bytes, then fails with ERR, as a disk that fills up;
//                           "fsync-page:ERR": the sync of the page itself fails
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace {

std::atomic<bool> changed{false};

std::string Env(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

std::string Page() { return Env("GLYPHVEIL_SHIM_PAGE"); }

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }
std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool Wants(std::string_view change) { return Env("GLYPHVEIL_SHIM_CHANGE") == change; }

// Whether the change `change` is asked for and has not been made yet.
bool Now(std::string_view change) { return Wants(change) && !changed.exchange(true); }

// The error number that `operation` is to fail with, or 0.
int Failure(std::string_view operation) {
    const std::string fail = Env("GLYPHVEIL_SHIM_FAIL");
    const std::size_t colon = fail.find(':');
    if (colon == std::string::npos || fail.substr(0, colon) != operation) return 0;
    const std::string error = fail.substr(colon + 1);
    if (error == "ENOSPC") return ENOSPC;
    if (error == "EIO") return EIO;
    abort();
}

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenAt = int (*)(int, const char*, int, ...);

OpenAt RealOpenAt() {
    static const auto real = Next<OpenAt>("openat");
    return real;
}

void Must(bool ok) {
    if (!ok) abort();
}

void Append(const std::string& page) {
    const int fd = RealOpenAt()(AT_FDCWD, page.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    Must(fd >= 0);
    constexpr std::string_view kMore = "\n<p>Added later: <a href=\"mailto:late@x.ru\">late</a></p>\n";
    Must(write(fd, kMore.data(), kMore.size()) == static_cast<ssize_t>(kMore.size()));
    close(fd);
}

// The page's bytes rewritten in place, each letter "a" made "b" (the size stays), and its
// modification time put back as it was.
void RewriteSameSize(const std::string& page) {
    struct stat before {};
    Must(stat(page.c_str(), &before) == 0);
    const int fd = RealOpenAt()(AT_FDCWD, page.c_str(), O_RDWR | O_CLOEXEC);
    Must(fd >= 0);
    std::string bytes(static_cast<std::size_t>(before.st_size), '\0');
    Must(pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    for (char& c : bytes) {
        if (c == 'a') c = 'b';
    }
    Must(pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    Must(futimens(fd, times) == 0);
    close(fd);
}

void LinkPageTo(const std::string& page, const std::string& outside) {
    Must(unlink(page.c_str()) == 0);
    Must(symlink(outside.c_str(), page.c_str()) == 0);
}

void LinkFolderTo(const std::string& page, const std::string& outside) {
    const std::string folder = Folder(page);
    Must(rename(folder.c_str(), (folder + ".away").c_str()) == 0);
    Must(symlink(outside.c_str(), folder.c_str()) == 0);
}

// After a look at `seen`: changes the page once when `seen` is it.
void AfterLook(dev_t dev, ino_t ino) {
    const std::string page = Page();
    struct stat info {};
    if (page.empty() || stat(page.c_str(), &info) != 0) return;
    if (info.st_dev != dev || info.st_ino != ino) return;
    if (Now("shrink")) {
        Must(truncate(page.c_str(), 100) == 0);
    } else if (Now("grow")) {
        Append(page);
    }
}

std::mutex temporariesMutex;
std::set<int> temporaries;  // descriptors of temporary files beside pages

bool IsTemporary(int fd) {
    const std::lock_guard<std::mutex> lock(temporariesMutex);
    return temporaries.count(fd) != 0;
}

// Whether `fd` is open on the page itself (not on a file beside it).
bool IsPage(int fd) {
    const std::string page = Page();
    struct stat opened {};
    struct stat named {};
    return !page.empty() && ::fstatat(fd, "", &opened, AT_EMPTY_PATH) == 0 &&
           stat(page.c_str(), &named) == 0 && S_ISREG(opened.st_mode) &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool IsTemporaryName(const char* name) { return strstr(name, ".glyphveil-") != nullptr; }

// Whether `name` is the temporary file beside the page (not one beside another page).
bool IsPagesTemporary(const char* name) {
    const std::string page = Page();
    return IsTemporaryName(name) && !page.empty() &&
           std::string_view(name).find("." + BaseName(page) + ".") != std::string_view::npos;
}

// Before an open by glyphveil of `name` (relative to a folder descriptor, or a path).
void BeforeOpen(const char* name, int flags) {
    const std::string page = Page();
    if (page.empty()) return;
    const std::string outside = Env("GLYPHVEIL_SHIM_OUTSIDE");
    const std::string_view opened = name;
    if ((flags & O_CREAT) && IsPagesTemporary(name)) {
        if (Now("grow-before-rename")) {
            Append(page);
        } else if (Now("link-page-before-rename")) {
            LinkPageTo(page, outside);
        } else if (Now("hardlink-before-rename")) {
            Must(link(page.c_str(), (page + ".link").c_str()) == 0);
        } else if (Now("same-size-before-rename")) {
            RewriteSameSize(page);
        }
        return;
    }
    if (flags & O_DIRECTORY) {
        if (BaseName(opened.data()) == BaseName(Folder(page)) && Now("link-folder-before-list")) {
            LinkFolderTo(page, outside);
        }
        return;
    }
    if (BaseName(opened.data()) != BaseName(page)) return;
    if (Now("link-page-before-open")) {
        LinkPageTo(page, outside);
    } else if (Now("other-file-before-open")) {
        Must(unlink(page.c_str()) == 0);
        Must(link(outside.c_str(), page.c_str()) == 0);
    } else if (Now("link-folder-before-open")) {
        LinkFolderTo(page, outside);
    }
}

int AfterOpen(int fd, const char* name, int flags) {
    if (fd >= 0 && (flags & O_CREAT) && IsPagesTemporary(name)) {
        const std::lock_guard<std::mutex> lock(temporariesMutex);
        temporaries.insert(fd);
    }
    return fd;
}

int OpenAtWith(OpenAt real, int dirfd, const char* name, int flags, mode_t mode) {
    BeforeOpen(name, flags);
    return AfterOpen(real(dirfd, name, flags, mode), name, flags);
}

}  // namespace

extern "C" {

int fstat(int fd, struct stat* info) {
    static const auto real = Next<int (*)(int, struct stat*)>("fstat");
    const int result = real(fd, info);
    if (result == 0) AfterLook(info->st_dev, info->st_ino);
    return result;
}

int fstat64(int fd, struct stat64* info) {
    static const auto real = Next<int (*)(int, struct stat64*)>("fstat64");
    const int result = real(fd, info);
    if (result == 0) AfterLook(info->st_dev, info->st_ino);
    return result;
}

int openat(int dirfd, const char* name, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return OpenAtWith(RealOpenAt(), dirfd, name, flags, mode);
}

int openat64(int dirfd, const char* name, int flags, ...) {
    static const auto real = Next<OpenAt>("openat64");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return OpenAtWith(real, dirfd, name, flags, mode);
}

int close(int fd) {
    static const auto real = Next<int (*)(int)>("close");
    {
        const std::lock_guard<std::mutex> lock(temporariesMutex);
        temporaries.erase(fd);
    }
    return real(fd);
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (const int error = Failure("pwrite-page"); error != 0 && IsPage(fd)) {
        if (offset == 0 && size > 4) return real(fd, bytes, 4, 0);
        errno = error;
        return -1;
    }
    return real(fd, bytes, size, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off64_t offset) {
    return pwrite(fd, bytes, size, static_cast<off_t>(offset));
}

ssize_t write(int fd, const void* bytes, size_t size) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (const int error = Failure("write"); error != 0 && IsTemporary(fd)) {
        errno = error;
        return -1;
    }
    return real(fd, bytes, size);
}

int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    struct stat info {};
    struct stat pageFolder {};
    const bool folder = ::fstatat(fd, "", &info, AT_EMPTY_PATH) == 0 && S_ISDIR(info.st_mode) &&
                        stat(Folder(Page()).c_str(), &pageFolder) == 0 &&
                        pageFolder.st_ino == info.st_ino && pageFolder.st_dev == info.st_dev;
    const int error = folder            ? Failure("fsync-folder")
                      : IsTemporary(fd) ? Failure("fsync")
                      : IsPage(fd)      ? Failure("fsync-page")
                                        : 0;
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real(fd);
}

int renameat(int olddirfd, const char* oldname, int newdirfd, const char* newname) {
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    if (const int error = Failure("rename"); error != 0 && IsPagesTemporary(oldname)) {
        errno = error;
        return -1;
    }
    return real(olddirfd, oldname, newdirfd, newname);
}

}  // extern "C"
