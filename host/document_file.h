// Reading and writing the editor's files in their own encoding (text_encoding.h), exactly:
// nothing added or dropped. A byte order mark at the start is kept as the character U+FEFF, so
// it is written back as it was read.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "host/text_encoding.h"

namespace qbx::host {

enum class LineEnding { Lf, CrLf };

// A file as the editor last read or wrote it, to tell whether another program has changed it
// since: the file's identity and time stamps (a change of the status time shows a rewrite whose
// modification time was put back), whether the path was a symbolic link and to what, and a
// digest of its bytes for when only the stamps moved.
struct DiskState {
    bool exists = false;
    quint64 device = 0, inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    QString linkTarget;  // what the link at the path said, as written in it; empty: no link
    QByteArray digest;
};

// The state of `path` now (through a link at it, which is noted), without its digest.
DiskState StatFile(const QString& path);

enum class DiskChange {
    None,
    Changed,   // the same file, other bytes (or unreadable now)
    Deleted,
    Replaced,  // another file is at the path now, with other bytes (renamed over it)
    Relinked,  // the path is a symbolic link now, or one that leads elsewhere than before
};
// How the file at `path` differs from `known`; for Relinked, `leadsTo` gets what the link says.
// A file whose stamps moved with the same bytes is no change; `known` then takes the new
// stamps, so the file is not read again for it. A link that appeared is a change whatever the
// file it leads to holds.
DiskChange CompareWithDisk(const QString& path, DiskState& known, QString* leadsTo = nullptr);

// A file's bytes as read, with the file's state before they were read.
struct FileBytes {
    bool ok = false;
    QByteArray bytes;
    QString error;   // why the file could not be read
    DiskState disk;
};
FileBytes ReadFileBytes(const QString& path);

struct ReadResult {
    bool ok = false;
    QString text;          // lines separated by "\n"
    QByteArray encoding;   // the encoding it was read in
    LineEnding ending = LineEnding::Lf;
    bool mixedEndings = false;  // the file mixed "\n", "\r\n" or lone "\r"; saving writes one kind
    QString error;         // why the file was refused
    DiskState disk;        // the file as it was read
};

// `file`'s text in `encoding`, refused unless it reads exactly in it (DecodeExactly).
ReadResult DecodeFile(const FileBytes& file, const QByteArray& encoding);

// The file at `path` in `encoding`, refused when it cannot be read or does not read in it.
ReadResult ReadTextFile(const QString& path, const QByteArray& encoding = "UTF-8");

// The file's bytes for `text` ("\n" between lines) with `ending` in `encoding`; nullopt, with the
// first character the encoding cannot hold in `where`, when there is one.
std::optional<QByteArray> EncodeText(const QString& text, LineEnding ending,
                                     const QByteArray& encoding, Unencodable* where = nullptr);

// Writes `bytes` to the file at `path` (the file a link there leads to), nothing of it changed
// until everything is written: a file of one name is replaced by a new one renamed over it,
// given the file's owner, group, mode and extended attributes. A file with other hard links, or
// one whose owner, group or attributes this process cannot give a new file, is written in place
// (which keeps them all, and every name reading the same file) after the new bytes are safely in
// a copy beside it, kept and named in `error` should the write in place fail. So is a file the
// user may write in a folder that takes no new file from them; its copy waits in the user's
// state folder ($XDG_STATE_HOME/quillbox/saving). `disk` is then the
// file as written. The reason in `error` when it fails; `disk` is then the file as that failed
// write in place left it (`exists` set), or untouched when the file was not written to.
bool WriteFileBytes(const QString& path, const QByteArray& bytes, QString& error,
                    DiskState* disk = nullptr);

}  // namespace qbx::host
