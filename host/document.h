// One open document of Quillbox's window: its editor, the file it shows (document_file.h), the
// file's encoding and line ending, and the watch on the file for changes by other programs.
// The window (main_window.h) shows each document in a tab of its own.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <optional>

#include "host/document_file.h"
#include "host/recovery.h"

class QFileSystemWatcher;
class QInputDialog;
class QMessageBox;
class QWidget;

namespace qbx::host {

class CodeEditor;
class Document;

// What a document needs of the window that shows it.
class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    // A message in the status bar; for `timeout` ms, or until the next when 0.
    virtual void showStatus(const QString& text, int timeout = 0) = 0;
    // The document's name, file, encoding, modification or deletion changed.
    virtual void documentChanged(Document& document) = 0;
    // Shows `document` to the user, who is about to be asked about it.
    virtual void bringForward(Document& document) = 0;
    // A file was opened or saved, so the recent-files list changed.
    virtual void recentChanged() = 0;
    // The document's place among the window's tabs, 0 first (-1 when it has none).
    virtual int placeOf(const Document& document) const = 0;
};

// Gives the standard buttons of the editor's questions (Save, Save All, Discard, Cancel), whose
// texts from Qt have no access key, texts with one (Alt and the underlined letter), in the
// user's language, as the buttons of the questions' own have.
void GiveQuestionAccessKeys(QMessageBox& box);
// The same for the OK and Cancel of a dialog that asks for a value (Go to Line, the encodings).
void GiveInputAccessKeys(QInputDialog& dialog);

class Document : public QObject {
    // Its texts' translation context (there is no meta-object of its own).
    Q_DECLARE_TR_FUNCTIONS(qbx::host::Document)

public:
    // The document belongs to its editor, which belongs to whatever widget it is put in: the
    // document goes when the editor does.
    explicit Document(DocumentHost& host);
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The document of `editor` (made by this class); nullptr for another widget.
    static Document* of(QWidget* editor);

    CodeEditor* editor() const { return editor_; }
    // The file's absolute path; empty for a new document never saved.
    const QString& path() const { return path_; }
    const QByteArray& encoding() const { return encoding_; }
    LineEnding ending() const { return ending_; }
    bool isModified() const;
    // The file has gone since it was read or written.
    bool isDeleted() const { return deleted_; }
    // The file's name, or "Untitled"; with " (deleted)" when its file has gone.
    QString displayName() const;
    // A new, empty, unmodified document that no one has typed in: a file opened next takes
    // its place rather than a tab of its own.
    bool isPristine() const;

    // Reads `path` into this document: the encoding its byte order mark or <meta charset>
    // names, else UTF-8, else the one last chosen for it, else one the user picks from a list.
    // A path that does not exist starts a new document of that name. Unsaved changes are
    // dropped unasked (see maybeSave). False when the file was refused or the user cancelled;
    // the document is then as it was.
    bool open(const QString& path);
    // An empty new document.
    void clear();
    // Save (Save As without a file), Save As with its file dialog.
    bool save();
    bool saveAs();
    // Saves in the document's encoding; refused, the file untouched, when the encoding cannot
    // hold a character of the text.
    bool saveTo(const QString& path);
    // Reads the file again in `encoding` (after asking about unsaved changes).
    bool reopenWithEncoding(const QByteArray& encoding);
    // Saves in `encoding` (Save As when there is no file yet), from then on the document's own.
    bool saveWithEncoding(const QByteArray& encoding);
    // The encoding lists of File > Reopen with Encoding and Save with Encoding.
    void chooseReopenEncoding();
    void chooseSaveEncoding();
    // Asks whether to save unsaved changes; true when the caller may go on (saved, discarded,
    // or nothing to save).
    bool maybeSave();
    // How many looks at the file the change notices have led to so far: something to wait for
    // where a look must have found nothing to do.
    std::size_t diskChecks() const { return diskChecks_; }

    // Shows a recovery copy's text as unsaved changes over the file as it is now (read in the
    // copy's encoding; nothing when it has gone or does not read in it), one undo step away
    // from it. The document keeps a recovery copy of its own from then on.
    void restore(const RecoveryCopy& copy);
    // The file of the document's recovery copy; empty while it has none.
    const QString& recoveryFile() const { return recoveryFile_; }
    // Its tab moved: a recovery copy it keeps says its new place.
    void placeChanged();

private:
    void setCurrentFile(const QString& path, const DiskState& disk);
    QWidget* dialogParent() const;
    // Watches the file and its folder for changes by other programs.
    void watchFile();
    // Looks at the file after a change notice: reloads it when the document has no unsaved
    // edits, asks when it has, and marks the name when the file has gone.
    void checkDisk();
    bool reloadFromDisk();
    // `file` read in the first of these that reads it exactly: the encoding it declares, UTF-8,
    // the one remembered for `path`, then `last` (when not empty).
    std::optional<ReadResult> readInItsEncoding(const FileBytes& file, const QString& path,
                                                const QByteArray& last = {});
    // Shows `read` as the document of the file at `path`.
    void showRead(const ReadResult& read, const QString& path);
    bool saveTo(const QString& path, const QByteArray& encoding);
    // The encoding list: `question` above `offered`, `proposal` chosen at first. nullopt when
    // cancelled.
    std::optional<QByteArray> askEncoding(const QString& question,
                                          const QList<QByteArray>& offered,
                                          const QByteArray& proposal);
    enum class Overwrite { Yes, No, SaveElsewhere };
    // Whether saving may write `path`: asked when another program changed or deleted the open
    // file since it was read, and when the path leads elsewhere now (a link, another file),
    // offering Save As.
    Overwrite mayOverwrite(const QString& path);
    // While a question about the file is open the watcher's own waits; it looks again after.
    void beginQuestion();
    void endQuestion();

    DocumentHost& host_;
    CodeEditor* editor_;
    QString path_;
    LineEnding ending_ = LineEnding::Lf;
    QByteArray encoding_ = "UTF-8";
    QFileSystemWatcher* watcher_;
    QTimer diskCheck_;
    DiskState disk_;                     // the file as last read or written
    bool deleted_ = false;               // the file has gone since
    std::optional<DiskState> declined_;  // a change the user chose to keep their text over
    QString linkShown_;                  // the link the status bar last named for the path
    bool checkingDisk_ = false, recheckDisk_ = false;
    std::size_t diskChecks_ = 0;

    // After an edit: a copy once edits pause, and at the latest after the longest delay.
    void scheduleRecovery();
    // Hands a snapshot of the text to the recovery store, or drops the copy when there is
    // nothing unsaved.
    void writeRecovery();
    void dropRecovery();
    QString recoveryFile_;
    QTimer recoveryIdle_, recoveryLongest_;
};

}  // namespace qbx::host
