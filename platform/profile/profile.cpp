// The profile entry points over Document.
//
// Reading takes no lock: a write replaces the file in one rename, so a reader sees the old file
// or the new one. Writing holds an advisory lock (flock) on the file itself from reading it to
// replacing it; a writer that waited for the lock checks that the path still names the file it
// locked (a rename by the previous writer replaces it) and otherwise locks the new one.
#include "platform/profile/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_handles.h"
#include "platform/profile/profile_document.h"
#include "platform/text/codepage.h"
#include "platform/user_config.h"

namespace {

using qbx::profile::Document;

using qbx::UniqueFd;

// A profile file larger than this is not read (and so not rewritten either): far beyond any
// settings file, and small enough that reading it cannot exhaust memory.
constexpr std::size_t kMaxFileBytes = 16u << 20;

// File names reach the A functions in the ANSI code page; the file system speaks UTF-8.
std::string FileSystemPath(LPCSTR ansiPath) {
    return qbx::text::Utf16ToUtf8(qbx::text::FromAnsi(ansiPath));
}

// The whole regular file, or nullopt when it cannot be read or holds more than kMaxFileBytes.
// Read straight into one buffer of the file's size (and grown should the file grow meanwhile).
std::optional<std::string> ReadAll(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() > kMaxFileBytes) return std::nullopt;
            bytes.resize(std::min(bytes.size() * 2, kMaxFileBytes + 1));
        }
        ssize_t n = ::pread(fd, bytes.data() + used, bytes.size() - used, static_cast<off_t>(used));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > kMaxFileBytes) return std::nullopt;
    bytes.resize(used);
    return bytes;
}

// A profile file that a write creates holds what the user typed (a remembered address among
// it): it is the user's alone. Its replacements carry this mode on (FillNewFile).
constexpr mode_t kNewFileMode = 0600;

// Opens `path` without waiting (a FIFO would block the open, and then every read) and keeps it
// only when it is a regular file; a device, FIFO, socket or folder gives no descriptor and errno EINVAL.
// A file that O_CREAT makes gets kNewFileMode (less the umask).
UniqueFd OpenRegular(const std::string& path, int flags) {
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, kNewFileMode));
    if (!fd) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fd.reset();
        errno = EINVAL;
    }
    return fd;
}

// The document in the file; an empty one when the file is missing, unreadable, not a regular
// file or too large.
Document ReadDocument(const std::string& path) {
    const UniqueFd fd = OpenRegular(path, O_RDONLY);
    if (!fd.valid()) return {};
    auto bytes = ReadAll(fd.get());
    return bytes ? Document::Parse(*bytes) : Document{};
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A symbolic link stays in place; the file it points to is the one rewritten, and created when
// it does not exist yet. Links are followed one by one, so that a link to a missing file names
// that file (a loop is left to fail at the open).
std::string ResolveLink(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        char target[PATH_MAX];
        ssize_t n = ::readlink(current.c_str(), target, sizeof target);
        if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return current;
        std::string next(target, static_cast<std::size_t>(n));
        current = next.front() == '/' ? next : FolderOf(current) + "/" + next;
    }
    return current;
}

std::string BaseName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files of `target` are "<folder>/.<name>.tmp-…". They exist only while a writer holds
// the lock, so one found by the holder of the lock was left by a writer that died.
std::string TempPrefix(const std::string& folder, const std::string& target) {
    return folder + "/." + BaseName(target) + ".tmp-";
}

void RemoveLeftTemporaries(const std::string& folder, const std::string& target) {
    const std::string prefix = "." + BaseName(target) + ".tmp-";
    std::error_code error;
    std::vector<std::filesystem::path> left;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().rfind(prefix, 0) == 0) left.push_back(it->path());
    }
    for (const auto& path : left) ::unlink(path.c_str());
}

// Gives the new file the metadata of `like` and the content, and flushes it to the disk.
bool FillNewFile(int fd, const struct stat& like, std::string_view bytes) {
    // Owner and group carry over where this process may set them; the mode always does.
    if (::fchown(fd, like.st_uid, like.st_gid) != 0) {
        // Not permitted for other owners: the new file keeps this process's owner.
    }
    return ::fchmod(fd, like.st_mode & 07777) == 0 && qbx::WriteAll(fd, bytes) && ::fsync(fd) == 0;
}

// A new file without a name in `folder`, filled and flushed, linked under a temporary name;
// empty when the file system has no unnamed files or the link fails. A writer killed while
// writing then leaves nothing behind.
std::string WriteUnnamedThenLink(const std::string& folder, const std::string& target,
                                 const struct stat& like, std::string_view bytes, bool* failed) {
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd.valid()) return {};
    if (!FillNewFile(fd.get(), like, bytes)) {
        *failed = true;
        return {};
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    const std::string stem = TempPrefix(folder, target) + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + "-" + std::to_string(attempt);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (!qbx::CloseChecked(fd)) {
                ::unlink(name.c_str());
                *failed = true;
                return {};
            }
            return name;
        }
        if (errno != EEXIST) break;
    }
    return {};
}

// A named temporary file in `folder`, filled and flushed; empty on failure.
std::string WriteNamed(const std::string& folder, const std::string& target,
                       const struct stat& like, std::string_view bytes) {
    std::string name = TempPrefix(folder, target) + "XXXXXX";
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid()) return {};
    bool ok = FillNewFile(fd.get(), like, bytes);
    ok = qbx::CloseChecked(fd) && ok;
    if (!ok) {
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

// Writes `bytes` to a new file in the folder of `target` with the metadata of `like`, flushes it
// and renames it over `target`. On failure `target` is untouched and no new file remains.
bool ReplaceFile(const std::string& target, const struct stat& like, std::string_view bytes) {
    const std::string folder = FolderOf(target);
    bool failed = false;
    std::string temp = WriteUnnamedThenLink(folder, target, like, bytes, &failed);
    if (failed) return false;
    if (temp.empty()) temp = WriteNamed(folder, target, like, bytes);
    if (temp.empty()) return false;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
    return true;
}

bool LockExclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Applies `edit` to the file under the lock; `edit` tells whether it changed the document.
bool EditFile(const std::string& path, const std::function<bool(Document&)>& edit) {
    const std::string target = ResolveLink(path);
    for (;;) {
        UniqueFd fd = OpenRegular(target, O_RDWR);
        bool created = false;
        if (!fd.valid()) {
            if (errno != ENOENT) return false;
            // Nothing to change in a missing file (a deletion) leaves it missing.
            Document empty;
            if (!edit(empty)) return true;
            fd = OpenRegular(target, O_RDWR | O_CREAT | O_EXCL);
            if (!fd.valid()) {
                if (errno == EEXIST) continue;
                return false;
            }
            created = true;
        }
        if (!LockExclusive(fd.get())) return false;
        struct stat locked = {};
        struct stat current = {};
        if (::fstat(fd.get(), &locked) != 0) return false;
        if (::stat(target.c_str(), &current) != 0 || !SameFile(locked, current)) continue;

        auto removeIfCreated = [&] {
            if (created) ::unlink(target.c_str());
        };
        auto bytes = ReadAll(fd.get());
        if (!bytes) {
            removeIfCreated();
            return false;
        }
        Document doc = Document::Parse(*bytes);
        if (!edit(doc)) return true;
        RemoveLeftTemporaries(FolderOf(target), target);
        if (!ReplaceFile(target, locked, doc.Serialize())) {
            removeIfCreated();
            return false;
        }
        return true;  // the lock goes with the descriptor, after the rename
    }
}

// ---- Per-user copies of INI files in folders the user may not write ----
//
// A program installed for every user keeps its INI files beside it, in a folder only root may
// write. For such a file the functions use a copy of the user's own instead,
// <config folder>/virtual-store/<the file's absolute path>: a write seeds the copy with the
// original (so the other sections of the file come along) and then changes the copy; a read
// reads the copy once there is one. The original is never changed through the copy. A file whose
// folder is writable is read and written in place, whatever copy there may be.

// True when this process may not create files in `folder` (permissions, or a read-only file
// system); false when it may, and when the folder is missing or otherwise unusable, which the
// write in place then reports as before.
bool FolderDeniesWriting(const std::string& folder) {
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return false;
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

// The user's copy of `target` (a path whose links are resolved): its folder canonical, so that
// one file has one copy whichever way it is named. Empty when there is no configuration folder
// or the folder cannot be resolved.
std::string UserCopyPath(const std::string& target) {
    const std::filesystem::path config = qbx::QuillboxConfigFolder();
    if (config.empty()) return {};
    char* canonical = ::realpath(FolderOf(target).c_str(), nullptr);
    if (canonical == nullptr) return {};
    const std::string folder(canonical);
    std::free(canonical);
    return (config / "virtual-store").string() + (folder == "/" ? "" : folder) + "/" +
           BaseName(target);
}

enum class Seeding { kFailed, kReady, kNothingToChange };

// Creates the user's copy `copy` of `original` when it does not exist yet and `edit` would change
// the original's entries, with the original's bytes (none when there is no original), mode 0600
// and missing folders 0700. The copy appears whole or not at all, and a copy made meanwhile by
// another process is kept. Fails when the original cannot be copied (unreadable, too large, not
// a regular file): writing the copy then would hide the original's other entries.
Seeding SeedUserCopy(const std::string& original, const std::string& copy,
                     const std::function<bool(Document&)>& edit) {
    struct stat st {};
    if (::lstat(copy.c_str(), &st) == 0) return Seeding::kReady;
    if (errno != ENOENT) return Seeding::kFailed;
    std::string bytes;
    {
        const UniqueFd in = OpenRegular(original, O_RDONLY);
        if (in.valid()) {
            auto read = ReadAll(in.get());
            if (!read) return Seeding::kFailed;
            bytes = std::move(*read);
        } else if (errno != ENOENT) {
            return Seeding::kFailed;
        }
    }
    Document trial = Document::Parse(bytes);
    if (!edit(trial)) return Seeding::kNothingToChange;
    const std::string folder = FolderOf(copy);
    if (!qbx::MakePrivateFolders(folder)) return Seeding::kFailed;
    struct stat like {};
    like.st_mode = kNewFileMode;
    like.st_uid = ::geteuid();
    like.st_gid = ::getegid();
    // Unnamed until it is linked under the copy's name, which fails if the name exists.
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode));
    if (fd.valid()) {
        if (!FillNewFile(fd.get(), like, bytes)) return Seeding::kFailed;
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, copy.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            errno == EEXIST)
            return Seeding::kReady;
        return Seeding::kFailed;
    }
    // Without unnamed files: a named one, linked (not renamed, which would replace a copy that
    // another process made and wrote meanwhile) and then removed.
    std::string name = folder + "/." + BaseName(copy) + ".seed-XXXXXX";
    UniqueFd named(::mkostemp(name.data(), O_CLOEXEC));
    if (!named.valid()) return Seeding::kFailed;
    bool ok = FillNewFile(named.get(), like, bytes);
    ok = qbx::CloseChecked(named) && ok;
    ok = ok && (::link(name.c_str(), copy.c_str()) == 0 || errno == EEXIST);
    ::unlink(name.c_str());
    return ok ? Seeding::kReady : Seeding::kFailed;
}

// The file a read of `path` reads: the user's copy when the folder denies writing and the copy
// exists, else `path` itself.
std::string FileToRead(const std::string& path) {
    const std::string target = ResolveLink(path);
    if (!FolderDeniesWriting(FolderOf(target))) return path;
    const std::string copy = UserCopyPath(target);
    struct stat st {};
    if (!copy.empty() && ::stat(copy.c_str(), &st) == 0) return copy;
    return path;
}

// Applies `edit` to `path`, or to the user's copy when the folder denies writing.
bool EditFileOrUserCopy(const std::string& path, const std::function<bool(Document&)>& edit) {
    const std::string target = ResolveLink(path);
    if (!FolderDeniesWriting(FolderOf(target))) return EditFile(path, edit);
    const std::string copy = UserCopyPath(target);
    if (copy.empty()) return false;
    switch (SeedUserCopy(target, copy, edit)) {
        case Seeding::kFailed: return false;
        case Seeding::kNothingToChange: return true;
        case Seeding::kReady: break;
    }
    return EditFile(copy, edit);
}

bool HasLineBreak(const char* s) { return s != nullptr && std::strpbrk(s, "\r\n") != nullptr; }

// What a read answers, in ANSI bytes, before it is fitted into the caller's buffer: a value (or
// the default), or a list of names, each ended by a NUL.
struct Answer {
    std::string bytes;
    bool list = false;
};

std::string JoinNames(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& n : names) {
        list += n;
        list.push_back('\0');
    }
    return list;
}

Answer Lookup(const std::string& path, const char* section, const char* key,
              const char* fallback) {
    Document doc = ReadDocument(FileToRead(path));
    if (section == nullptr) return {JoinNames(doc.SectionNames()), true};
    if (key == nullptr) return {JoinNames(doc.KeyNames(section)), true};
    if (auto value = doc.Value(section, key)) return {std::move(*value), false};
    std::string_view text = fallback ? fallback : "";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return {std::string(text), false};
}

// Copies the answer into `out` of `size` characters (size > 0). A text is cut to size - 1
// characters and ended by a NUL. A list gets one more NUL at its end; one that does not fit is
// cut to size - 2 characters followed by two NULs. The result is the count copied, NULs ending
// the copy not included.
template <class Char>
DWORD Fit(const std::basic_string<Char>& answer, bool list, Char* out, DWORD size) {
    if (!list || answer.size() + 1 <= size) {
        const std::size_t n = std::min<std::size_t>(answer.size(), size - 1);
        std::copy_n(answer.data(), n, out);
        out[n] = Char{};
        return static_cast<DWORD>(n);
    }
    if (size < 2) {
        out[0] = Char{};
        return 0;
    }
    std::copy_n(answer.data(), size - 2, out);
    out[size - 2] = Char{};
    out[size - 1] = Char{};
    return size - 2;
}

// One write: the section, key and value as ANSI bytes (a null key deletes the section, a null
// value the key).
bool Store(const std::string& path, const char* section, const char* key, const char* value) {
    // A line break would split the entry and change other lines of the file.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    return EditFileOrUserCopy(path, [&](Document& doc) {
        if (key == nullptr) return doc.DeleteSection(section);
        if (value == nullptr) return doc.DeleteKey(section, key);
        return doc.SetValue(section, key, value);
    });
}

// The ANSI form of a wide argument that may be null.
std::optional<std::string> AnsiArgument(LPCWSTR text) {
    if (text == nullptr) return std::nullopt;
    return qbx::text::ToAnsi(std::u16string_view(text));
}

const char* OrNull(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

}  // namespace

// The entry points let no exception out: a failure inside one (memory running out, say) is a
// read that copies nothing or a write that reports failure.

QBX_API DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                       LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    if (nSize == 0 || lpReturnedString == nullptr) return 0;
    try {
        const Answer answer = Lookup(lpFileName ? FileSystemPath(lpFileName) : std::string(),
                                     lpAppName, lpKeyName, lpDefault);
        return Fit(answer.bytes, answer.list, lpReturnedString, nSize);
    } catch (...) {
        lpReturnedString[0] = '\0';
        return 0;
    }
}

QBX_API BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                        LPCSTR lpFileName) {
    if (lpAppName == nullptr || lpFileName == nullptr) return FALSE;
    try {
        return Store(FileSystemPath(lpFileName), lpAppName, lpKeyName, lpString) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

QBX_API DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                       LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
    if (nSize == 0 || lpReturnedString == nullptr) return 0;
    try {
        const auto section = AnsiArgument(lpAppName);
        const auto key = AnsiArgument(lpKeyName);
        const auto fallback = AnsiArgument(lpDefault);
        const std::string path =
            lpFileName ? qbx::text::Utf16ToUtf8(std::u16string_view(lpFileName)) : std::string();
        const Answer answer = Lookup(path, OrNull(section), OrNull(key), OrNull(fallback));
        return Fit(qbx::text::FromAnsi(answer.bytes), answer.list, lpReturnedString, nSize);
    } catch (...) {
        lpReturnedString[0] = u'\0';
        return 0;
    }
}

QBX_API BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                        LPCWSTR lpFileName) {
    if (lpAppName == nullptr || lpFileName == nullptr) return FALSE;
    try {
        const auto section = AnsiArgument(lpAppName);
        const auto key = AnsiArgument(lpKeyName);
        const auto value = AnsiArgument(lpString);
        return Store(qbx::text::Utf16ToUtf8(std::u16string_view(lpFileName)), section->c_str(),
                     OrNull(key), OrNull(value))
                   ? TRUE
                   : FALSE;
    } catch (...) {
        return FALSE;
    }
}
