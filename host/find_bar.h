// The window's find bar: find (Return, F3) and back (Shift+Return, Shift+F3) with wrapping,
// replace one or all (one undo step), the switches Match case, Whole words, Regular expression
// and Highlight all, and the number of matches; the replace part is a row of its own below
// (replaceBar). It works on the editor of the current tab.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <optional>

#include "host/text_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qbx::host {

class CodeEditor;

class FindBar : public QToolBar {
    Q_DECLARE_TR_FUNCTIONS(qbx::host::FindBar)

public:
    // `editor` gives the current editor; `status` shows a message in the status bar for a
    // number of ms.
    FindBar(QWidget* parent, std::function<CodeEditor*()> editor,
            std::function<void(const QString&, int)> status);

    // Shows the bar, with its replace part when `replace`, the selection (one line of it)
    // as the text to find.
    void open(bool replace);
    void find(bool backwards);
    void replaceOne();
    // Replaces every match as one undo step.
    void replaceAll();
    // The current tab changed: the count and the marks follow its editor.
    void editorChanged();
    // The replace row, for the window to place below the bar; shown and hidden with it.
    QToolBar* replaceBar() const { return replaceBar_; }

private:
    TextSearch search() const;
    // The count in the bar and the highlights on screen, a moment after the text to find,
    // a switch or the document changed.
    void refreshSoon();
    void refresh();
    // Counts on from where the last part of the count stopped.
    void countSome();
    // The matches on the lines shown, marked (Highlight all), or no marks.
    void highlight();
    void close();

    std::function<CodeEditor*()> editor_;
    std::function<void(const QString&, int)> status_;
    QLineEdit* findText_;
    QToolBar* replaceBar_;
    QLineEdit* replaceText_;
    QCheckBox* matchCase_;
    QCheckBox* wholeWords_;
    QCheckBox* regex_;
    QCheckBox* highlightAll_;
    QLabel* count_;
    QTimer refreshTimer_;
    // A count under way: the matches up to the line `nextLine`, and which of them is selected.
    struct Counting {
        TextSearch search;
        int nextLine = 0;
        int total = 0, current = 0;
        int selectionStart = 0, selectionEnd = 0;
    };
    std::optional<Counting> counting_;
    QTimer countTimer_;
    CodeEditor* watched_ = nullptr;  // the editor whose changes and scrolling refresh the bar
    QList<QMetaObject::Connection> watching_;
};

}  // namespace qbx::host
