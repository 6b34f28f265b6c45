#include "host/document_file.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "host/recovery.h"
#include "platform/file_metadata.h"
#include "platform/posix_handles.h"

namespace qbx::host {

namespace {

QByteArray Digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

bool SameStamp(const DiskState& a, const DiskState& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode &&
           a.size == b.size && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs &&
           a.linkTarget == b.linkTarget;
}

qint64 Nanoseconds(const timespec& time) {
    return static_cast<qint64>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

DiskState FromStat(const struct stat& info) {
    DiskState state;
    state.exists = true;
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.size = info.st_size;
    state.modifiedNs = Nanoseconds(info.st_mtim);
    state.changedNs = Nanoseconds(info.st_ctim);
    return state;
}

// What the symbolic link at `path` says; empty when the path is no link.
QString LinkTarget(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.constData(), target.data(), target.size());
    if (n <= 0) return QStringLiteral("?");
    target.resize(static_cast<std::size_t>(n));
    return QFile::decodeName(QByteArray::fromStdString(target));
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The regular file at `path`, opened to be read; none, with the reason in `error`, for anything
// else. A FIFO or a device at the path is refused before and after the open: its open or read
// would wait for a writer, or never end (/dev/zero).
UniqueFd OpenRegularFile(const QByteArray& path, struct stat& info, QString& error) {
    const auto notRegular = [&error] {
        error = QCoreApplication::translate("qbx::host::DocumentFile", "not a regular file");
        return UniqueFd{};
    };
    if (::stat(path.constData(), &info) == 0 && !S_ISREG(info.st_mode)) return notRegular();
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &info) != 0) {
        error = SystemError(errno);
        return {};
    }
    if (!S_ISREG(info.st_mode)) return notRegular();
    return fd;
}

// The process's file mode mask, read without changing it.
mode_t CurrentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    return 022;
}

bool WriteAllAt(int fd, const QByteArray& bytes) {
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    off_t offset = 0;
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, at, static_cast<std::size_t>(left), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        left -= n;
        offset += n;
    }
    return true;
}

// A new file in `folder` named after `target` ("<prefix><name>.XXXXXX", its path in `copy`)
// holding `bytes` with `mode`; its descriptor, or none with the reason in `error` and `failure`.
UniqueFd WriteCopyIn(const QString& folder, const char* prefix, const QByteArray& target,
                     const QByteArray& bytes, mode_t mode, QByteArray& copy, QString& error,
                     int& failure) {
    copy = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(prefix) +
                             QFileInfo(QFile::decodeName(target)).fileName() +
                             QStringLiteral(".XXXXXX"));
    UniqueFd fd(::mkostemp(copy.data(), O_CLOEXEC));
    if (!fd) {
        failure = errno;
        error = SystemError(failure);
        return {};
    }
    if (::fchmod(fd.get(), mode) != 0 || !WriteAllAt(fd.get(), bytes)) {
        failure = errno;
        error = SystemError(failure);
        ::unlink(copy.constData());
        return {};
    }
    return fd;
}

// Where the copy of the new text waits while a file whose folder takes no new file is written
// in place: the user's own state folder, beside the recovery copies (private to the user).
QString SavingFolder() {
    const QString folder = QFileInfo(RecoveryFolder()).absolutePath() + QStringLiteral("/saving");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
    return folder;
}

// Whether the copy `written` got the owner, group, mode and extended attributes of the file at
// `target`, so that it may take the file's place.
bool GiveFilesMetadata(const QByteArray& target, int written) {
    const UniqueFd original(::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat like {};
    return original && ::fstat(original.get(), &like) == 0 &&
           !qbx::KeepMetadata(original.get(), like, written).has_value();
}

}  // namespace

DiskState StatFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    DiskState state;
    struct stat info {};
    if (::stat(name.constData(), &info) == 0) state = FromStat(info);
    state.linkTarget = LinkTarget(name);
    return state;
}

DiskChange CompareWithDisk(const QString& path, DiskState& known, QString* leadsTo) {
    const DiskState now = StatFile(path);
    // Before all else: through a link that appeared, nothing is read or written unnamed.
    if (!now.linkTarget.isEmpty() && now.linkTarget != known.linkTarget) {
        if (leadsTo != nullptr) *leadsTo = now.linkTarget;
        return DiskChange::Relinked;
    }
    if (!now.exists) return known.exists ? DiskChange::Deleted : DiskChange::None;
    if (!known.exists) return DiskChange::Changed;
    if (SameStamp(now, known)) return DiskChange::None;
    struct stat info {};
    QString error;
    UniqueFd fd = OpenRegularFile(QFile::encodeName(path), info, error);
    // Unreadable now: treated as changed, so that nothing is overwritten on a guess.
    if (!fd) return now.inode != known.inode ? DiskChange::Replaced : DiskChange::Changed;
    QFile file;
    if (!file.open(fd.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        return DiskChange::Changed;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || Digest(bytes) != known.digest) {
        return now.device != known.device || now.inode != known.inode ? DiskChange::Replaced
                                                                      : DiskChange::Changed;
    }
    const QByteArray digest = known.digest;
    known = now;
    known.digest = digest;
    return DiskChange::None;
}

FileBytes ReadFileBytes(const QString& path) {
    FileBytes result;
    const QString link = LinkTarget(QFile::encodeName(path));
    struct stat info {};
    UniqueFd fd = OpenRegularFile(QFile::encodeName(path), info, result.error);
    if (!fd) return result;
    QFile file;
    if (!file.open(fd.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        result.error = file.errorString();
        return result;
    }
    result.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        result.bytes.clear();
        return result;
    }
    result.disk = FromStat(info);
    result.disk.linkTarget = link;
    result.disk.digest = Digest(result.bytes);
    result.ok = true;
    return result;
}

ReadResult ReadTextFile(const QString& path, const QByteArray& encoding) {
    const FileBytes file = ReadFileBytes(path);
    if (!file.ok) {
        ReadResult result;
        result.error = file.error;
        return result;
    }
    return DecodeFile(file, encoding);
}

ReadResult DecodeFile(const FileBytes& file, const QByteArray& encoding) {
    ReadResult result;
    result.disk = file.disk;
    result.encoding = encoding;
    std::optional<QString> decoded = DecodeExactly(file.bytes, encoding);
    if (!decoded) {
        result.error = QCoreApplication::translate("qbx::host::DocumentFile", "the file is not valid %1")
                           .arg(QString::fromLatin1(encoding));
        return result;
    }
    QString text = std::move(*decoded);
    // The usual case, nothing to count or replace; a CR is a byte 0x0D in every encoding read.
    if (!file.bytes.contains('\r') || !text.contains(u'\r')) {
        result.text = std::move(text);
        result.ok = true;
        return result;
    }

    qsizetype crlf = 0, lf = 0, cr = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (text[i] == u'\n') {
            ++lf;
        }
    }
    result.ending = crlf > 0 && lf == 0 && cr == 0 ? LineEnding::CrLf : LineEnding::Lf;
    result.mixedEndings = (crlf > 0) + (lf > 0) + (cr > 0) > 1 || cr > 0;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    result.text = std::move(text);
    result.ok = true;
    return result;
}

std::optional<QByteArray> EncodeText(const QString& text, LineEnding ending,
                                     const QByteArray& encoding, Unencodable* where) {
    if (ending == LineEnding::Lf) return EncodeExactly(text, encoding, where);
    QString withCrLf = text;
    // Expects "\n" alone between lines; a "\r\n" in the text would become "\r\r\n".
    withCrLf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return EncodeExactly(withCrLf, encoding, where);
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes, QString& error,
                    DiskState* disk) {
    const QByteArray name = QFile::encodeName(path);
    const QString link = LinkTarget(name);
    // Through a link, the file it leads to is written; the link stays as it is.
    QByteArray target = name;
    if (!link.isEmpty()) {
        char* resolved = ::realpath(name.constData(), nullptr);
        if (resolved == nullptr) {
            error = QCoreApplication::translate("qbx::host::DocumentFile",
                                                "the link leads to no file (%1): %2")
                        .arg(link, SystemError(errno));
            return false;
        }
        target = resolved;
        std::free(resolved);
    }
    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        error = QCoreApplication::translate("qbx::host::DocumentFile", "not a regular file");
        return false;
    }
    // A file the user may not write stays as it is, though its folder would let a new file
    // take its place.
    if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) {
        error = SystemError(errno);
        return false;
    }
    const mode_t mode = exists ? existing.st_mode & 07777 : 0666 & ~CurrentUmask();
    QByteArray copy;
    int failure = 0;
    const QString folder = QFileInfo(QFile::decodeName(target)).absolutePath();
    UniqueFd written = WriteCopyIn(folder, ".", target, bytes, mode, copy, error, failure);
    // A file the user may write in a folder that takes no new file from them (a shared page in
    // another user's folder): written in place, the copy in the user's own folder meanwhile.
    const bool besideFile = static_cast<bool>(written);
    if (!written && exists && (failure == EACCES || failure == EPERM)) {
        written = WriteCopyIn(SavingFolder(), "", target, bytes, 0600, copy, error, failure);
    }
    if (!written) return false;
    // A file with other names is written in place, so that every name reads the new text. So is
    // one whose owner, group or attributes the copy cannot be given (another user's file, saved
    // by a user who may write it but not give a file away): in place, the file keeps them all.
    const bool inPlace = exists && (!besideFile || existing.st_nlink > 1 ||
                                    !GiveFilesMetadata(target, written.get()));
    // The copy is on the disk before it takes the file's place, or before the file is written
    // over: a crash then leaves the old text or the new one.
    if (::fsync(written.get()) != 0) {
        error = SystemError(errno);
        ::unlink(copy.constData());
        return false;
    }

    if (inPlace) {
        // The copy is kept until the file holds the new text.
        const UniqueFd file(::open(target.constData(), O_WRONLY | O_CLOEXEC));
        if (!file || !WriteAllAt(file.get(), bytes) ||
            ::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0 ||
            ::fsync(file.get()) != 0) {
            const QString reason = SystemError(errno);
            if (file) {
                error = QCoreApplication::translate(
                            "qbx::host::DocumentFile",
                            "%1\nThe file may be cut short; your text is saved in %2")
                            .arg(reason, QFile::decodeName(copy));
                // What is in the file now is this write's doing, no other program's change.
                if (disk != nullptr) {
                    const FileBytes now = ReadFileBytes(path);
                    *disk = now.ok ? now.disk : StatFile(path);
                }
            } else {
                error = reason;
                ::unlink(copy.constData());
            }
            return false;
        }
        struct stat info {};
        const bool stated = ::fstat(file.get(), &info) == 0;
        ::unlink(copy.constData());
        if (disk != nullptr) {
            *disk = stated ? FromStat(info) : DiskState{};
            disk->linkTarget = link;
            disk->digest = Digest(bytes);
        }
        return true;
    }

    if (::rename(copy.constData(), target.constData()) != 0) {
        error = SystemError(errno);
        ::unlink(copy.constData());
        return false;
    }
    // Taken after the rename, which moves the status time on.
    struct stat info {};
    if (disk != nullptr) {
        *disk = ::fstat(written.get(), &info) == 0 ? FromStat(info) : DiskState{};
        disk->linkTarget = link;
        disk->digest = Digest(bytes);
    }
    return true;
}

}  // namespace qbx::host
