// The recent-files list of File > Open Recent, and the encodings chosen for files of the list
// whose bytes do not tell theirs; kept in the application's settings.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qbx::host {

constexpr int kMaxRecentFiles = 8;

// The list, most recent first.
QStringList RecentFiles();
// Puts `path` at the top of the list; forgets the encodings of files that fell off it.
void RememberRecent(const QString& path);
// Empties the list and forgets the encodings.
void ClearRecent();

// The encoding chosen for `path`; empty when none was.
QByteArray RememberedEncoding(const QString& path);
// Remembers `encoding` for `path` when `bytes`, the file's bytes, would not tell it (forgets
// it when they would).
void NoteEncoding(const QString& path, const QByteArray& encoding, const QByteArray& bytes);

}  // namespace qbx::host
