/*
 * Builds the editor's top-level window and sends its commands to whichever document is in the
 * current tab. Each tab page is a document's editor, and Document::of leads from the page back to
 * the document, so the tab widget itself is the list of open documents. Switching tabs, or a
 * change reported by the current document, runs currentChanged, which refreshes the title, labels,
 * actions and find bar together. Outside the constructor, the destructor and a moment within
 * closeDocument, this code keeps at least one tab open, and the command handlers use current()
 * unchecked because of it. Closing, whether from the menu or the window frame, passes through
 * closeEvent.
 */
#include "host/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>

#include "host/code_editor.h"
#include "host/find_bar.h"
#include "host/plugin_menu.h"
#include "host/recent_files.h"
#include "host/recovery.h"

namespace qbx::host {

namespace {

const QString kTitle = QStringLiteral("Quillbox");

// A screen reader names the editor, and the scroll bars that move it, after its document.
void NameForReaders(QPlainTextEdit& editor, const QString& name) {
    // documentChanged calls this for changes of other kinds too, so an unchanged name stops here.
    if (editor.accessibleName() == name) return;
    editor.setAccessibleName(name);
    editor.verticalScrollBar()->setAccessibleName(name);
    editor.horizontalScrollBar()->setAccessibleName(name);
}

}  // namespace

MainWindow::MainWindow() : tabs_(new QTabWidget(this)) {
    tabs_->setObjectName("tabs");
    tabs_->setDocumentMode(true);
    tabs_->setMovable(true);
    tabs_->setTabsClosable(true);
    // One document needs no tab bar.
    tabs_->setTabBarAutoHide(true);
    // A container: the focus goes to its tab bar or its editors, never to itself (the policy
    // passes on to the tab bar, its focus proxy, which keeps its own).
    const Qt::FocusPolicy tabBarFocus = tabs_->tabBar()->focusPolicy();
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->tabBar()->setFocusPolicy(tabBarFocus);
    tabs_->setAccessibleName(tr("Documents"));
    setCentralWidget(tabs_);
    // Permanent widgets sit at the right end of the status bar, where the messages of showStatus
    // do not cover them.
    encodingLabel_ = new QLabel(this);
    encodingLabel_->setObjectName("encodingLabel");
    statusBar()->addPermanentWidget(encodingLabel_);
    position_ = new QLabel(this);
    // A fixed size, room for long pages: a label of fixed size changes its text without laying
    // out the window again, at every key.
    position_->setText(tr("Ln %1, Col %2").arg(9999999).arg(99999));
    position_->setFixedSize(position_->sizeHint());
    statusBar()->addPermanentWidget(position_);
    // No document exists yet, so the find bar gets a function that looks up the current editor
    // instead of an editor. The same function stays right when tabs are switched or closed.
    findBar_ = new FindBar(this, [this] { return editor(); },
                           [this](const QString& text, int timeout) { showStatus(text, timeout); });
    // The bottom area stacks its rows upwards: the replace row first puts it below the find row.
    addToolBar(Qt::BottomToolBarArea, findBar_->replaceBar());
    addToolBarBreak(Qt::BottomToolBarArea);
    addToolBar(Qt::BottomToolBarArea, findBar_);
    buildMenus();
    // Connected after buildMenus and before the first addDocument: adding the first tab already
    // emits this signal, and currentChanged uses the labels, the find bar and the actions made
    // above.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { currentChanged(); });
    // The recovery copies keep the tabs' order (a closed tab leaves the others' order as it was).
    connect(tabs_->tabBar(), &QTabBar::tabMoved, this, [this] {
        // Moving a tab from index 0 to 2 also shifts those at 1 and 2, so each document is told,
        // not just the one dragged.
        for (Document* document : documents()) document->placeChanged();
    });
    connect(tabs_, &QTabWidget::tabCloseRequested, this,
            [this](int index) { closeDocument(Document::of(tabs_->widget(index))); });
    addDocument();
    // Comes last because minimumSizeHint counts the bars and widgets added above.
    fitToScreen();
}

void MainWindow::fitToScreen() {
    // What the window would like, within the screen's free area (panels left out), with room
    // for a window manager's frame: at a scale factor of 2 a small screen is small indeed.
    const QRect area = screen()->availableGeometry();
    // Nine tenths of the free area: 1920 by 1040 leaves 1728 by 936, and 960 by 520 leaves 864 by
    // 468.
    const QSize room(area.width() * 9 / 10, area.height() * 9 / 10);
    // Starts from 900 by 640, shrinks to the room, then grows to the layout's minimum, itself
    // capped by the room so that the result never exceeds it. With a room of 864 by 468 the window
    // takes just that; with 1728 by 936 it keeps 900 by 640, unless the minimum is larger.
    const QSize size = QSize(900, 640).boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room));
    resize(size);
    // The area's own left and top are added because it need not start at 0, for example beside a
    // panel or on a second screen.
    move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

// Works on text blocks, which the editor counts from 0 while the user sees lines from 1. The
// editor is fetched once, so the range offered and the jump concern the same document.
void MainWindow::goToLine() {
    CodeEditor* editor = this->editor();
    QInputDialog dialog(this);
    dialog.setObjectName("goToLineDialog");
    dialog.setWindowTitle(tr("Go to Line"));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setLabelText(tr("Line (1 to %1):").arg(editor->blockCount()));
    // Even an empty document has one block, so the range is never empty.
    dialog.setIntRange(1, editor->blockCount());
    dialog.setIntValue(editor->textCursor().blockNumber() + 1);
    GiveInputAccessKeys(dialog);
    if (dialog.exec() != QDialog::Accepted) return;
    const QTextBlock block = editor->document()->findBlockByNumber(dialog.intValue() - 1);
    if (!block.isValid()) return;
    // A cursor made from a block stands at its first character and has no selection, so an earlier
    // selection is dropped.
    editor->setTextCursor(QTextCursor(block));
    editor->centerCursor();
    editor->setFocus();
}

// Deleting a page takes its tab out of the widget, so the count falls with each pass and index 0
// is the next page. The last deletion leaves no current document, which currentChanged allows for.
MainWindow::~MainWindow() {
    // The documents go before the window's other parts, which their editors' signals reach.
    while (tabs_->count() > 0) delete tabs_->widget(0);
}

// There is no current widget once the last tab is gone. currentChanged checks for that; code that
// may run at such a moment must do the same.
Document* MainWindow::current() const { return Document::of(tabs_->currentWidget()); }

// Builds a new list at each call, so adding or moving tabs during a walk does not disturb the
// loop. The pointers in it do not outlive a closed tab.
QList<Document*> MainWindow::documents() const {
    QList<Document*> all;
    for (int i = 0; i < tabs_->count(); ++i) all << Document::of(tabs_->widget(i));
    return all;
}

Document* MainWindow::addDocument() {
    auto* document = new Document(*this);
    CodeEditor* editor = document->editor();
    // Each editor keeps its own connections while in the background, so the handlers compare it
    // with the current one. Without the test, a change in a hidden tab would overwrite the
    // position or the Undo and Redo state of the visible one.
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this, [this, editor] {
        if (editor == this->editor()) updateCursorPosition();
    });
    // Select All moves the cursor to the end without reporting a position change.
    connect(editor, &QPlainTextEdit::selectionChanged, this, [this, editor] {
        if (editor == this->editor()) updateCursorPosition();
    });
    // These signals tell only of changes, and those of background tabs are dropped here.
    // currentChanged therefore reads the state afresh when a tab comes forward.
    connect(editor, &QPlainTextEdit::undoAvailable, this, [this, editor](bool available) {
        if (editor == this->editor()) undoAction_->setEnabled(available);
    });
    connect(editor, &QPlainTextEdit::redoAvailable, this, [this, editor](bool available) {
        if (editor == this->editor()) redoAction_->setEnabled(available);
    });
    const int index = tabs_->addTab(editor, MenuText(document->displayName()));
    tabs_->setCurrentIndex(index);
    // Has to follow addTab, since documentChanged returns at once for an editor without a tab. It
    // adds the tooltip and the accessible name, which addTab does not set.
    documentChanged(*document);
    editor->setFocus();
    return document;
}

// Refuses while a plug-in runs before it asks about unsaved changes, so nobody answers a question
// about a close that cannot happen. A cancelled question leaves the tab as it was.
bool MainWindow::closeDocument(Document* document) {
    // A plug-in's call works on its tab's text until it returns.
    if (document == nullptr || pluginMenu_->running() || !document->maybeSave()) return false;
    // Counted before the delete, which takes the tab away.
    const bool last = tabs_->count() == 1;
    // The document goes with its editor, so the pointer must not be used from here on. If this was
    // the last tab, no document is current until addDocument has run.
    delete document->editor();
    if (last) addDocument();
    current()->editor()->setFocus();
    return true;
}

void MainWindow::showStatus(const QString& text, int timeout) { statusBar()->showMessage(text, timeout); }

void MainWindow::documentChanged(Document& document) {
    const int index = tabs_->indexOf(document.editor());
    // An editor has no index before addDocument has put it in a tab.
    if (index < 0) return;
    // A modified notes.html reads "notes.html*"; this runs again after a save to take the star
    // off.
    tabs_->setTabText(index, MenuText(document.displayName()) +
                                 (document.isModified() ? QStringLiteral("*") : QString()));
    tabs_->setTabToolTip(index, document.path());
    NameForReaders(*document.editor(), document.displayName());
    // A background document changes only its own tab; the title, labels and actions belong to the
    // current one.
    if (&document == current()) currentChanged();
}

void MainWindow::bringForward(Document& document) {
    const int index = tabs_->indexOf(document.editor());
    if (index >= 0) tabs_->setCurrentIndex(index);
}

void MainWindow::recentChanged() { refreshRecentMenu(); }

// The index counts from 0 and is -1 for an editor without a tab. It changes when tabs are moved or
// an earlier one closes, so it does not identify a document for long.
int MainWindow::placeOf(const Document& document) const { return tabs_->indexOf(document.editor()); }

// Reads everything from the document instead of tracking differences, so it may be called
// repeatedly. Both a tab switch and documentChanged lead here, and adding a document runs it more
// than once.
void MainWindow::currentChanged() {
    Document* document = current();
    if (document == nullptr) return;  // the last tab is on its way out
    encodingLabel_->setText(QString::fromLatin1(document->encoding()));
    // An untitled document has an empty path, hence no file to read again.
    reopenAction_->setEnabled(!document->path().isEmpty());
    undoAction_->setEnabled(document->editor()->document()->isUndoAvailable());
    redoAction_->setEnabled(document->editor()->document()->isRedoAvailable());
    updateTitle();
    updateCursorPosition();
    // The find bar's lookup function may return another editor from now on, and this call is how
    // it learns of that.
    findBar_->editorChanged();
}

void MainWindow::updateTitle() {
    // Qt replaces the [*] with a star while the window is marked modified and removes it
    // otherwise: "notes.html* — Quillbox" or "notes.html — Quillbox". The placeholder must be in
    // the title before setWindowModified is called.
    setWindowTitle(current()->displayName() + QStringLiteral("[*] — ") + kTitle);
    setWindowModified(current()->isModified());
}

// Compares the paths as text, so the caller must pass an absolute one; openFiles converts its
// paths first. An empty path matches nothing, otherwise a recovered untitled document would land
// in any other untitled tab.
Document* MainWindow::documentFor(const QString& path) const {
    for (Document* document : documents()) {
        if (!path.isEmpty() && document->path() == path) return document;
    }
    return nullptr;
}

bool MainWindow::openFiles(const QStringList& paths) {
    bool all = true;
    for (const QString& path : paths) {
        if (Document* open = documentFor(QFileInfo(path).absoluteFilePath())) {
            bringForward(*open);
            continue;
        }
        if (current()->isPristine()) {
            // open stands on the left of && on purpose: the other way round, one refused file
            // would keep this one from being opened at all.
            all = current()->open(path) && all;
            continue;
        }
        Document* document = addDocument();
        // A refused file gives up the tab just made for it. The tab that was current before still
        // exists, so the window is not left without one.
        if (!document->open(path)) {
            all = false;
            delete document->editor();
        }
    }
    current()->editor()->setFocus();
    return all;
}

// Replaces the current document and, unlike openFiles, does not look for a tab that shows the path
// already. With ask false, the question about unsaved changes is skipped here.
bool MainWindow::openFile(const QString& path, bool ask) {
    if (ask && !current()->maybeSave()) return false;
    return current()->open(path);
}

bool MainWindow::saveTo(const QString& path) { return current()->saveTo(path); }

bool MainWindow::reopenWithEncoding(const QByteArray& encoding) {
    return current()->reopenWithEncoding(encoding);
}

bool MainWindow::saveWithEncoding(const QByteArray& encoding) {
    return current()->saveWithEncoding(encoding);
}

// The handlers look up the current document or editor when triggered, so nothing is rebuilt on a
// tab switch. Only actions whose state changes later are kept in members, and those must be set
// before currentChanged first runs.
void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New"), QKeySequence::New, this, [this] { addDocument(); })
        ->setObjectName("actionNew");
    file->addAction(tr("&Open…"), QKeySequence::Open, this, [this] { openDialog(); })
        ->setObjectName("actionOpen");
    recentMenu_ = file->addMenu(tr("Open &Recent"));
    file->addAction(tr("&Save"), QKeySequence::Save, this, [this] { current()->save(); })
        ->setObjectName("actionSave");
    file->addAction(tr("Save &As…"), QKeySequence(QStringLiteral("Ctrl+Shift+S")), this,
                    [this] { current()->saveAs(); })
        ->setObjectName("actionSaveAs");
    file->addSeparator();
    reopenAction_ = file->addAction(tr("Reopen with &Encoding…"), this,
                                    [this] { current()->chooseReopenEncoding(); });
    reopenAction_->setObjectName("actionReopenWithEncoding");
    file->addAction(tr("Save &with Encoding…"), this, [this] { current()->chooseSaveEncoding(); })
        ->setObjectName("actionSaveWithEncoding");
    file->addSeparator();
    QAction* closeTab = file->addAction(tr("&Close"), this, [this] { closeDocument(current()); });
    closeTab->setObjectName("actionClose");
    // A standard key turned into one QKeySequence holds just the platform's first binding;
    // keyBindings gives the whole list, so each of them closes the tab.
    closeTab->setShortcuts(QKeySequence::keyBindings(QKeySequence::Close));
    // Goes through close and so through closeEvent, which asks about unsaved changes.
    file->addAction(tr("&Quit"), QKeySequence(QStringLiteral("Ctrl+Q")), this, [this] { close(); })
        ->setObjectName("actionQuit");
    refreshRecentMenu();

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    undoAction_ = edit->addAction(tr("&Undo"), QKeySequence::Undo, this, [this] { editor()->undo(); });
    undoAction_->setObjectName("actionUndo");
    redoAction_ = edit->addAction(tr("&Redo"), this, [this] { editor()->redo(); });
    // Ctrl+Y as well, whatever the platform's own keys are.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& key : {QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                    QKeySequence(QStringLiteral("Ctrl+Y"))}) {
        // Adds only what the platform lacks: if it lists Ctrl+Shift+Z alone, the result is
        // Ctrl+Shift+Z and Ctrl+Y, with no key twice.
        if (!redoKeys.contains(key)) redoKeys << key;
    }
    redoAction_->setShortcuts(redoKeys);
    redoAction_->setObjectName("actionRedo");
    undoAction_->setEnabled(false);
    redoAction_->setEnabled(false);
    edit->addSeparator();
    edit->addAction(tr("Cu&t"), QKeySequence::Cut, this, [this] { editor()->cut(); });
    edit->addAction(tr("&Copy"), QKeySequence::Copy, this, [this] { editor()->copy(); });
    edit->addAction(tr("&Paste"), QKeySequence::Paste, this, [this] { editor()->paste(); });
    edit->addSeparator();
    edit->addAction(tr("Select &All"), QKeySequence(QStringLiteral("Ctrl+A")), this,
                    [this] { editor()->selectAll(); });
    edit->addAction(tr("&Find…"), QKeySequence(QStringLiteral("Ctrl+F")), this,
                    [this] { findBar_->open(false); })
        ->setObjectName("actionFind");
    edit->addAction(tr("R&eplace…"), QKeySequence(QStringLiteral("Ctrl+H")), this,
                    [this] { findBar_->open(true); })
        ->setObjectName("actionReplace");
    edit->addAction(tr("Go to &Line…"), QKeySequence(QStringLiteral("Ctrl+G")), this,
                    [this] { goToLine(); })
        ->setObjectName("actionGoToLine");

    QMenu* plugins = menuBar()->addMenu(tr("&Plugins"));
    plugins->setObjectName("menuPlugins");
    pluginMenu_ = std::make_unique<PluginMenu>(this, plugins, [this] { return editor(); });

    // Ctrl+Tab and Ctrl+Shift+Tab (and Ctrl+Page Down / Up) go round the tabs.
    auto* nextTab = new QAction(tr("Next Tab"), this);
    nextTab->setObjectName("actionNextTab");
    nextTab->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Tab")),
                           QKeySequence(QStringLiteral("Ctrl+PgDown"))});
    connect(nextTab, &QAction::triggered, this, [this] {
        // Wraps at the end: with three tabs, index 2 leads to (2 + 1) % 3 = 0. At least one tab is
        // open, so the divisor is not zero.
        tabs_->setCurrentIndex((tabs_->currentIndex() + 1) % tabs_->count());
        editor()->setFocus();
    });
    auto* previousTab = new QAction(tr("Previous Tab"), this);
    previousTab->setObjectName("actionPreviousTab");
    // With Shift held, the Tab key may arrive as Backtab, so both spellings are listed.
    previousTab->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+Tab")),
                               QKeySequence(QStringLiteral("Ctrl+Shift+Backtab")),
                               QKeySequence(QStringLiteral("Ctrl+PgUp"))});
    connect(previousTab, &QAction::triggered, this, [this] {
        // The count is added first because % keeps the sign in C++: from index 0 of three tabs
        // this gives (0 + 3 - 1) % 3 = 2, where 0 - 1 would give -1, which is no tab.
        tabs_->setCurrentIndex((tabs_->currentIndex() + tabs_->count() - 1) % tabs_->count());
        editor()->setFocus();
    });
    // These two are in no menu; belonging to the window is what makes their shortcuts work.
    addActions({nextTab, previousTab});
}

void MainWindow::setPlugins(PluginSet plugins) { pluginMenu_->setPlugins(std::move(plugins)); }

LONG MainWindow::handleForPlugins() { return pluginMenu_->handle(); }

void MainWindow::runPlugin(std::size_t index) { pluginMenu_->run(index); }

void MainWindow::openDialog() {
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, tr("Open"), QFileInfo(current()->path()).absolutePath(),
        tr("HTML files (*.html *.htm);;All files (*)"));
    // A cancelled dialog returns an empty list, and the tabs stay as they are.
    if (!paths.isEmpty()) openFiles(paths);
}

// With nothing unsaved it agrees at once, with one unsaved document it leaves the question to that
// document, and from two on it asks a single question for them all.
bool MainWindow::maybeSaveAll() {
    QList<Document*> unsaved;
    for (Document* document : documents()) {
        if (document->isModified()) unsaved << document;
    }
    if (unsaved.isEmpty()) return true;
    if (unsaved.size() == 1) return unsaved.front()->maybeSave();
    QStringList names;
    for (Document* document : unsaved) names << QStringLiteral("  ") + document->displayName();
    // The names are filled in last, so a "%1" inside a file name is not taken for a place to fill.
    QMessageBox box(QMessageBox::Warning, kTitle,
                    tr("%1 documents have unsaved changes:\n%2\nSave them before closing?")
                        .arg(unsaved.size())
                        .arg(names.join(u'\n')),
                    QMessageBox::SaveAll | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::SaveAll);
    box.setEscapeButton(QMessageBox::Cancel);
    GiveQuestionAccessKeys(box);
    const int answer = box.exec();
    // Discard changes nothing in the documents; they remain marked as modified and the window
    // simply may close.
    if (answer == QMessageBox::Discard) return true;
    // Cancel, which Escape also gives, keeps the window open.
    if (answer != QMessageBox::SaveAll) return false;
    for (Document* document : unsaved) {
        // Brought forward first, so that whatever the save asks appears over the document it
        // concerns. If the second of three saves is cancelled, the first stays saved and the third
        // is not tried.
        bringForward(*document);
        if (!document->save()) return false;  // the window stays, with what is left unsaved
    }
    return true;
}

void MainWindow::offerRecovery() {
    RecoveryStore& store = RecoveryStore::instance();
    QStringList unreadable;
    for (const LeftCopy& left : store.leftCopies(&unreadable)) {
        const RecoveryCopy& copy = left.copy;
        // Each sentence takes its own argument before the parts are joined, so a percent sign in
        // the path cannot upset the date that follows.
        QString text =
            (copy.path.isEmpty()
                 ? tr("Quillbox ended without saving an untitled document.")
                 : tr("Quillbox ended without saving the changes to %1.").arg(copy.path)) +
            QLatin1Char(' ') +
            tr("A recovery copy of its text was kept at %1.")
                .arg(QLocale().toString(copy.written.toLocalTime(), QLocale::ShortFormat));
        switch (CompareFileWithCopy(copy)) {
        case FileSinceCopy::Same:
            break;
        case FileSinceCopy::Changed:
            text += QStringLiteral("\n\n") +
                    tr("The file was changed on disk since: recovering shows the copy's text in "
                       "place of what the file holds now, unsaved.");
            break;
        case FileSinceCopy::Deleted:
            text += QStringLiteral("\n\n") + tr("The file has been deleted since.");
            break;
        case FileSinceCopy::Created:
            text += QStringLiteral("\n\n") +
                    tr("A file of that name has been made since: recovering shows the copy's "
                       "text in place of what it holds, unsaved.");
            break;
        }
        QMessageBox box(QMessageBox::Question, kTitle, text, QMessageBox::NoButton, this);
        box.setObjectName("recoveryQuestion");
        QPushButton* recover = box.addButton(tr("&Recover"), QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(tr("&Discard"), QMessageBox::DestructiveRole);
        QPushButton* later = box.addButton(tr("&Later"), QMessageBox::RejectRole);
        box.setDefaultButton(recover);
        // Closing the box with Escape counts as Later, which matches neither branch below, so the
        // copy is kept.
        box.setEscapeButton(later);
        box.exec();
        if (box.clickedButton() == discard) {
            store.remove(left.file);
        } else if (box.clickedButton() == recover) {
            Document* document = documentFor(copy.path);
            // A tab that shows the file without changes is reused. One with changes is left alone,
            // since restoring there would replace them; the copy then goes to an untouched empty
            // tab or a new one, as it does for an untitled document.
            if (document == nullptr || document->isModified()) {
                document = current()->isPristine() ? current() : addDocument();
            }
            bringForward(*document);
            document->restore(copy);
            // After the document's own copy is written: the text is never in no copy at all.
            store.remove(left.file);
            // A timeout of 0 keeps the message until another takes its place.
            showStatus(tr("Recovered %1: the changes are not saved yet").arg(document->displayName()), 0);
        }
    }
    if (!unreadable.isEmpty()) {
        showStatus(tr("Recovery copies that could not be read: %1").arg(unreadable.join(QStringLiteral("; "))), 0);
    }
}

// The plug-in check comes first, so no question about saving is asked while the close is
// impossible anyway. Accepting only lets the window close; the documents are deleted in the
// destructor.
void MainWindow::closeEvent(QCloseEvent* event) {
    // A plug-in's window runs its own loop inside the call; the window stays until it returns.
    if (pluginMenu_->running() || !maybeSaveAll()) {
        event->ignore();
        return;
    }
    event->accept();
}

// Rebuilds the menu from the stored list each time, so the numbers follow the order of the list.
// buildMenus fills it first, then recentChanged and Clear List do.
void MainWindow::refreshRecentMenu() {
    recentMenu_->clear();
    const QStringList files = RecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        // Copied for the handler below, which runs long after the list is gone.
        const QString path = files[i];
        // The first entry reads "&1" and its path, which makes 1 its access key. The handler
        // passes openFiles a list with its own copy of the path, so the menu may be rebuilt while
        // the file is being opened.
        recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(MenuText(path)), this,
                               [this, path] { openFiles({path}); });
    }
    recentMenu_->addSeparator();
    QAction* clear = recentMenu_->addAction(tr("Clear List"), this, [this] {
        ClearRecent();
        refreshRecentMenu();
    });
    clear->setEnabled(!files.isEmpty());
}

void MainWindow::updateCursorPosition() {
    const QTextCursor cursor = editor()->textCursor();
    // Both numbers count from 0 in the cursor and from 1 on screen, so the start of the text is Ln
    // 1, Col 1. The column counts UTF-16 units: a tab is one, and a character outside the basic
    // plane is two. The wording matches the sample that fixed the label's size in the constructor,
    // and a longer one might be cut off.
    position_->setText(tr("Ln %1, Col %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
}

}  // namespace qbx::host
