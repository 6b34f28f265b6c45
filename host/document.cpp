/*
 * Ties the text of one editor to one file on disk: reading and decoding it, encoding and writing
 * it, noticing changes by other programs and keeping a recovery copy while there are unsaved
 * changes. Whichever way a file becomes the current one, the text, encoding_ and ending_ are set
 * first and setCurrentFile comes after them; it stores the path and the DiskState, watches the
 * file and marks the text unmodified. That DiskState is the baseline which checkDisk, started by
 * the watcher through a timer, and mayOverwrite, called before a write, compare the file with.
 * Dialogs run an event loop of their own, so questions about the file hold back checkDisk by a
 * shared flag until they are answered.
 */
#include "host/document.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

#include "host/choice_list_accessible.h"
#include "host/code_editor.h"
#include "host/html_highlighter.h"
#include "host/recent_files.h"
#include "host/text_encoding.h"

namespace qbx::host {

namespace {

const QString kTitle = QStringLiteral("Quillbox");

// A question with the button `yes` of its own and the standard `no`, which is the default and
// what Escape chooses; true when `yes` was chosen.
bool Ask(QWidget* parent, const QString& text, const QString& yes, QMessageBox::StandardButton no) {
    QMessageBox box(QMessageBox::Warning, kTitle, text, no, parent);
    QPushButton* yesButton = box.addButton(yes, QMessageBox::AcceptRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    GiveQuestionAccessKeys(box);
    box.exec();
    // With buttons of one's own the value of exec() is opaque, so the answer is read from the
    // button clicked.
    return box.clickedButton() == yesButton;
}

// The same with two buttons of its own; `no` is the default and what Escape chooses.
bool Ask(QWidget* parent, const QString& text, const QString& yes, const QString& no) {
    QMessageBox box(QMessageBox::Warning, kTitle, text, QMessageBox::NoButton, parent);
    QPushButton* yesButton = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton* noButton = box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(noButton);
    box.setEscapeButton(noButton);
    box.exec();
    return box.clickedButton() == yesButton;
}

// The line shown for an encoding in the dialog's list. askEncoding finds the user's choice by
// comparing these lines, so two encodings must not give the same one. A name that EncodingChoices
// lacks is shown alone, without a description.
QString EncodingItem(const QByteArray& name) {
    for (const EncodingChoice& choice : EncodingChoices()) {
        if (name == choice.name) {
            return QStringLiteral("%1 — %2").arg(QString::fromLatin1(choice.name),
                                                 choice.Description());
        }
    }
    return QString::fromLatin1(name);
}

// The choices for which CanConvert holds, in the order of EncodingChoices, which is also the order
// the user sees.
QList<QByteArray> ConvertibleChoices() {
    QList<QByteArray> names;
    for (const EncodingChoice& choice : EncodingChoices()) {
        if (CanConvert(choice.name)) names << QByteArray(choice.name);
    }
    return names;
}

// "“x” (U+0078)"; the code alone for what does not show.
QString DescribeCharacter(char32_t code) {
    // Control characters (below U+0020, U+007F to U+009F) and the byte order mark get no quoted
    // form. The number is padded to four digits but not cut: 0x9 gives "(U+0009)", 0x1F600 gives
    // the character and "(U+1F600)".
    const QString shown = code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0xFEFF
                              ? QString()
                              : QCoreApplication::translate("qbx::host::Document", "“%1” ")
                                    .arg(QString::fromUcs4(&code, 1));
    return shown + QStringLiteral("(U+%1)").arg(QString::number(static_cast<uint>(code), 16)
                                                    .toUpper()
                                                    .rightJustified(4, QLatin1Char('0')));
}

}  // namespace

// The editor is made here but owned the other way round: it becomes the parent of this object, so
// deleting the editor deletes the Document, its watcher and its connections with it.
Document::Document(DocumentHost& host)
    : host_(host), editor_(new CodeEditor), watcher_(new QFileSystemWatcher(this)) {
    // As a child, this object is deleted while the editor's base classes are being destroyed, when
    // the CodeEditor part is already gone. What the destructor runs must therefore not use
    // editor_; dropRecovery keeps to the timers and the file name.
    setParent(editor_);
    // Document::of finds the object by this name; the two strings have to stay the same.
    setObjectName(QStringLiteral("document"));
    new HtmlHighlighter(editor_);
    connect(editor_->document(), &QTextDocument::modificationChanged, this,
            [this] { host_.documentChanged(*this); });
    // Several notices come for one replacement; one look at the file answers them all.
    diskCheck_.setSingleShot(true);
    // An interval of 0 fires once control is back in the event loop, and starting a running timer
    // only restarts it, so a burst of notices ends in a single checkDisk.
    diskCheck_.setInterval(0);
    connect(&diskCheck_, &QTimer::timeout, this, [this] { checkDisk(); });
    connect(watcher_, &QFileSystemWatcher::fileChanged, &diskCheck_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, &diskCheck_,
            qOverload<>(&QTimer::start));
    recoveryIdle_.setSingleShot(true);
    recoveryLongest_.setSingleShot(true);
    connect(&recoveryIdle_, &QTimer::timeout, this, [this] { writeRecovery(); });
    connect(&recoveryLongest_, &QTimer::timeout, this, [this] { writeRecovery(); });
    connect(editor_->document(), &QTextDocument::contentsChanged, this, [this] { scheduleRecovery(); });
    // Saved, reloaded, or undone back to the file's text: the copy has nothing left to keep.
    connect(editor_->document(), &QTextDocument::modificationChanged, this, [this](bool modified) {
        if (!modified) dropRecovery();
    });
}

// Closing a tab asks first, so what it held was saved or given up; a crash never gets here.
Document::~Document() { dropRecovery(); }

// Each change restarts the idle timer, while the longest timer runs on from the first change not
// yet copied. With delays of, say, 2 and 10 seconds, a pause of 2 seconds writes a copy, and
// typing without a pause gets one after 10. An idle delay of zero or less starts neither timer.
void Document::scheduleRecovery() {
    if (RecoveryStore::idleDelay() <= 0) return;
    recoveryIdle_.start(RecoveryStore::idleDelay());
    if (!recoveryLongest_.isActive()) recoveryLongest_.start(RecoveryStore::longestDelay());
}

// Called by both timers, by placeChanged and by restore. Stopping both timers first makes the next
// change begin a fresh longest period, whichever caller came first.
void Document::writeRecovery() {
    recoveryIdle_.stop();
    recoveryLongest_.stop();
    // The timers are started by any change of the contents, loading included, so they can run out
    // over a text that is not modified; then there is nothing to keep.
    if (!isModified()) {
        dropRecovery();
        return;
    }
    // The name is chosen at the first copy and used again for later ones, until dropRecovery
    // clears it.
    if (recoveryFile_.isEmpty()) recoveryFile_ = RecoveryStore::instance().newCopyFile();
    RecoveryCopy copy;
    copy.path = path_;
    copy.encoding = encoding_;
    copy.ending = ending_;
    // These two describe the file as it was last read or written here, not as it is now: the
    // baseline the unsaved text started from.
    copy.fileExisted = disk_.exists;
    copy.fileDigest = disk_.digest;
    copy.written = QDateTime::currentDateTimeUtc();
    copy.tab = host_.placeOf(*this);
    // The text as it is stored (paragraph separators between lines): one copy of it here, the
    // rest on the worker thread.
    copy.text = editor_->document()->toRawText();
    // The result arrives later, when the tab may be closed already. The QPointer is null by then,
    // where a captured `this` would dangle.
    QPointer<Document> self(this);
    RecoveryStore::instance().write(recoveryFile_, std::move(copy), [self](const QString& error) {
        if (self) {
            self->host_.showStatus(
                tr("Cannot keep a recovery copy of %1: %2").arg(self->displayName(), error));
        }
    });
}

// The copy records the tab's place, so an existing one is written again when the place changes.
// Without a copy there is nothing to correct: the first one asks the host for the place itself.
void Document::placeChanged() {
    if (!recoveryFile_.isEmpty()) writeRecovery();
}

// May be called at any time and repeatedly: after the first call the name is empty and the rest is
// skipped. The timers are stopped even when no copy exists yet, or one would still be written for
// a text that no longer needs it.
void Document::dropRecovery() {
    recoveryIdle_.stop();
    recoveryLongest_.stop();
    if (recoveryFile_.isEmpty()) return;
    RecoveryStore::instance().remove(recoveryFile_);
    recoveryFile_.clear();
}

// Builds the document in two layers: first the file's present text as the unmodified state, then
// the recovered text over it as an edit. The tab thus comes up modified, and one undo leads back
// to the text on disk. If the file is missing, unreadable or not valid in the copy's encoding, the
// lower layer is empty.
void Document::restore(const RecoveryCopy& copy) {
    FileBytes file;
    if (!copy.path.isEmpty() && QFileInfo::exists(copy.path)) file = ReadFileBytes(copy.path);
    const ReadResult read = file.ok ? DecodeFile(file, copy.encoding) : ReadResult{};
    editor_->setPlainText(read.ok ? read.text : QString());
    encoding_ = copy.encoding;
    ending_ = copy.ending;
    // The file as read now is what a save would replace: no question about it then.
    setCurrentFile(copy.path, file.ok ? file.disk : DiskState{});
    // Has to follow setCurrentFile, which marks the text unmodified; the other way round the
    // recovered text would pass for saved. Inserting over a selection of everything replaces it,
    // and the edit block makes the removal and the insertion one undo step.
    QTextCursor all(editor_->document());
    all.select(QTextCursor::Document);
    all.beginEditBlock();
    all.insertText(copy.text);
    all.endEditBlock();
    editor_->moveCursor(QTextCursor::Start);
    // Written at once and not after the idle delay, since the recovered text is still unsaved.
    writeRecovery();
}

// Null for a null editor, and also for a widget that has no Document as a direct child.
Document* Document::of(QWidget* editor) {
    return editor == nullptr ? nullptr
                             : editor->findChild<Document*>(QStringLiteral("document"),
                                                            Qt::FindDirectChildrenOnly);
}

bool Document::isModified() const { return editor_->document()->isModified(); }

QString Document::displayName() const {
    const QString name = path_.isEmpty() ? tr("Untitled") : QFileInfo(path_).fileName();
    return deleted_ ? tr("%1 (deleted)").arg(name) : name;
}

// True for an untitled tab that holds nothing to lose. Empty text is not enough: with an undo step
// left, earlier text could still be brought back.
bool Document::isPristine() const {
    return path_.isEmpty() && !isModified() && editor_->document()->isEmpty() &&
           !editor_->document()->isUndoAvailable();
}

QWidget* Document::dialogParent() const { return editor_->window(); }

// Expects the new text, encoding_ and ending_ to be in place, since the host is told at the end
// and may ask for them. The declined change and the link already shown belong to the former state
// of the file, so both are forgotten.
void Document::setCurrentFile(const QString& path, const DiskState& disk) {
    // reloadFromDisk passes path_ itself as `path`, by reference. Assigning it to itself does no
    // harm, but clearing path_ before this line would empty the argument too.
    path_ = path;
    disk_ = disk;
    deleted_ = false;
    declined_.reset();
    linkShown_.clear();
    watchFile();
    // When the text was modified, this sends modificationChanged, whose handler drops the recovery
    // copy.
    editor_->document()->setModified(false);
    // Needed besides that signal, which is not sent when the text was unmodified already, though
    // path or encoding may have changed.
    host_.documentChanged(*this);
}

void Document::clear() {
    editor_->setPlainText(QString());
    ending_ = LineEnding::Lf;
    encoding_ = "UTF-8";
    setCurrentFile(QString(), DiskState{});
}

// A flag and not a count, so these pairs must not be nested: the inner endQuestion would let
// checkDisk ask while the outer question is still open.
void Document::beginQuestion() { checkingDisk_ = true; }

void Document::endQuestion() {
    checkingDisk_ = false;
    if (recheckDisk_) {
        recheckDisk_ = false;
        // Through the timer and not by a direct call, so that the caller first finishes acting on
        // the answer.
        diskCheck_.start();
    }
}

void Document::watchFile() {
    // removePaths warns about an empty list, hence the tests here and below.
    if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
    if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
    if (path_.isEmpty()) return;
    // The folder too: a file replaced by renaming, or deleted and made anew, drops out of the
    // watch on the file itself.
    watcher_->addPath(QFileInfo(path_).absolutePath());
    // A file that does not exist yet cannot be watched. The watch on its folder reports when it
    // appears, and checkDisk then adds it.
    if (QFileInfo::exists(path_)) watcher_->addPath(path_);
}

// Brings the tab in line with the file after a notice from the watcher. The notice may concern
// another file in the same folder, so each outcome must stay silent when nothing new happened:
// deleted_, linkShown_ and declined_ remember what the user has been told or asked.
void Document::checkDisk() {
    if (path_.isEmpty()) return;
    if (checkingDisk_) {  // a question about the file is open; look again once it is answered
        recheckDisk_ = true;
        return;
    }
    ++diskChecks_;
    // A file that was replaced or made anew has lost its own watch; it is put back here before the
    // comparison, so later changes are reported.
    if (QFileInfo::exists(path_) && !watcher_->files().contains(path_)) watcher_->addPath(path_);
    QString leadsTo;
    switch (CompareWithDisk(path_, disk_, &leadsTo)) {
    case DiskChange::None:
        if (deleted_) {  // back as it was
            deleted_ = false;
            host_.documentChanged(*this);
        }
        return;
    case DiskChange::Deleted:
        if (deleted_) return;
        deleted_ = true;
        host_.documentChanged(*this);
        host_.showStatus(tr("%1 was deleted by another program").arg(path_));
        return;
    case DiskChange::Relinked:
        // Not read through the link: the text stays, and Save names the link before anything.
        if (deleted_) {  // there is something at the path again
            deleted_ = false;
            host_.documentChanged(*this);
        }
        // Told once for each target: a further notice with the same target stays silent, a link
        // turned to another one is reported again.
        if (linkShown_ != leadsTo) {
            linkShown_ = leadsTo;
            host_.showStatus(tr("%1 is now a link to %2; it was not read again")
                                 .arg(QFileInfo(path_).fileName(), leadsTo));
        }
        return;
    case DiskChange::Changed:
    case DiskChange::Replaced:
        break;
    }
    const DiskState now = StatFile(path_);
    if (deleted_) {
        deleted_ = false;
        host_.documentChanged(*this);
    }
    // With no changes of the user's at stake, the new text is taken without a question. When
    // reloading fails, reloadFromDisk has already shown the reason.
    if (!isModified()) {
        if (reloadFromDisk()) {
            host_.showStatus(tr("Reloaded %1: it was changed by another program").arg(path_));
        }
        return;
    }
    // Asked once for each change; Save asks again before it overwrites.
    if (declined_ && declined_->inode == now.inode && declined_->size == now.size &&
        declined_->modifiedNs == now.modifiedNs && declined_->changedNs == now.changedNs) {
        return;
    }
    host_.bringForward(*this);
    beginQuestion();
    const bool reload = Ask(dialogParent(),
                            tr("%1 was changed by another program. Reload it and lose your changes, "
                               "or keep yours?")
                                .arg(QFileInfo(path_).fileName()),
                            tr("&Reload"), tr("&Keep Mine"));
    if (reload) {
        if (reloadFromDisk()) host_.showStatus(tr("Reloaded %1").arg(path_), 5000);
    } else {
        // Looked up anew and not taken from `now`: the file may have changed again while the
        // question was open, and the answer then covers that state too.
        declined_ = StatFile(path_);
        // What the bar said of the file (it may have been reloaded before) is no longer so.
        host_.showStatus(
            tr("%1 was changed by another program; your changes are kept, not saved").arg(path_));
    }
    endQuestion();
}

// Reads and decodes before it touches anything, so on failure the text, the encoding and the disk
// baseline stay as they were. Undo does not lead back past a successful reload, because
// setPlainText clears the history.
bool Document::reloadFromDisk() {
    const FileBytes file = ReadFileBytes(path_);
    std::optional<ReadResult> read;
    if (file.ok) read = readInItsEncoding(file, path_, encoding_);
    if (!read) {
        const QString why = file.ok ? tr("the file is not valid %1").arg(QString::fromLatin1(encoding_))
                                    : file.error;
        host_.showStatus(tr("Cannot reload %1: %2").arg(path_, why));
        return false;
    }
    // The cursor and the view stay where they were, as far as the new text reaches.
    const int position = editor_->textCursor().position();
    const int scroll = editor_->verticalScrollBar()->value();
    editor_->setPlainText(read->text);
    ending_ = read->ending;
    encoding_ = read->encoding;
    setCurrentFile(path_, read->disk);
    QTextCursor cursor(editor_->document());
    // characterCount includes the final paragraph separator, so the last valid position is one
    // less. For the text "abc" the count is 4, and a cursor that stood at 10 goes to qMin(10, 3) =
    // 3.
    cursor.setPosition(qMin(position, editor_->document()->characterCount() - 1));
    editor_->setTextCursor(cursor);
    // Comes after setTextCursor, which may scroll the view to the cursor. A value beyond the
    // shorter text is limited by the scroll bar.
    editor_->verticalScrollBar()->setValue(scroll);
    return true;
}

// Tries the declared encoding, then UTF-8, then the one remembered for the path, then `last`, and
// takes the first that decodes. UTF-8 stands before `last` on purpose of order: a file read as
// windows-1251 that now holds valid UTF-8 and declares nothing is reloaded as UTF-8. Empty names
// and repeats are skipped; nullopt means that none fitted.
std::optional<ReadResult> Document::readInItsEncoding(const FileBytes& file, const QString& path,
                                                      const QByteArray& last) {
    QList<QByteArray> candidates;
    if (const std::optional<QByteArray> declared = DeclaredEncoding(file.bytes)) candidates << *declared;
    candidates << QByteArray("UTF-8") << RememberedEncoding(path) << last;
    QList<QByteArray> tried;
    for (const QByteArray& candidate : candidates) {
        if (candidate.isEmpty() || tried.contains(candidate)) continue;
        tried << candidate;
        ReadResult read = DecodeFile(file, candidate);
        if (read.ok) return read;
    }
    return std::nullopt;
}

void Document::showRead(const ReadResult& read, const QString& path) {
    editor_->setPlainText(read.text);
    ending_ = read.ending;
    encoding_ = read.encoding;
    // The disk state carried by the read, not a fresh look at the file: a write by another program
    // since then still shows up as a change.
    setCurrentFile(path, read.disk);
    RememberRecent(path_);
    host_.recentChanged();
    if (read.mixedEndings) {
        host_.showStatus(tr("The file mixes line endings; saving writes %1 throughout")
                             .arg(ending_ == LineEnding::CrLf ? "CR LF" : "LF"));
    }
}

// Returns the encoding's name, not the line shown for it. Nothing is returned when the dialog is
// cancelled. A proposal that is not among `offered` is ignored, and the list keeps its own first
// selection.
std::optional<QByteArray> Document::askEncoding(const QString& question,
                                                const QList<QByteArray>& offered,
                                                const QByteArray& proposal) {
    QStringList items;
    for (const QByteArray& name : offered) items << EncodingItem(name);
    QInputDialog dialog(dialogParent());
    dialog.setObjectName("encodingDialog");
    dialog.setWindowTitle(kTitle);
    dialog.setLabelText(question);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    if (offered.contains(proposal)) dialog.setTextValue(EncodingItem(proposal));
    GiveInputAccessKeys(dialog);
    if (auto* list = dialog.findChild<QComboBox*>()) NameChoiceListForReaders(*list, question);
    beginQuestion();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    endQuestion();
    // `items` and `offered` run in parallel, so the index of the chosen line is also the index of
    // its name.
    const qsizetype index = items.indexOf(dialog.textValue());
    if (!accepted || index < 0) return std::nullopt;
    return offered[index];
}

void Document::chooseReopenEncoding() {
    if (path_.isEmpty()) return;
    if (const auto chosen = askEncoding(tr("Reopen %1 in:").arg(QFileInfo(path_).fileName()),
                                        ConvertibleChoices(), encoding_)) {
        reopenWithEncoding(*chosen);
    }
}

void Document::chooseSaveEncoding() {
    const QString name = path_.isEmpty() ? tr("Untitled") : QFileInfo(path_).fileName();
    if (const auto chosen =
            askEncoding(tr("Save %1 in:").arg(name), ConvertibleChoices(), encoding_)) {
        saveWithEncoding(*chosen);
    }
}

// Replaces the text without asking about unsaved changes, so the caller has to settle those first.
// Each return of false comes before anything is replaced and leaves the document as it was.
bool Document::open(const QString& path) {
    // A name with U+FFFD and no file of it: most likely a file whose name is not valid UTF-8, as
    // the file dialog shows one; a new document of that name would be saved beside it.
    if (!QFileInfo::exists(path) && path.contains(QChar::ReplacementCharacter)) {
        QMessageBox::warning(dialogParent(), kTitle,
                             tr("Cannot open %1:\nno file has this name. A name that is not "
                                "valid UTF-8 shows %2 in place of its bytes; Quillbox cannot "
                                "open such a file.")
                                 .arg(path, QString(QChar::ReplacementCharacter)));
        return false;
    }
    if (!QFileInfo::exists(path)) {
        // A path with no file becomes an empty document bound to that path, with an empty
        // DiskState as its baseline; nothing is written until a save.
        editor_->setPlainText(QString());
        ending_ = LineEnding::Lf;
        encoding_ = "UTF-8";
        setCurrentFile(QFileInfo(path).absoluteFilePath(), DiskState{});
        host_.showStatus(tr("New file: %1").arg(path));
        return true;
    }
    const FileBytes file = ReadFileBytes(path);
    if (!file.ok) {
        QMessageBox::warning(dialogParent(), kTitle, tr("Cannot open %1:\n%2").arg(path, file.error));
        return false;
    }
    // path_ has to be absolute, because mayOverwrite and saveTo compare it with absolute paths to
    // tell whether a write goes to the current file.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (std::optional<ReadResult> read = readInItsEncoding(file, absolute)) {
        showRead(*read, absolute);
        return true;
    }
    // The user's to choose, among the encodings that read the file exactly.
    QList<QByteArray> offered;
    for (const QByteArray& name : ConvertibleChoices()) {
        if (DecodeExactly(file.bytes, name)) offered << name;
    }
    const std::optional<QByteArray> declared = DeclaredEncoding(file.bytes);
    const QString problem =
        declared && *declared != "UTF-8"
            ? tr("%1 is not valid %2, the encoding it declares, nor valid UTF-8.")
                  .arg(path, QString::fromLatin1(*declared))
            : tr("%1 is not valid UTF-8.").arg(path);
    if (offered.isEmpty()) {
        QMessageBox::warning(dialogParent(), kTitle,
                             tr("Cannot open %1:\n%2 It reads exactly in none of the encodings "
                                "Quillbox knows.")
                                 .arg(path, problem));
        return false;
    }
    // The last argument is just the line selected at first, and counts only if that encoding is
    // among those offered.
    const std::optional<QByteArray> chosen =
        askEncoding(problem + QLatin1Char('\n') + tr("Open it in:"), offered, "windows-1251");
    if (!chosen) return false;
    // `chosen` comes from `offered`, which holds only encodings that read these same bytes
    // exactly.
    showRead(DecodeFile(file, *chosen), absolute);
    NoteEncoding(path_, encoding_, file.bytes);
    return true;
}

// Rereads the file, so unsaved changes are settled by maybeSave first. The reading must come after
// it: a save there rewrites the file, and for the same reason bytes read earlier would be out of
// date. If the new encoding does not fit, the old text stays.
bool Document::reopenWithEncoding(const QByteArray& encoding) {
    if (path_.isEmpty() || !maybeSave()) return false;
    const FileBytes file = ReadFileBytes(path_);
    const ReadResult read = file.ok ? DecodeFile(file, encoding) : ReadResult{};
    if (!read.ok) {
        QMessageBox::warning(dialogParent(), kTitle,
                             tr("Cannot reopen %1 in %2:\n%3")
                                 .arg(path_, QString::fromLatin1(encoding),
                                      file.ok ? read.error : file.error));
        return false;
    }
    showRead(read, path_);
    NoteEncoding(path_, encoding_, file.bytes);
    host_.showStatus(tr("Reopened %1 in %2").arg(path_, QString::fromLatin1(encoding)), 5000);
    return true;
}

bool Document::saveWithEncoding(const QByteArray& encoding) {
    QString path = path_;
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(dialogParent(), tr("Save As"),
                                            QStringLiteral("untitled.html"), tr("HTML files (*.html *.htm);;All files (*)"));
        if (path.isEmpty()) return false;
    }
    // A UTF-16 file starts with a byte order mark, or nothing would tell its encoding (its bytes
    // may even pass for UTF-8); in an encoding of single bytes the mark has no place.
    QTextDocument* document = editor_->document();
    // At most one of the two flags is set, since one needs the mark absent and the other present.
    // "abc" without a mark gains one for an encoding named UTF-16…; a text with a mark loses it
    // for one that is not Unicode; in other cases the text stays as it is.
    const bool hasBom = document->characterAt(0) == QChar(0xFEFF);
    const bool addBom = encoding.startsWith("UTF-16") && !hasBom;
    const bool dropBom = !IsUnicode(encoding) && hasBom;
    if (addBom || dropBom) {
        QTextCursor start(document);
        // KeepAnchor selects the mark, and inserting an empty string over the selection deletes
        // it. When adding, nothing is selected and the mark goes in at position 0.
        if (dropBom) start.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        start.insertText(addBom ? QString(QChar(0xFEFF)) : QString());
    }
    if (!saveTo(path, encoding)) {
        if (addBom || dropBom) document->undo();
        return false;
    }
    return true;
}

// Decides whether a write to `path` may go ahead. Only the current file has a baseline to compare
// with, so any other path is accepted here. Cancel or Escape answers No in each of the questions
// below.
Document::Overwrite Document::mayOverwrite(const QString& path) {
    if (path_.isEmpty() || QFileInfo(path).absoluteFilePath() != path_) return Overwrite::Yes;
    const QString name = QFileInfo(path_).fileName();
    QString leadsTo;
    const DiskChange change = CompareWithDisk(path_, disk_, &leadsTo);
    if (change == DiskChange::None) return Overwrite::Yes;
    beginQuestion();
    Overwrite answer = Overwrite::No;
    if (change == DiskChange::Relinked || change == DiskChange::Replaced) {
        // The path leads elsewhere now: said as it is, and nothing written through a link.
        QMessageBox box(QMessageBox::Warning, kTitle,
                        change == DiskChange::Relinked
                            ? tr("%1 is now a link to %2. Save your text as another file?")
                                  .arg(name, leadsTo)
                            : tr("%1 is now another file: one was put in its place since it was "
                                 "read. Save your text as another file, or overwrite that one?")
                                  .arg(name),
                        QMessageBox::Cancel, dialogParent());
        QPushButton* elsewhere = box.addButton(tr("Save &As…"), QMessageBox::AcceptRole);
        // A link gets no such button, only "Save As"; a plain file put in the old one's place may
        // be overwritten.
        QPushButton* overwrite = change == DiskChange::Replaced
                                     ? box.addButton(tr("&Overwrite"), QMessageBox::DestructiveRole)
                                     : nullptr;
        box.setDefaultButton(elsewhere);
        box.setEscapeButton(QMessageBox::Cancel);
        GiveQuestionAccessKeys(box);
        box.exec();
        if (box.clickedButton() == elsewhere) answer = Overwrite::SaveElsewhere;
        // The null test keeps a missing button from matching a clickedButton() that is null as
        // well.
        if (overwrite != nullptr && box.clickedButton() == overwrite) answer = Overwrite::Yes;
    } else if (change == DiskChange::Deleted) {
        QMessageBox box(QMessageBox::Warning, kTitle,
                        tr("%1 was deleted by another program. Save it again?").arg(name),
                        QMessageBox::Save | QMessageBox::Cancel, dialogParent());
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        GiveQuestionAccessKeys(box);
        answer = box.exec() == QMessageBox::Save ? Overwrite::Yes : Overwrite::No;
    } else {
        answer = Ask(dialogParent(),
                     tr("%1 was changed by another program since it was read. Overwrite it with "
                        "your version?")
                         .arg(name),
                     tr("&Overwrite"), QMessageBox::Cancel)
                     ? Overwrite::Yes
                     : Overwrite::No;
    }
    if (answer == Overwrite::No) declined_ = StatFile(path_);  // answered: no second question for it
    endQuestion();
    return answer;
}

bool Document::saveTo(const QString& path) { return saveTo(path, encoding_); }

// The order matters: the text is encoded in memory first, then the user is asked about changes on
// disk, and only then is the file written. A character the encoding lacks is thus found before the
// file is touched. The members change after the write has succeeded, apart from the disk baseline
// after a failed one.
bool Document::saveTo(const QString& path, const QByteArray& encoding) {
    Unencodable where;
    const std::optional<QByteArray> bytes =
        EncodeText(DocumentText(*editor_->document()), ending_, encoding, &where);
    if (!bytes) {
        // The character is shown selected, for the user to replace.
        const QTextBlock block = editor_->document()->findBlockByNumber(where.line - 1);
        if (block.isValid()) {
            const int at = block.position() + where.column - 1;
            QTextCursor cursor(block);
            cursor.setPosition(at);
            cursor.setPosition(at + (where.character > 0xFFFF ? 2 : 1), QTextCursor::KeepAnchor);
            editor_->setTextCursor(cursor);
        }
        host_.bringForward(*this);
        QMessageBox::warning(dialogParent(), kTitle,
                             tr("Cannot save %1 in %2: line %3, column %4 has %5, which %2 cannot "
                                "hold.\nThe file was not changed.")
                                 .arg(path, QString::fromLatin1(encoding))
                                 .arg(where.line)
                                 .arg(where.column)
                                 .arg(DescribeCharacter(where.character)));
        return false;
    }
    switch (mayOverwrite(path)) {
    case Overwrite::Yes:
        break;
    case Overwrite::No:
        return false;
    case Overwrite::SaveElsewhere:
        return saveAs();
    }
    QString error;
    DiskState written;
    if (!WriteFileBytes(path, *bytes, error, &written)) {
        // The file as the failed write left it is no other program's change to ask about.
        if (written.exists && !path_.isEmpty() && QFileInfo(path).absoluteFilePath() == path_) {
            disk_ = written;
        }
        QMessageBox::warning(dialogParent(), kTitle, tr("Cannot save %1:\n%2").arg(path, error));
        return false;
    }
    encoding_ = encoding;
    // With the state just written as the baseline, the watcher's notice about this very write
    // finds no difference, and the text counts as saved.
    setCurrentFile(QFileInfo(path).absoluteFilePath(), written);
    RememberRecent(path_);
    NoteEncoding(path_, encoding_, *bytes);
    host_.recentChanged();
    host_.showStatus(tr("Saved %1").arg(path_), 5000);
    return true;
}

bool Document::save() { return path_.isEmpty() ? saveAs() : saveTo(path_); }

// An empty path means the dialog was cancelled. Choosing the current file again still goes through
// mayOverwrite, as in a plain save.
bool Document::saveAs() {
    const QString path = QFileDialog::getSaveFileName(
        dialogParent(), tr("Save As"), path_.isEmpty() ? QStringLiteral("untitled.html") : path_,
        tr("HTML files (*.html *.htm);;All files (*)"));
    return !path.isEmpty() && saveTo(path);
}

// Gives the standard buttons a box has their own texts with access keys. button() is null for
// those it lacks, so one table serves all boxes; call this after the standard buttons have been
// added, or they keep their former texts.
void GiveQuestionAccessKeys(QMessageBox& box) {
    const std::pair<QMessageBox::StandardButton, QString> texts[] = {
        {QMessageBox::Save, Document::tr("&Save")},
        {QMessageBox::SaveAll, Document::tr("Save &All")},
        {QMessageBox::Discard, Document::tr("&Discard", "the unsaved changes")},
        {QMessageBox::Cancel, Document::tr("&Cancel")},
    };
    for (const auto& [which, text] : texts) {
        if (QAbstractButton* button = box.button(which)) button->setText(text);
    }
}

void GiveInputAccessKeys(QInputDialog& dialog) {
    dialog.setOkButtonText(Document::tr("&OK"));
    dialog.setCancelButtonText(Document::tr("&Cancel"));
}

// True means that the caller may go on and drop the text: it was unmodified, was saved, or the
// user gave it up. A save that fails or is cancelled returns false like Cancel, so the caller
// stops and the text is kept. Discard itself changes nothing here; the text stays modified until
// the caller replaces or closes it.
bool Document::maybeSave() {
    if (!isModified()) return true;
    host_.bringForward(*this);
    QMessageBox box(QMessageBox::Warning, kTitle,
                    tr("Save changes to %1?").arg(path_.isEmpty() ? tr("Untitled") : QFileInfo(path_).fileName()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, dialogParent());
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    GiveQuestionAccessKeys(box);
    const int answer = box.exec();
    if (answer == QMessageBox::Save) return save();
    return answer == QMessageBox::Discard;
}

}  // namespace qbx::host
