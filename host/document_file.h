// Reading and writing the editor's files: UTF-8 exactly, nothing added or dropped. A byte order
// mark at the start is kept as the character U+FEFF, so it is written back as it was read.
#pragma once

#include <QString>

namespace qbx::host {

enum class LineEnding { Lf, CrLf };

struct ReadResult {
    bool ok = false;
    QString text;          // lines separated by "\n"
    LineEnding ending = LineEnding::Lf;
    bool mixedEndings = false;  // the file mixed "\n", "\r\n" or lone "\r"; saving writes one kind
    QString error;         // why the file was refused
};

// The file at `path`, refused when it cannot be read or is not valid UTF-8.
ReadResult ReadTextFile(const QString& path);

// Writes `text` ("\n" between lines) with `ending`, replacing the file only once everything is
// written. The reason in `error` when it fails.
bool WriteTextFile(const QString& path, const QString& text, LineEnding ending, QString& error);

// The file's bytes for `text`, as WriteTextFile writes them.
QByteArray EncodeText(const QString& text, LineEnding ending);

}  // namespace qbx::host
