#include "host/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QInputDialog>
#include <QScrollBar>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QTranslator>

#include "host/code_editor.h"
#include "host/html_highlighter.h"
#include "host/plugin_menu.h"
#include "host/text_encoding.h"

namespace qbx::host {

namespace {

constexpr int kMaxRecentFiles = 8;
const QString kRecentKey = QStringLiteral("recentFiles");
// The encodings chosen for files of the recent list whose bytes do not tell theirs: path to name.
const QString kEncodingsKey = QStringLiteral("recentFileEncodings");
const QString kTitle = QStringLiteral("Quillbox");

// A question with the button `yes` of its own and the standard `no`, which is the default and
// what Escape chooses; true when `yes` was chosen.
bool Ask(QWidget* parent, const QString& text, const QString& yes, QMessageBox::StandardButton no) {
    QMessageBox box(QMessageBox::Warning, kTitle, text, no, parent);
    QPushButton* yesButton = box.addButton(yes, QMessageBox::AcceptRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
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

QString EncodingItem(const QByteArray& name) {
    for (const EncodingChoice& choice : EncodingChoices()) {
        if (name == choice.name) {
            return QStringLiteral("%1 — %2").arg(QString::fromLatin1(choice.name),
                                                 QString::fromUtf8(choice.description));
        }
    }
    return QString::fromLatin1(name);
}

QList<QByteArray> ConvertibleChoices() {
    QList<QByteArray> names;
    for (const EncodingChoice& choice : EncodingChoices()) {
        if (CanConvert(choice.name)) names << QByteArray(choice.name);
    }
    return names;
}

// "“x” (U+0078)"; the code alone for what does not show.
QString DescribeCharacter(char32_t code) {
    const QString shown = code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0xFEFF
                              ? QString()
                              : QStringLiteral("“%1” ").arg(QString::fromUcs4(&code, 1));
    return shown + QStringLiteral("(U+%1)").arg(QString::number(static_cast<uint>(code), 16)
                                                    .toUpper()
                                                    .rightJustified(4, QLatin1Char('0')));
}

}  // namespace

bool InstallQtTranslations(const QLocale& locale) {
    static std::unique_ptr<QTranslator> installed;
    if (installed) QCoreApplication::removeTranslator(installed.get());
    installed = std::make_unique<QTranslator>();
    if (!installed->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installed.reset();
        return false;
    }
    QCoreApplication::installTranslator(installed.get());
    return true;
}

MainWindow::MainWindow() : editor_(new CodeEditor(this)) {
    setCentralWidget(editor_);
    new HtmlHighlighter(editor_);
    encodingLabel_ = new QLabel(this);
    encodingLabel_->setObjectName("encodingLabel");
    statusBar()->addPermanentWidget(encodingLabel_);
    position_ = new QLabel(this);
    statusBar()->addPermanentWidget(position_);
    connect(editor_, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { updateCursorPosition(); });
    // Select All moves the cursor to the end without reporting a position change.
    connect(editor_, &QPlainTextEdit::selectionChanged, this, [this] { updateCursorPosition(); });
    connect(editor_->document(), &QTextDocument::modificationChanged, this,
            &QWidget::setWindowModified);
    watcher_ = new QFileSystemWatcher(this);
    // Several notices come for one replacement; one look at the file answers them all.
    diskCheck_.setSingleShot(true);
    diskCheck_.setInterval(0);
    connect(&diskCheck_, &QTimer::timeout, this, [this] { checkDisk(); });
    connect(watcher_, &QFileSystemWatcher::fileChanged, &diskCheck_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, &diskCheck_,
            qOverload<>(&QTimer::start));
    buildMenus();
    editor_->setFocus();
    setCurrentFile(QString(), DiskState{});
    updateCursorPosition();
    resize(900, 640);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New"), QKeySequence::New, this, [this] { newFile(); })
        ->setObjectName("actionNew");
    file->addAction(tr("&Open…"), QKeySequence::Open, this, [this] { openDialog(); })
        ->setObjectName("actionOpen");
    recentMenu_ = file->addMenu(tr("Open &Recent"));
    file->addAction(tr("&Save"), QKeySequence::Save, this, [this] { save(); })
        ->setObjectName("actionSave");
    file->addAction(tr("Save &As…"), QKeySequence(QStringLiteral("Ctrl+Shift+S")), this,
                    [this] { saveAs(); })
        ->setObjectName("actionSaveAs");
    file->addSeparator();
    reopenAction_ = file->addAction(tr("Reopen with &Encoding…"), this, [this] {
        if (const auto chosen = askEncoding(tr("Reopen %1 in:").arg(QFileInfo(path_).fileName()),
                                            ConvertibleChoices(), encoding_)) {
            reopenWithEncoding(*chosen);
        }
    });
    reopenAction_->setObjectName("actionReopenWithEncoding");
    file->addAction(tr("Save &with Encoding…"), this, [this] {
        const QString name = path_.isEmpty() ? tr("Untitled") : QFileInfo(path_).fileName();
        if (const auto chosen =
                askEncoding(tr("Save %1 in:").arg(name), ConvertibleChoices(), encoding_)) {
            saveWithEncoding(*chosen);
        }
    })->setObjectName("actionSaveWithEncoding");
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence(QStringLiteral("Ctrl+Q")), this, [this] { close(); })
        ->setObjectName("actionQuit");
    refreshRecentMenu();

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    QAction* undo = edit->addAction(tr("&Undo"), QKeySequence::Undo, editor_, &QPlainTextEdit::undo);
    QAction* redo = edit->addAction(tr("&Redo"), editor_, &QPlainTextEdit::redo);
    // Ctrl+Y as well, whatever the platform's own keys are.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& key : {QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                    QKeySequence(QStringLiteral("Ctrl+Y"))}) {
        if (!redoKeys.contains(key)) redoKeys << key;
    }
    redo->setShortcuts(redoKeys);
    redo->setObjectName("actionRedo");
    undo->setEnabled(false);
    redo->setEnabled(false);
    connect(editor_, &QPlainTextEdit::undoAvailable, undo, &QAction::setEnabled);
    connect(editor_, &QPlainTextEdit::redoAvailable, redo, &QAction::setEnabled);
    edit->addSeparator();
    edit->addAction(tr("Cu&t"), QKeySequence::Cut, editor_, &QPlainTextEdit::cut);
    edit->addAction(tr("&Copy"), QKeySequence::Copy, editor_, &QPlainTextEdit::copy);
    edit->addAction(tr("&Paste"), QKeySequence::Paste, editor_, &QPlainTextEdit::paste);
    edit->addSeparator();
    edit->addAction(tr("Select &All"), QKeySequence(QStringLiteral("Ctrl+A")), editor_,
                    &QPlainTextEdit::selectAll);
    edit->addAction(tr("&Find…"), QKeySequence(QStringLiteral("Ctrl+F")), this,
                    [this] { showFindBar(false); })
        ->setObjectName("actionFind");
    edit->addAction(tr("R&eplace…"), QKeySequence(QStringLiteral("Ctrl+H")), this,
                    [this] { showFindBar(true); })
        ->setObjectName("actionReplace");

    QMenu* plugins = menuBar()->addMenu(tr("&Plugins"));
    plugins->setObjectName("menuPlugins");
    pluginMenu_ = std::make_unique<PluginMenu>(this, plugins, editor_);

    findBar_ = new QToolBar(tr("Find"), this);
    findBar_->setObjectName("findBar");
    findBar_->setMovable(false);
    findText_ = new QLineEdit(findBar_);
    findText_->setObjectName("findText");
    findText_->setPlaceholderText(tr("Find"));
    findText_->setClearButtonEnabled(true);
    findBar_->addWidget(findText_);
    QAction* previous = findBar_->addAction(tr("Previous"), this, [this] { find(true); });
    previous->setShortcut(QKeySequence::FindPrevious);
    QAction* next = findBar_->addAction(tr("Next"), this, [this] { find(false); });
    next->setShortcut(QKeySequence::FindNext);
    // The replace part of the bar, shown by Replace… (Ctrl+H).
    replaceText_ = new QLineEdit(findBar_);
    replaceText_->setObjectName("replaceText");
    replaceText_->setPlaceholderText(tr("Replace with"));
    replaceText_->setClearButtonEnabled(true);
    replaceParts_ << findBar_->addWidget(replaceText_);
    QAction* replaceOneAction = findBar_->addAction(tr("&Replace"), this, [this] { replaceOne(); });
    replaceOneAction->setObjectName("actionReplaceOne");
    QAction* replaceAllAction = findBar_->addAction(tr("Replace &All"), this, [this] { replaceAll(); });
    replaceAllAction->setObjectName("actionReplaceAll");
    for (QAction* action : {replaceOneAction, replaceAllAction}) {
        // Alt and the underlined letter while the bar has the keyboard.
        action->setShortcut(QKeySequence::mnemonic(action->text()));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        replaceParts_ << action;
    }
    connect(replaceText_, &QLineEdit::returnPressed, this, [this] { replaceOne(); });
    auto* matchCase = new QCheckBox(tr("Match case"), findBar_);
    matchCase->setObjectName("findMatchCase");
    findBar_->addWidget(matchCase);
    QWidget::setTabOrder(findText_, replaceText_);
    QWidget::setTabOrder(replaceText_, matchCase);
    findBar_->addAction(tr("Close"), findBar_, &QWidget::hide);
    connect(findText_, &QLineEdit::returnPressed, this, [this] {
        find(QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), findBar_);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        findBar_->hide();
        editor_->setFocus();
    });
    addToolBar(Qt::BottomToolBarArea, findBar_);
    findBar_->hide();
}

void MainWindow::setPlugins(PluginSet plugins) { pluginMenu_->setPlugins(std::move(plugins)); }

LONG MainWindow::handleForPlugins() { return pluginMenu_->handle(); }

void MainWindow::runPlugin(std::size_t index) { pluginMenu_->run(index); }

void MainWindow::setCurrentFile(const QString& path, const DiskState& disk) {
    path_ = path;
    disk_ = disk;
    deleted_ = false;
    declined_.reset();
    encodingLabel_->setText(QString::fromLatin1(encoding_));
    reopenAction_->setEnabled(!path.isEmpty());
    watchFile();
    updateTitle();
    editor_->document()->setModified(false);
    setWindowModified(false);
}

void MainWindow::updateTitle() {
    QString name = path_.isEmpty() ? tr("Untitled") : QFileInfo(path_).fileName();
    if (deleted_) name = tr("%1 (deleted)").arg(name);
    setWindowTitle(name + QStringLiteral("[*] — ") + kTitle);
}

void MainWindow::watchFile() {
    if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
    if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
    if (path_.isEmpty()) return;
    // The folder too: a file replaced by renaming, or deleted and made anew, drops out of the
    // watch on the file itself.
    watcher_->addPath(QFileInfo(path_).absolutePath());
    if (QFileInfo::exists(path_)) watcher_->addPath(path_);
}

void MainWindow::checkDisk() {
    if (path_.isEmpty()) return;
    if (checkingDisk_) {  // a question about the file is open; look again once it is answered
        recheckDisk_ = true;
        return;
    }
    ++diskChecks_;
    if (QFileInfo::exists(path_) && !watcher_->files().contains(path_)) watcher_->addPath(path_);
    switch (CompareWithDisk(path_, disk_)) {
    case DiskChange::None:
        if (deleted_) {  // back as it was
            deleted_ = false;
            updateTitle();
        }
        return;
    case DiskChange::Deleted:
        if (deleted_) return;
        deleted_ = true;
        updateTitle();
        statusBar()->showMessage(tr("%1 was deleted by another program").arg(path_));
        return;
    case DiskChange::Changed:
        break;
    }
    const DiskState now = StatFile(path_);
    if (deleted_) {
        deleted_ = false;
        updateTitle();
    }
    if (!editor_->document()->isModified()) {
        if (reloadFromDisk()) {
            statusBar()->showMessage(tr("Reloaded %1: it was changed by another program").arg(path_));
        }
        return;
    }
    // Asked once for each change; Save asks again before it overwrites.
    if (declined_ && declined_->inode == now.inode && declined_->size == now.size &&
        declined_->modifiedNs == now.modifiedNs) {
        return;
    }
    checkingDisk_ = true;
    const bool reload = Ask(this,
                            tr("%1 was changed by another program. Reload it and lose your changes, "
                               "or keep yours?")
                                .arg(QFileInfo(path_).fileName()),
                            tr("&Reload"), tr("&Keep Mine"));
    checkingDisk_ = false;
    if (reload) {
        if (reloadFromDisk()) statusBar()->showMessage(tr("Reloaded %1").arg(path_), 5000);
    } else {
        declined_ = StatFile(path_);
    }
    if (recheckDisk_) {
        recheckDisk_ = false;
        diskCheck_.start();
    }
}

bool MainWindow::reloadFromDisk() {
    const FileBytes file = ReadFileBytes(path_);
    std::optional<ReadResult> read;
    if (file.ok) read = readInItsEncoding(file, path_, encoding_);
    if (!read) {
        const QString why = file.ok ? tr("the file is not valid %1").arg(QString::fromLatin1(encoding_))
                                    : file.error;
        statusBar()->showMessage(tr("Cannot reload %1: %2").arg(path_, why));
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
    cursor.setPosition(qMin(position, editor_->document()->characterCount() - 1));
    editor_->setTextCursor(cursor);
    editor_->verticalScrollBar()->setValue(scroll);
    return true;
}

std::optional<ReadResult> MainWindow::readInItsEncoding(const FileBytes& file, const QString& path,
                                                        const QByteArray& last) {
    const QByteArray remembered =
        QSettings().value(kEncodingsKey).toMap().value(path).toString().toLatin1();
    QList<QByteArray> candidates;
    if (const std::optional<QByteArray> declared = DeclaredEncoding(file.bytes)) candidates << *declared;
    candidates << QByteArray("UTF-8") << remembered << last;
    QList<QByteArray> tried;
    for (const QByteArray& candidate : candidates) {
        if (candidate.isEmpty() || tried.contains(candidate)) continue;
        tried << candidate;
        ReadResult read = DecodeFile(file, candidate);
        if (read.ok) return read;
    }
    return std::nullopt;
}

void MainWindow::showDocument(const ReadResult& read, const QString& path) {
    editor_->setPlainText(read.text);
    ending_ = read.ending;
    encoding_ = read.encoding;
    setCurrentFile(path, read.disk);
    rememberRecent(path_);
    if (read.mixedEndings) {
        statusBar()->showMessage(tr("The file mixes line endings; saving writes %1 throughout")
                                     .arg(ending_ == LineEnding::CrLf ? "CR LF" : "LF"));
    }
}

std::optional<QByteArray> MainWindow::askEncoding(const QString& question,
                                                  const QList<QByteArray>& offered,
                                                  const QByteArray& proposal) {
    QStringList items;
    for (const QByteArray& name : offered) items << EncodingItem(name);
    QInputDialog dialog(this);
    dialog.setObjectName("encodingDialog");
    dialog.setWindowTitle(kTitle);
    dialog.setLabelText(question);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    if (offered.contains(proposal)) dialog.setTextValue(EncodingItem(proposal));
    // The watcher's own question waits until this one is answered.
    checkingDisk_ = true;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    checkingDisk_ = false;
    if (recheckDisk_) {
        recheckDisk_ = false;
        diskCheck_.start();
    }
    const qsizetype index = items.indexOf(dialog.textValue());
    if (!accepted || index < 0) return std::nullopt;
    return offered[index];
}

void MainWindow::noteEncoding(const QString& path, const QByteArray& bytes) {
    QSettings settings;
    QVariantMap encodings = settings.value(kEncodingsKey).toMap();
    const std::optional<QByteArray> declared = DeclaredEncoding(bytes);
    const bool told = declared ? *declared == encoding_
                               : encoding_ == "UTF-8" && DecodeExactly(bytes, "UTF-8");
    if (told) {
        if (encodings.remove(path) == 0) return;
    } else {
        encodings.insert(path, QString::fromLatin1(encoding_));
    }
    settings.setValue(kEncodingsKey, encodings);
}

bool MainWindow::openFile(const QString& path, bool ask) {
    if (ask && !maybeSave()) return false;
    if (!QFileInfo::exists(path)) {
        editor_->setPlainText(QString());
        ending_ = LineEnding::Lf;
        encoding_ = "UTF-8";
        setCurrentFile(QFileInfo(path).absoluteFilePath(), DiskState{});
        statusBar()->showMessage(tr("New file: %1").arg(path));
        return true;
    }
    const FileBytes file = ReadFileBytes(path);
    if (!file.ok) {
        QMessageBox::warning(this, kTitle, tr("Cannot open %1:\n%2").arg(path, file.error));
        return false;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (std::optional<ReadResult> read = readInItsEncoding(file, absolute)) {
        showDocument(*read, absolute);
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
        QMessageBox::warning(this, kTitle,
                             tr("Cannot open %1:\n%2 It reads exactly in none of the encodings "
                                "Quillbox knows.")
                                 .arg(path, problem));
        return false;
    }
    const std::optional<QByteArray> chosen =
        askEncoding(problem + QLatin1Char('\n') + tr("Open it in:"), offered, "windows-1251");
    if (!chosen) return false;
    showDocument(DecodeFile(file, *chosen), absolute);
    noteEncoding(path_, file.bytes);
    return true;
}

bool MainWindow::reopenWithEncoding(const QByteArray& encoding) {
    if (path_.isEmpty() || !maybeSave()) return false;
    const FileBytes file = ReadFileBytes(path_);
    const ReadResult read = file.ok ? DecodeFile(file, encoding) : ReadResult{};
    if (!read.ok) {
        QMessageBox::warning(this, kTitle,
                             tr("Cannot reopen %1 in %2:\n%3")
                                 .arg(path_, QString::fromLatin1(encoding),
                                      file.ok ? read.error : file.error));
        return false;
    }
    showDocument(read, path_);
    noteEncoding(path_, file.bytes);
    statusBar()->showMessage(tr("Reopened %1 in %2").arg(path_, QString::fromLatin1(encoding)), 5000);
    return true;
}

bool MainWindow::saveWithEncoding(const QByteArray& encoding) {
    QString path = path_;
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(this, tr("Save As"), QStringLiteral("untitled.html"),
                                            tr("HTML files (*.html *.htm);;All files (*)"));
        if (path.isEmpty()) return false;
    }
    // A UTF-16 file starts with a byte order mark, or nothing would tell its encoding (its bytes
    // may even pass for UTF-8); in an encoding of single bytes the mark has no place.
    QTextDocument* document = editor_->document();
    const bool hasBom = document->characterAt(0) == QChar(0xFEFF);
    const bool addBom = encoding.startsWith("UTF-16") && !hasBom;
    const bool dropBom = !IsUnicode(encoding) && hasBom;
    if (addBom || dropBom) {
        QTextCursor start(document);
        if (dropBom) start.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        start.insertText(addBom ? QString(QChar(0xFEFF)) : QString());
    }
    if (!saveTo(path, encoding)) {
        if (addBom || dropBom) document->undo();
        return false;
    }
    return true;
}

bool MainWindow::mayOverwrite(const QString& path) {
    if (path_.isEmpty() || QFileInfo(path).absoluteFilePath() != path_) return true;
    const QString name = QFileInfo(path_).fileName();
    const DiskChange change = CompareWithDisk(path_, disk_);
    if (change == DiskChange::None) return true;
    // The watcher's own question waits until this one is answered.
    checkingDisk_ = true;
    const bool overwrite =
        change == DiskChange::Deleted
            ? QMessageBox::warning(this, kTitle,
                                   tr("%1 was deleted by another program. Save it again?").arg(name),
                                   QMessageBox::Save | QMessageBox::Cancel,
                                   QMessageBox::Cancel) == QMessageBox::Save
            : Ask(this,
                  tr("%1 was changed by another program since it was read. Overwrite it with "
                     "your version?")
                      .arg(name),
                  tr("&Overwrite"), QMessageBox::Cancel);
    checkingDisk_ = false;
    if (!overwrite) declined_ = StatFile(path_);  // answered already: no second question for it
    if (recheckDisk_) {
        recheckDisk_ = false;
        diskCheck_.start();
    }
    return overwrite;
}

bool MainWindow::saveTo(const QString& path) { return saveTo(path, encoding_); }

bool MainWindow::saveTo(const QString& path, const QByteArray& encoding) {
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
        QMessageBox::warning(this, kTitle,
                             tr("Cannot save %1 in %2: line %3, column %4 has %5, which %2 cannot "
                                "hold.\nThe file was not changed.")
                                 .arg(path, QString::fromLatin1(encoding))
                                 .arg(where.line)
                                 .arg(where.column)
                                 .arg(DescribeCharacter(where.character)));
        return false;
    }
    if (!mayOverwrite(path)) return false;
    QString error;
    DiskState written;
    if (!WriteFileBytes(path, *bytes, error, &written)) {
        QMessageBox::warning(this, kTitle, tr("Cannot save %1:\n%2").arg(path, error));
        return false;
    }
    encoding_ = encoding;
    setCurrentFile(QFileInfo(path).absoluteFilePath(), written);
    rememberRecent(path_);
    noteEncoding(path_, *bytes);
    statusBar()->showMessage(tr("Saved %1").arg(path_), 5000);
    return true;
}

void MainWindow::newFile() {
    if (!maybeSave()) return;
    editor_->setPlainText(QString());
    ending_ = LineEnding::Lf;
    encoding_ = "UTF-8";
    setCurrentFile(QString(), DiskState{});
}

void MainWindow::openDialog() {
    if (!maybeSave()) return;
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open"), QFileInfo(path_).absolutePath(),
        tr("HTML files (*.html *.htm);;All files (*)"));
    if (!path.isEmpty()) openFile(path, false);
}

bool MainWindow::save() { return path_.isEmpty() ? saveAs() : saveTo(path_); }

bool MainWindow::saveAs() {
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save As"), path_.isEmpty() ? QStringLiteral("untitled.html") : path_,
        tr("HTML files (*.html *.htm);;All files (*)"));
    return !path.isEmpty() && saveTo(path);
}

bool MainWindow::maybeSave() {
    if (!editor_->document()->isModified()) return true;
    const QString name = path_.isEmpty() ? tr("Untitled") : QFileInfo(path_).fileName();
    const auto answer = QMessageBox::warning(
        this, kTitle, tr("Save changes to %1?").arg(name),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save) return save();
    return answer == QMessageBox::Discard;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A plug-in's window runs its own loop inside the call; the window stays until it returns.
    if (pluginMenu_->running() || !maybeSave()) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::rememberRecent(const QString& path) {
    QSettings settings;
    QStringList files = settings.value(kRecentKey).toStringList();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kMaxRecentFiles) files.removeLast();
    settings.setValue(kRecentKey, files);
    // The encodings are remembered for the files of the list only.
    QVariantMap encodings = settings.value(kEncodingsKey).toMap();
    for (auto it = encodings.begin(); it != encodings.end();) {
        it = files.contains(it.key()) ? std::next(it) : encodings.erase(it);
    }
    settings.setValue(kEncodingsKey, encodings);
    refreshRecentMenu();
}

void MainWindow::refreshRecentMenu() {
    recentMenu_->clear();
    const QStringList files = QSettings().value(kRecentKey).toStringList();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(MenuText(path)), this,
                               [this, path] { openFile(path); });
    }
    recentMenu_->addSeparator();
    QAction* clear = recentMenu_->addAction(tr("Clear List"), this, [this] {
        QSettings settings;
        settings.remove(kRecentKey);
        settings.remove(kEncodingsKey);
        refreshRecentMenu();
    });
    clear->setEnabled(!files.isEmpty());
}

void MainWindow::updateCursorPosition() {
    const QTextCursor cursor = editor_->textCursor();
    position_->setText(tr("Ln %1, Col %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
}

void MainWindow::showFindBar(bool replace) {
    const QString selected = SelectionText(editor_->textCursor());
    if (!selected.isEmpty() && !selected.contains(u'\n')) findText_->setText(selected);
    for (QAction* part : replaceParts_) part->setVisible(replace);
    findBar_->show();
    findText_->setFocus();
    findText_->selectAll();
}

bool MainWindow::matchCase() const {
    return findBar_->findChild<QCheckBox*>("findMatchCase")->isChecked();
}

void MainWindow::replaceOne() {
    const QString text = findText_->text();
    if (text.isEmpty()) return;
    // The match the last search selected is replaced; then on to the next one.
    QTextCursor cursor = editor_->textCursor();
    const Qt::CaseSensitivity sensitivity = matchCase() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (cursor.hasSelection() && SelectionText(cursor).compare(text, sensitivity) == 0) {
        cursor.insertText(replaceText_->text());
        editor_->setTextCursor(cursor);
    }
    find(false);
}

void MainWindow::replaceAll() {
    const QString text = findText_->text();
    if (text.isEmpty()) return;
    QTextDocument::FindFlags flags;
    if (matchCase()) flags |= QTextDocument::FindCaseSensitively;
    QTextDocument* document = editor_->document();
    const QString replacement = replaceText_->text();
    int count = 0;
    QTextCursor step(document);  // every replacement is one undo step together
    step.beginEditBlock();
    // Each search goes on after the last replacement, so a replacement is never searched.
    for (QTextCursor at(document);;) {
        QTextCursor found = document->find(text, at, flags);
        if (found.isNull()) break;
        found.insertText(replacement);
        at = found;
        ++count;
    }
    step.endEditBlock();
    statusBar()->showMessage(count == 0 ? tr("Not found: %1").arg(text)
                                        : tr("Replaced %1 of %2").arg(count).arg(text),
                             5000);
}

void MainWindow::find(bool backwards) {
    const QString text = findText_->text();
    if (text.isEmpty()) return;
    QTextDocument::FindFlags flags;
    if (backwards) flags |= QTextDocument::FindBackward;
    if (matchCase()) flags |= QTextDocument::FindCaseSensitively;
    if (editor_->find(text, flags)) return;
    // Wrap around once from the other end.
    QTextCursor cursor = editor_->textCursor();
    cursor.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
    const QTextCursor found = editor_->document()->find(text, cursor, flags);
    if (found.isNull()) {
        statusBar()->showMessage(tr("Not found: %1").arg(text), 5000);
        return;
    }
    editor_->setTextCursor(found);
    statusBar()->showMessage(tr("Search wrapped around"), 3000);
}

}  // namespace qbx::host
