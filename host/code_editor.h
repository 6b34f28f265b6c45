// The editor widget: a plain-text editor with line numbers in a margin on its left.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextLayout>

class QTextCursor;
class QTextDocument;

namespace qbx::host {

// The selection's plain text with "\n" between paragraphs, as the plug-ins receive it.
QString SelectionText(const QTextCursor& cursor);
// The whole document with "\n" between paragraphs; unlike toPlainText, no-break spaces stay.
QString DocumentText(const QTextDocument& document);

// The editor's document layout, which also lays out a line given new colours (additional
// formats of its QTextLayout) alone. QTextLayout::setFormats reports its whole block changed,
// counted as removed and as added again, and QPlainTextDocumentLayout takes that for a change
// that reaches into the next block: it lays that one out again too and has the whole view
// painted again, at every key typed into a coloured line.
class LineLayout : public QPlainTextDocumentLayout {
public:
    using Formats = QList<QTextLayout::FormatRange>;
    explicit LineLayout(QTextDocument* document);

    // While the document reports an edit (contentsChange: `from`, `removed`, `added`): whether
    // the edit lies within `block`, already laid out: no paragraph separator came or went.
    bool holdsEdit(const QTextBlock& block, int from, int added) const;
    // Then gives `block` its `formats`, laid out with the edit, once. False, and nothing done,
    // unless the block holds the edit.
    bool colourEdited(const QTextBlock& block, const Formats& formats, int from, int removed, int added);
    // Outside an edit: gives `block` its `formats` and lays it out again. Nothing is asked to
    // be painted, unless the block's height changed and the lines below moved (then all).
    void colour(const QTextBlock& block, const Formats& formats);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct Change {
        int from, removed, added;
        bool operator==(const Change&) const = default;
    };
    // Lays `block` out again after new colours; asks for the block, or when its height
    // changed everything, to be painted if `paint`.
    void layOutAgain(const QTextBlock& block, qreal heightBefore, bool paint);

    int blocks_ = 0;             // the block count the layout last heard of
    int expectedBlock_ = -1;     // the block whose colours are being set
    Change expected_{};          // the change its colours (and its edit) will report
    bool expectedEdit_ = false;  // whether that change holds an edit
    qreal heightBefore_ = 0;
};

class CodeEditor : public QPlainTextEdit {
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    // The editor keeps the document it made, laid out by LineLayout.
    void setDocument(QTextDocument* document) = delete;
    LineLayout* lineLayout() const;

    int lineNumberAreaWidth() const;
    // The first and the last line on screen.
    QTextBlock firstShownLine() const;
    QTextBlock lastShownLine() const;
    // Where `block` is shown in the view (viewport coordinates, the view's whole width).
    QRect lineArea(const QTextBlock& block) const;
    void paintLineNumbers(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateMargin();
    void scrollMargin(const QRect& rect, int dy);
    void markCurrentLine();

    QWidget* lineNumbers_;
    int currentLine_ = 0;  // the line whose number is painted bold
};

}  // namespace qbx::host
