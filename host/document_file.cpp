#include "host/document_file.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

#include <utility>

namespace qbx::host {

namespace {

QByteArray Digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

bool SameStamp(const DiskState& a, const DiskState& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode &&
           a.size == b.size && a.modifiedNs == b.modifiedNs;
}

DiskState FromStat(const struct stat& info) {
    DiskState state;
    state.exists = true;
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.size = info.st_size;
    state.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return state;
}

// The open file's state with `bytes` as its content; taken from the descriptor before the bytes
// are read (or after they are written), so that a change by another program in between shows
// as a change later rather than being taken for the editor's own.
DiskState StateOfOpenFile(QFileDevice& file, const QByteArray& bytes) {
    struct stat info {};
    if (::fstat(file.handle(), &info) != 0) return {};
    DiskState state = FromStat(info);
    state.digest = Digest(bytes);
    return state;
}

}  // namespace

DiskState StatFile(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return FromStat(info);
}

DiskChange CompareWithDisk(const QString& path, DiskState& known) {
    const DiskState now = StatFile(path);
    if (!now.exists) return known.exists ? DiskChange::Deleted : DiskChange::None;
    if (!known.exists) return DiskChange::Changed;
    if (SameStamp(now, known)) return DiskChange::None;
    QFile file(path);
    // Unreadable now: treated as changed, so that nothing is overwritten on a guess.
    if (!file.open(QIODevice::ReadOnly)) return DiskChange::Changed;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || Digest(bytes) != known.digest) {
        return DiskChange::Changed;
    }
    const QByteArray digest = known.digest;
    known = now;
    known.digest = digest;
    return DiskChange::None;
}

FileBytes ReadFileBytes(const QString& path) {
    FileBytes result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    struct stat info {};
    const bool stated = ::fstat(file.handle(), &info) == 0;
    result.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        result.bytes.clear();
        return result;
    }
    if (stated) {
        result.disk = FromStat(info);
        result.disk.digest = Digest(result.bytes);
    }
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
    withCrLf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return EncodeExactly(withCrLf, encoding, where);
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes, QString& error,
                    DiskState* disk) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // The new file keeps its identity and time stamp when it is renamed into place.
    const DiskState written = StateOfOpenFile(file, bytes);
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    if (disk != nullptr) *disk = written;
    return true;
}

}  // namespace qbx::host
