#include "host/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>

#include "host/code_editor.h"
#include "host/html_highlighter.h"
#include "host/plugin_menu.h"

namespace qbx::host {

namespace {

constexpr int kMaxRecentFiles = 8;
const QString kRecentKey = QStringLiteral("recentFiles");
const QString kTitle = QStringLiteral("Quillbox");

}  // namespace

MainWindow::MainWindow() : editor_(new CodeEditor(this)) {
    setCentralWidget(editor_);
    new HtmlHighlighter(editor_->document());
    position_ = new QLabel(this);
    statusBar()->addPermanentWidget(position_);
    connect(editor_, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { updateCursorPosition(); });
    // Select All moves the cursor to the end without reporting a position change.
    connect(editor_, &QPlainTextEdit::selectionChanged, this, [this] { updateCursorPosition(); });
    connect(editor_->document(), &QTextDocument::modificationChanged, this,
            &QWidget::setWindowModified);
    buildMenus();
    editor_->setFocus();
    setCurrentFile(QString());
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
    file->addAction(tr("&Quit"), QKeySequence(QStringLiteral("Ctrl+Q")), this, [this] { close(); })
        ->setObjectName("actionQuit");
    refreshRecentMenu();

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    QAction* undo = edit->addAction(tr("&Undo"), QKeySequence::Undo, editor_, &QPlainTextEdit::undo);
    QAction* redo = edit->addAction(tr("&Redo"), QKeySequence::Redo, editor_, &QPlainTextEdit::redo);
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
                    [this] { showFindBar(); })
        ->setObjectName("actionFind");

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
    auto* matchCase = new QCheckBox(tr("Match case"), findBar_);
    matchCase->setObjectName("findMatchCase");
    findBar_->addWidget(matchCase);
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

void MainWindow::setCurrentFile(const QString& path) {
    path_ = path;
    const QString name = path.isEmpty() ? tr("Untitled") : QFileInfo(path).fileName();
    setWindowTitle(name + QStringLiteral("[*] — ") + kTitle);
    editor_->document()->setModified(false);
    setWindowModified(false);
}

bool MainWindow::openFile(const QString& path, bool ask) {
    if (ask && !maybeSave()) return false;
    if (!QFileInfo::exists(path)) {
        editor_->setPlainText(QString());
        ending_ = LineEnding::Lf;
        setCurrentFile(QFileInfo(path).absoluteFilePath());
        statusBar()->showMessage(tr("New file: %1").arg(path));
        return true;
    }
    const ReadResult read = ReadTextFile(path);
    if (!read.ok) {
        QMessageBox::warning(this, kTitle, tr("Cannot open %1:\n%2").arg(path, read.error));
        return false;
    }
    editor_->setPlainText(read.text);
    ending_ = read.ending;
    setCurrentFile(QFileInfo(path).absoluteFilePath());
    rememberRecent(path_);
    if (read.mixedEndings) {
        statusBar()->showMessage(tr("The file mixes line endings; saving writes %1 throughout")
                                     .arg(ending_ == LineEnding::CrLf ? "CR LF" : "LF"));
    }
    return true;
}

bool MainWindow::saveTo(const QString& path) {
    QString error;
    if (!WriteTextFile(path, DocumentText(*editor_->document()), ending_, error)) {
        QMessageBox::warning(this, kTitle, tr("Cannot save %1:\n%2").arg(path, error));
        return false;
    }
    setCurrentFile(QFileInfo(path).absoluteFilePath());
    rememberRecent(path_);
    statusBar()->showMessage(tr("Saved %1").arg(path_), 5000);
    return true;
}

void MainWindow::newFile() {
    if (!maybeSave()) return;
    editor_->setPlainText(QString());
    ending_ = LineEnding::Lf;
    setCurrentFile(QString());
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
        QSettings().remove(kRecentKey);
        refreshRecentMenu();
    });
    clear->setEnabled(!files.isEmpty());
}

void MainWindow::updateCursorPosition() {
    const QTextCursor cursor = editor_->textCursor();
    position_->setText(tr("Ln %1, Col %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
}

void MainWindow::showFindBar() {
    const QString selected = SelectionText(editor_->textCursor());
    if (!selected.isEmpty() && !selected.contains(u'\n')) findText_->setText(selected);
    findBar_->show();
    findText_->setFocus();
    findText_->selectAll();
}

void MainWindow::find(bool backwards) {
    const QString text = findText_->text();
    if (text.isEmpty()) return;
    QTextDocument::FindFlags flags;
    if (backwards) flags |= QTextDocument::FindBackward;
    if (findBar_->findChild<QCheckBox*>("findMatchCase")->isChecked()) {
        flags |= QTextDocument::FindCaseSensitively;
    }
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
