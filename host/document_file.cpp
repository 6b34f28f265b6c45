#include "host/document_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/text/codepage.h"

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

ReadResult ReadTextFile(const QString& path) {
    ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    struct stat info {};
    const bool stated = ::fstat(file.handle(), &info) == 0;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    if (stated) {
        result.disk = FromStat(info);
        result.disk.digest = Digest(bytes);
    }
    // Checked by the platform's strict UTF-8 rules, the ones glyphveil uses too; then decoded in
    // one step.
    if (!text::IsValidUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        result.error = QStringLiteral("the file is not valid UTF-8");
        return result;
    }
    // A byte order mark stays as the character U+FEFF, to be written back as it was.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (!bytes.contains('\r')) {  // the usual case: nothing to count or replace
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

QByteArray EncodeText(const QString& text, LineEnding ending) {
    if (ending == LineEnding::Lf) return text.toUtf8();
    QString withCrLf = text;
    withCrLf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return withCrLf.toUtf8();
}

bool WriteTextFile(const QString& path, const QString& text, LineEnding ending, QString& error,
                   DiskState* disk) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = EncodeText(text, ending);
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
