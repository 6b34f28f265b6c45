#include "host/code_editor.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QtMath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qbx::host {

QString SelectionText(const QTextCursor& cursor) {
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

QString DocumentText(const QTextDocument& document) {
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

namespace {

// The margin widget only forwards its painting to the editor, which knows the blocks.
class LineNumberArea : public QWidget {
public:
    explicit LineNumberArea(CodeEditor* editor) : QWidget(editor), editor_(editor) {}
    QSize sizeHint() const override { return {editor_->lineNumberAreaWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { editor_->paintLineNumbers(event); }

private:
    CodeEditor* editor_;
};

}  // namespace

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent), lineNumbers_(new LineNumberArea(this)) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateMargin(); });
    connect(this, &QPlainTextEdit::updateRequest, this,
            [this](const QRect& rect, int dy) { scrollMargin(rect, dy); });
    // The current line's number is bold: only the old and the new current line's numbers are
    // painted again when the cursor changes lines, not the whole margin at every key.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { markCurrentLine(); });
    updateMargin();
}

int CodeEditor::lineNumberAreaWidth() const {
    int digits = 1;
    for (int count = qMax(1, blockCount()); count >= 10; count /= 10) ++digits;
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(3, digits);
}

QTextBlock CodeEditor::firstShownLine() const { return firstVisibleBlock(); }

QTextBlock CodeEditor::lastShownLine() const {
    QTextBlock last = firstVisibleBlock();
    const qreal bottom = viewport()->height();
    for (QTextBlock block = last; block.isValid(); block = block.next()) {
        if (!block.isVisible()) continue;
        last = block;
        if (blockBoundingGeometry(block).translated(contentOffset()).bottom() >= bottom) break;
    }
    return last;
}

QRect CodeEditor::lineArea(const QTextBlock& block) const {
    const QRectF area = blockBoundingGeometry(block).translated(contentOffset());
    return QRect(0, qFloor(area.top()), viewport()->width(), qCeil(area.bottom()) - qFloor(area.top()));
}

void CodeEditor::markCurrentLine() {
    const QTextBlock now = textCursor().block();
    if (now.blockNumber() == currentLine_) return;
    const QTextBlock before = document()->findBlockByNumber(currentLine_);
    currentLine_ = now.blockNumber();
    for (const QTextBlock& block : {before, now}) {
        if (!block.isValid()) continue;
        const QRectF area = blockBoundingGeometry(block).translated(contentOffset());
        lineNumbers_->update(0, qFloor(area.top()), lineNumbers_->width(), qCeil(area.height()) + 1);
    }
}

void CodeEditor::updateMargin() {
    // Setting the margins lays the editor out again, even to the same width: only when it grows
    // or shrinks, not for every repaint of the whole view.
    const int width = lineNumberAreaWidth();
    if (width == viewportMargins().left()) return;
    setViewportMargins(width, 0, 0, 0);
}

void CodeEditor::scrollMargin(const QRect& rect, int dy) {
    if (dy != 0) {
        lineNumbers_->scroll(0, dy);
    } else {
        lineNumbers_->update(0, rect.y(), lineNumbers_->width(), rect.height());
    }
    if (rect.contains(viewport()->rect())) updateMargin();
}

void CodeEditor::keyPressEvent(QKeyEvent* event) {
    // Qt types the text of Alt+letter. Here that is a menu key that matched no menu (Alt+F under
    // a translated menu bar): it goes on to the window unused rather than into the document.
    // Ctrl+Alt still types, as AltGr reads so on some systems.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QString text = event->text();
    if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) && !text.isEmpty() &&
        text.at(0).isPrint()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    lineNumbers_->setGeometry(QRect(area.left(), area.top(), lineNumberAreaWidth(), area.height()));
}

void CodeEditor::paintLineNumbers(QPaintEvent* event) {
    QPainter painter(lineNumbers_);
    painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int current = textCursor().blockNumber();
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top()) {
            QFont font = painter.font();
            font.setBold(block.blockNumber() == current);
            painter.setFont(font);
            painter.drawText(0, top, lineNumbers_->width() - 4, fontMetrics().height(),
                             Qt::AlignRight, QString::number(block.blockNumber() + 1));
        }
        top += height;
        block = block.next();
    }
}

}  // namespace qbx::host
