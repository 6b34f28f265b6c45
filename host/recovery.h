// Recovery copies: the text of each modified document, kept in a file of its own under
// $XDG_STATE_HOME/quillbox/recovery/ (~/.local/state without it; the folder 0700, the copies
// 0600) so that a crash, a kill or a lost session loses at most the last few seconds of typing.
// Each running Quillbox is a session holding a lock file in the folder; the copies of a session
// whose lock nobody holds any more are the ones offered at the next start.
//
// A copy is written atomically (a temporary file, synced, renamed over the copy) on one worker
// thread, from a snapshot of the text the document hands over; writes and removals are done in
// the order they were asked for, so a removal is never undone by an older write.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "host/document_file.h"

namespace qbx::host {

// The folder of the recovery copies: $XDG_STATE_HOME/quillbox/recovery when XDG_STATE_HOME is
// an absolute path, else ~/.local/state/quillbox/recovery.
QString RecoveryFolder();

// What a recovery copy holds.
struct RecoveryCopy {
    QString path;            // the document's file (absolute); empty for an untitled document
    QByteArray encoding = "UTF-8";
    LineEnding ending = LineEnding::Lf;
    bool fileExisted = false;  // whether the file existed when the document last read or wrote it
    QByteArray fileDigest;     // the SHA-1 of its bytes then
    QDateTime written;
    int tab = -1;            // its place among its window's tabs, 0 first; -1 unknown (older copies)
    QString text;            // the document's text, "\n" between lines
};

// The bytes of a copy file and back; nullopt, with the reason, for a file that is not one.
QByteArray EncodeRecoveryCopy(const RecoveryCopy& copy);
std::optional<RecoveryCopy> DecodeRecoveryCopy(const QByteArray& bytes, QString* error = nullptr);

// Writes `bytes` to `file` atomically with mode 0600: the old copy stays whole until the new
// one is complete and synced. The reason in `error` when it fails.
bool WriteFileAtomically(const QString& file, const QByteArray& bytes, QString& error);

// How a recovery copy's file compares with the file as it is now.
enum class FileSinceCopy { Same, Changed, Deleted, Created };
FileSinceCopy CompareFileWithCopy(const RecoveryCopy& copy);

// A copy left by a session that ended without removing it.
struct LeftCopy {
    QString file;        // the copy's own file
    RecoveryCopy copy;
};

class RecoveryStore {
public:
    // The store of this process.
    static RecoveryStore& instance();

    // A new name for a copy of this session in the recovery folder.
    QString newCopyFile();
    // Writes `copy` to `file` on the worker thread (a write of the same file still waiting is
    // dropped). `failed` is called on the GUI thread with the reason when the write fails.
    void write(const QString& file, RecoveryCopy copy,
               std::function<void(const QString&)> failed = {});
    // Removes `file` once the writes asked for before are done.
    void remove(const QString& file);
    // Waits until every write and removal asked for so far is done.
    void flush();

    // The copies of the sessions that are no longer running: session by session (the one with
    // the oldest copy first), each session's in the order of its tabs (copies without a place,
    // oldest first); copies that cannot be read are named in `unreadable`. Lock files of ended sessions without copies go.
    std::vector<LeftCopy> leftCopies(QStringList* unreadable = nullptr);

    // Delay after the last edit, and the longest time between copies while edits go on, in ms;
    // 0 for the first turns recovery copies off (for measurements).
    static void setDelays(int idleMs, int longestMs);
    static int idleDelay();
    static int longestDelay();

    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

private:
    RecoveryStore();
    ~RecoveryStore();
    struct Worker;
    Worker* worker_;
};

}  // namespace qbx::host
