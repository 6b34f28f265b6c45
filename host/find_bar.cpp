/*
 * Runs searches and replacements in the window's current editor, marks the matches on screen and
 * counts those of the whole text. Typing, switches, edits and selection changes go through
 * refreshSoon(), whose timer calls refresh(); that marks the visible lines, then starts a count
 * which countSome() carries on in slices. Searching and replacing ask the callback editor_ for the
 * editor at the moment of use, while marks and counts work on watched_, the editor whose signals
 * are connected. So editorChanged() has to run whenever another editor becomes current, or the two
 * differ. The find and replace rows are separate toolbars, shown and hidden together by hand.
 */
#include "host/find_bar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include "host/code_editor.h"

namespace qbx::host {

namespace {

// `standard`'s keys without Ctrl+G and Ctrl+Shift+G, which some desktops give it: here they
// are Go to Line's.
QList<QKeySequence> KeysWithoutCtrlG(QKeySequence::StandardKey standard) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    keys.removeAll(QKeySequence(QStringLiteral("Ctrl+G")));
    keys.removeAll(QKeySequence(QStringLiteral("Ctrl+Shift+G")));
    return keys;
}

// Room for a dozen characters: where the bar is short of room, the fields give way first, but
// no further than that.
int FieldWidth(const QLineEdit& field) { return field.fontMetrics().averageCharWidth() * 12; }

// The button Qt shows at a row's end when the window is too narrow for all of it.
void NameOverflowButton(QToolBar& row) {
    // Looks the button up by the object name Qt gives it; where no child has that name, nothing is
    // renamed.
    if (auto* more = row.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(FindBar::tr("More"));
    }
}

// The clear button Qt puts into a field has no text of its own.
void NameClearButton(QLineEdit& field) {
    // Finds the button among the field's children, so it has to run after
    // setClearButtonEnabled(true), which creates it.
    for (QToolButton* button : field.findChildren<QToolButton*>()) {
        button->setAccessibleName(FindBar::tr("Clear"));
    }
}

}  // namespace

// Builds both rows and leaves them hidden. The replace row is a child of `parent`, not of this
// bar, so hiding, Escape and the access keys have to be arranged for it separately. The editor
// callback is not called here, and watched_ is set first by editorChanged().
FindBar::FindBar(QWidget* parent, std::function<CodeEditor*()> editor,
                 std::function<void(const QString&, int)> status)
    : QToolBar(tr("Find"), parent), editor_(std::move(editor)), status_(std::move(status)) {
    setObjectName("findBar");
    setMovable(false);
    findText_ = new QLineEdit(this);
    findText_->setObjectName("findText");
    findText_->setPlaceholderText(tr("Find"));
    findText_->setAccessibleName(tr("Find"));
    findText_->setClearButtonEnabled(true);
    findText_->setMinimumWidth(FieldWidth(*findText_));
    NameClearButton(*findText_);
    addWidget(findText_);
    QAction* previous = addAction(tr("Previous"), this, [this] { find(true); });
    previous->setShortcuts(KeysWithoutCtrlG(QKeySequence::FindPrevious));
    previous->setToolTip(tr("Find the previous match"));
    QAction* next = addAction(tr("Next"), this, [this] { find(false); });
    next->setShortcuts(KeysWithoutCtrlG(QKeySequence::FindNext));
    next->setToolTip(tr("Find the next match"));
    // The replace part, a row of its own below (shown by Replace…, Ctrl+H): one row for both
    // would not fit the window's default width in every language.
    replaceBar_ = new QToolBar(tr("Replace"), parent);
    replaceBar_->setObjectName("replaceBar");
    replaceBar_->setMovable(false);
    replaceBar_->toggleViewAction()->setVisible(false);  // shown and hidden with the find row
    replaceText_ = new QLineEdit(replaceBar_);
    replaceText_->setObjectName("replaceText");
    replaceText_->setPlaceholderText(tr("Replace with"));
    replaceText_->setAccessibleName(tr("Replace with"));
    replaceText_->setClearButtonEnabled(true);
    replaceText_->setMinimumWidth(FieldWidth(*replaceText_));
    NameClearButton(*replaceText_);
    replaceBar_->addWidget(replaceText_);
    QAction* replaceOneAction = replaceBar_->addAction(tr("&Replace"), this, [this] { replaceOne(); });
    replaceOneAction->setObjectName("actionReplaceOne");
    QAction* replaceAllAction = replaceBar_->addAction(tr("Replace &All"), this, [this] { replaceAll(); });
    replaceAllAction->setObjectName("actionReplaceAll");
    for (QAction* action : {replaceOneAction, replaceAllAction}) {
        // Alt and the underlined letter while either row has the keyboard.
        action->setShortcut(QKeySequence::mnemonic(action->text()));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        auto* fromFindRow = new QShortcut(action->shortcut(), this);
        fromFindRow->setContext(Qt::WidgetWithChildrenShortcut);
        connect(fromFindRow, &QShortcut::activated, this, [this, action] {
            // The find row's shortcut works whether or not the replace row is shown; without this
            // test, Alt and the letter would change the text while the replacement is out of
            // sight.
            if (replaceBar_->isVisible()) action->trigger();
        });
    }
    connect(replaceText_, &QLineEdit::returnPressed, this, [this] { replaceOne(); });
    // The switches' tooltips say what their short captions mean.
    auto addSwitch = [this](const QString& text, const QString& tip, const char* name) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(name);
        box->setToolTip(tip);
        addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { refreshSoon(); });
        return box;
    };
    matchCase_ = addSwitch(tr("Match case"), tr("Match upper and lower case as typed"),
                           "findMatchCase");
    wholeWords_ = addSwitch(tr("&Whole words"), tr("Match whole words only"), "findWholeWords");
    regex_ = addSwitch(tr("Regular e&xpression"), tr("Find text matching a regular expression"),
                       "findRegex");
    highlightAll_ = addSwitch(tr("&Highlight all"), tr("Highlight every match in the document"),
                              "findHighlightAll");
    // This emits toggled, but refreshSoon() ignores it because the bar is not shown yet.
    highlightAll_->setChecked(true);
    count_ = new QLabel(this);
    count_->setObjectName("findCount");
    count_->setContentsMargins(6, 0, 6, 0);
    addWidget(count_);
    // The replace field lies in another toolbar; these two calls put it between the search text
    // and the switches for the Tab key.
    QWidget::setTabOrder(findText_, replaceText_);
    QWidget::setTabOrder(replaceText_, matchCase_);
    addAction(tr("Close"), this, [this] { close(); });
    NameOverflowButton(*this);
    NameOverflowButton(*replaceBar_);
    connect(findText_, &QLineEdit::returnPressed, this, [this] {
        find(QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    connect(findText_, &QLineEdit::textChanged, this, [this] { refreshSoon(); });
    for (QWidget* row : {static_cast<QWidget*>(this), static_cast<QWidget*>(replaceBar_)}) {
        // One shortcut for each row, since its context ends at the row's own children. Escape
        // pressed in the editor is left to the editor.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), row);
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, [this] { close(); });
    }
    // Typing in the field or the document asks for one count after a short pause, not one
    // for each key.
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(150);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
    countTimer_.setSingleShot(true);
    // With no interval the timer fires once the waiting events are handled, so keys and repaints
    // get their turn between two slices of a count.
    countTimer_.setInterval(0);
    connect(&countTimer_, &QTimer::timeout, this, [this] { countSome(); });
    // Hidden from the window's toolbar menu rather than by close(): the replace row goes too.
    connect(toggleViewAction(), &QAction::triggered, this, [this](bool shown) {
        // Uses triggered, which follows the user's choice in the menu, not the show() and hide()
        // calls made here. Turning the find row on again this way does not bring the replace row
        // back.
        if (!shown) replaceBar_->hide();
    });
    hide();
    replaceBar_->hide();
}

// A selection within one line becomes the search text; with none, or one over several lines, the
// field keeps what it had. show() has to come before editorChanged(), because refreshSoon() does
// nothing for a hidden bar and the first count would be missing.
void FindBar::open(bool replace) {
    const QString selected = SelectionText(editor_()->textCursor());
    if (!selected.isEmpty() && !selected.contains(u'\n')) findText_->setText(selected);
    show();
    replaceBar_->setVisible(replace);
    findText_->setFocus();
    findText_->selectAll();
    editorChanged();
}

// Stops both timers and drops a half-done count, so nothing goes on working for a hidden bar. The
// connections to the editor stay: while hidden, refreshSoon() ignores their signals and
// highlight() does no more than clear marks.
void FindBar::close() {
    hide();
    replaceBar_->hide();
    refreshTimer_.stop();
    countTimer_.stop();
    counting_.reset();
    if (watched_ != nullptr) watched_->setExtraSelections({});
    editor_()->setFocus();
}

// Made anew from the field and the switches at each call, so there is no stored search to keep in
// step with them. Callers test valid() before they use it.
TextSearch FindBar::search() const {
    return TextSearch(findText_->text(), SearchOptions{matchCase_->isChecked(),
                                                      wholeWords_->isChecked(), regex_->isChecked()});
}

// Moves the connections, marks and count from the editor watched so far to the current one. Called
// again for the same editor it just asks for a refresh, so signals are not connected twice.
void FindBar::editorChanged() {
    CodeEditor* editor = editor_();
    if (editor != watched_) {
        counting_.reset();
        countTimer_.stop();
        for (const QMetaObject::Connection& connection : watching_) disconnect(connection);
        watching_.clear();
        if (watched_ != nullptr) watched_->setExtraSelections({});
        watched_ = editor;
        // Scrolling and a changed scroll range call highlight() directly, as marks cover just the
        // visible lines; the count does not depend on them.
        watching_ << connect(editor->document(), &QTextDocument::contentsChanged, this,
                             [this] { refreshSoon(); })
                  << connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this,
                             [this] { highlight(); })
                  << connect(editor->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                             [this] { highlight(); })
                  << connect(editor, &QPlainTextEdit::selectionChanged, this,
                             [this] { refreshSoon(); })
                  << connect(editor, &QObject::destroyed, this, [this] {
                         // When destroyed arrives, the editor part of the object is already gone,
                         // so the pointer is forgotten and nothing is called on it. The null then
                         // stops highlight() and countSome().
                         watched_ = nullptr;
                         watching_.clear();
                     });
    }
    refreshSoon();
}

void FindBar::refreshSoon() {
    // Starting a running timer begins its 150 ms anew: keys 100 ms apart lead to one refresh, 150
    // ms after the last.
    if (isVisible()) refreshTimer_.start();
}

// Replaces a count in progress with one from the first line. A slice still due from countTimer_
// either carries on the new count or finds none and returns.
void FindBar::refresh() {
    highlight();
    const TextSearch search = this->search();
    counting_.reset();
    if (!search.valid()) {
        // An empty field leaves the label blank instead of reporting an error.
        count_->setText(findText_->text().isEmpty() ? QString()
                                                    : tr("Invalid regular expression: %1").arg(search.error()));
        return;
    }
    const QTextCursor selection = editor_()->textCursor();
    // The selection is noted at the start, so that later slices compare matches with the same
    // range.
    counting_ = Counting{search, 0, 0, 0, selection.selectionStart(), selection.selectionEnd()};
    countSome();
}

void FindBar::countSome() {
    if (!counting_ || watched_ == nullptr) return;
    Counting& counting = *counting_;
    // A few milliseconds at a time, so that a long page is counted without holding up the keys.
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = watched_->document()->findBlockByNumber(counting.nextLine);
    for (int lines = 0; block.isValid(); block = block.next(), ++lines) {
        if (lines % 64 == 63 && clock.elapsed() >= 8) {
            counting.nextLine = block.blockNumber();
            if (count_->text() != tr("Counting…")) count_->setText(tr("Counting…"));
            countTimer_.start();
            return;
        }
        const QString text = block.text();
        // Goes on behind the match just found, so matches do not overlap: "aa" in "aaaa" counts 2,
        // not 3.
        for (TextSearch::Match match = counting.search.next(text, 0); match.start >= 0;
             match = counting.search.next(text, match.start + match.length)) {
            ++counting.total;
            const int position = block.position() + match.start;
            // Matches are placed within their line, the selection within the document. In a line
            // starting at 100, a match at 5 of length 3 is the current one when the selection is
            // exactly 105 to 108.
            if (position == counting.selectionStart && position + match.length == counting.selectionEnd) {
                counting.current = counting.total;
            }
        }
    }
    // Copied out first, because `counting` refers into counting_ and is gone after the reset.
    const int total = counting.total, current = counting.current;
    counting_.reset();
    if (total == 0) {
        count_->setText(tr("No matches"));
    } else if (current > 0) {
        count_->setText(tr("%1 of %2").arg(current).arg(total));
    } else {
        count_->setText(total == 1 ? tr("1 match") : tr("%1 matches").arg(total));
    }
}

void FindBar::highlight() {
    if (watched_ == nullptr) return;
    const TextSearch search = this->search();
    if (!isVisible() || !highlightAll_->isChecked() || !search.valid()) {
        // Also the way marks disappear when the switch is turned off or the search text becomes
        // invalid.
        if (!watched_->extraSelections().isEmpty()) watched_->setExtraSelections({});
        return;
    }
    // Only the lines on screen: a large page has far more matches than anyone sees.
    const QTextBlock first = watched_->firstShownLine();
    const QTextBlock last = watched_->lastShownLine();
    QTextCharFormat mark;
    mark.setBackground(QColor(255, 225, 80));
    mark.setForeground(QColor(Qt::black));
    QList<QTextEdit::ExtraSelection> marks;
    search.forEach(first, last, [&](int position, int length) {
        QTextCursor cursor(watched_->document());
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        marks << QTextEdit::ExtraSelection{cursor, mark};
        return true;
    });
    // Replaces the editor's whole list of extra selections, so marks of lines scrolled away go,
    // and so would selections set there by other code.
    watched_->setExtraSelections(marks);
}

void FindBar::find(bool backwards) {
    const TextSearch search = this->search();
    if (!search.valid()) {
        if (!findText_->text().isEmpty()) {
            status_(tr("Invalid regular expression: %1").arg(search.error()), 5000);
        }
        return;
    }
    CodeEditor* editor = editor_();
    const QTextCursor cursor = editor->textCursor();
    // Starts beyond the selected match: with 10 to 13 selected, forwards from 13 and backwards
    // from 10. Otherwise the same match would be found again.
    QTextCursor found = search.find(*editor->document(),
                                    backwards ? cursor.selectionStart() : cursor.selectionEnd(), backwards);
    bool wrapped = false;
    if (found.isNull()) {  // round once from the other end
        // characterCount() includes the closing paragraph separator, so one less is the last
        // position in the text. A sole match that is already selected is found again here and
        // reported as wrapped.
        found = search.find(*editor->document(), backwards ? editor->document()->characterCount() - 1 : 0,
                            backwards);
        wrapped = true;
    }
    if (found.isNull()) {
        status_(tr("Not found: %1").arg(findText_->text()), 5000);
        return;
    }
    editor->setTextCursor(found);
    if (wrapped) status_(tr("Search wrapped around"), 3000);
    refresh();  // at once: the count says which match this is
}

// Replaces the selection if it is a match, then selects the next one. When the selection is no
// match, the first call just finds one and the second replaces it.
void FindBar::replaceOne() {
    const TextSearch search = this->search();
    if (!search.valid()) return;
    // The match the last search selected is replaced; then on to the next one.
    CodeEditor* editor = editor_();
    QTextCursor cursor = editor->textCursor();
    if (cursor.hasSelection()) {
        const QTextBlock block = editor->document()->findBlock(cursor.selectionStart());
        const QString line = block.text();
        const int start = cursor.selectionStart() - block.position();
        // Searches the whole line from the selection's start, not the selected text alone, so that
        // the characters around it still count, as for whole words. Start and length must both
        // agree; a selection reaching into another line cannot.
        const TextSearch::Match match = search.next(line, start);
        if (match.start == start && match.length == cursor.selectionEnd() - cursor.selectionStart()) {
            // The insertion leaves the cursor behind the new text, and find() continues from
            // there, so replacing "a" with "aa" does not stop at its own result.
            cursor.insertText(search.replacementFor(line, match, replaceText_->text()));
            editor->setTextCursor(cursor);
        }
    }
    find(false);
}

// Works through the whole document from its start, whatever the cursor or selection, and does not
// wrap.
void FindBar::replaceAll() {
    const TextSearch search = this->search();
    if (!search.valid()) return;
    QTextDocument* document = editor_()->document();
    int count = 0;
    QTextCursor step(document);  // every replacement is one undo step together
    // Must be matched by endEditBlock(), so the loop is left by break; a return inside it would
    // keep the edit block open.
    step.beginEditBlock();
    // Each search goes on after the last replacement, so a replacement is never searched.
    for (int at = 0;;) {
        QTextCursor found = search.find(*document, at, false);
        if (found.isNull()) break;
        const QTextBlock block = found.block();
        const QString line = block.text();
        const TextSearch::Match match{found.selectionStart() - block.position(),
                                      found.selectionEnd() - found.selectionStart()};
        found.insertText(search.replacementFor(line, match, replaceText_->text()));
        // Positions shift with each replacement, so the next start is taken from the cursor.
        // Replacing "a" with "aa" in "a a": the first ends at 2, the second match is now at 3 and
        // ends at 5.
        at = found.position();
        ++count;
    }
    step.endEditBlock();
    // The count is filled in before the search text, so a "%1" typed by the user is not taken for
    // a place to fill.
    status_(count == 0 ? tr("Not found: %1").arg(findText_->text())
                       : tr("Replaced %1 of %2").arg(count).arg(findText_->text()),
            5000);
}

}  // namespace qbx::host
