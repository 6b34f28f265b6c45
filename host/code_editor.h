// The editor widget: a plain-text editor with line numbers in a margin on its left.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>

class QTextCursor;
class QTextDocument;

namespace qbx::host {

// The selection's plain text with "\n" between paragraphs, as the plug-ins receive it.
QString SelectionText(const QTextCursor& cursor);
// The whole document with "\n" between paragraphs; unlike toPlainText, no-break spaces stay.
QString DocumentText(const QTextDocument& document);

class CodeEditor : public QPlainTextEdit {
public:
    explicit CodeEditor(QWidget* parent = nullptr);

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
