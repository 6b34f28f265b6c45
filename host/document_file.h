// Reading and writing the editor's files: UTF-8 exactly, nothing added or dropped. A byte order
// mark at the start is kept as the character U+FEFF, so it is written back as it was read.
#pragma once

#include <QByteArray>
#include <QString>

namespace qbx::host {

enum class LineEnding { Lf, CrLf };

// A file as the editor last read or wrote it, to tell whether another program has changed it
// since: the file's identity and time stamp, and a digest of its bytes for when only the stamp
// moved.
struct DiskState {
    bool exists = false;
    quint64 device = 0, inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    QByteArray digest;
};

// The state of `path` now, without its digest.
DiskState StatFile(const QString& path);

enum class DiskChange { None, Changed, Deleted };
// How the file at `path` differs from `known`. A file whose stamp moved with the same bytes is
// no change; `known` then takes the new stamp, so the file is not read again for it.
DiskChange CompareWithDisk(const QString& path, DiskState& known);

struct ReadResult {
    bool ok = false;
    QString text;          // lines separated by "\n"
    LineEnding ending = LineEnding::Lf;
    bool mixedEndings = false;  // the file mixed "\n", "\r\n" or lone "\r"; saving writes one kind
    QString error;         // why the file was refused
    DiskState disk;        // the file as it was read
};

// The file at `path`, refused when it cannot be read or is not valid UTF-8.
ReadResult ReadTextFile(const QString& path);

// Writes `text` ("\n" between lines) with `ending`, replacing the file only once everything is
// written; `disk` is then the file as written. The reason in `error` when it fails.
bool WriteTextFile(const QString& path, const QString& text, LineEnding ending, QString& error,
                   DiskState* disk = nullptr);

// The file's bytes for `text`, as WriteTextFile writes them.
QByteArray EncodeText(const QString& text, LineEnding ending);

}  // namespace qbx::host
