#include "host/code_editor.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

#include <utility>

namespace qbx::host {

QString SelectionText(const QTextCursor& cursor) {
    QString text = cursor.selectedText();
    // Qt separates paragraphs with U+2029 here; one character replaces one, so offsets into the
    // selection stay the same.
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

LineLayout::LineLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document), blocks_(document->blockCount()) {}

bool LineLayout::holdsEdit(const QTextBlock& block, int from, int added) const {
    // Nothing of the edit reaches the block's end (its paragraph separator), and the document
    // has as many blocks as the layout last heard of.
    const int end = block.position() + block.length() - 1;
    return document()->blockCount() == blocks_ && from >= block.position() && from + added <= end &&
           block.layout()->lineCount() > 0;
}

bool LineLayout::colourEdited(const QTextBlock& block, const Formats& formats, int from, int removed,
                              int added) {
    if (!holdsEdit(block, from, added)) return false;
    heightBefore_ = blockBoundingRect(block).height();
    // The formats' report of the block (its position and length) merges with the edit's into
    // one change from the block's start, as long as the block, and all of it added.
    expectedBlock_ = block.blockNumber();
    expected_ = {block.position(), removed + block.length() - added, block.length()};
    expectedEdit_ = true;
    block.layout()->setFormats(formats);
    return true;
}

void LineLayout::colour(const QTextBlock& block, const Formats& formats) {
    heightBefore_ = block.layout()->lineCount() > 0 ? blockBoundingRect(block).height() : -1;
    expectedBlock_ = block.blockNumber();
    expected_ = {block.position(), block.length(), block.length()};
    expectedEdit_ = false;
    block.layout()->setFormats(formats);
    document()->markContentsDirty(block.position(), 1);  // hands the formats' report over now
}

void LineLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    const int block = std::exchange(expectedBlock_, -1);
    if (block >= 0 && expected_ == Change{from, charsRemoved, charsAdded} &&
        document()->blockCount() == blocks_) {
        layOutAgain(document()->findBlockByNumber(block), heightBefore_, expectedEdit_);
        return;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    blocks_ = document()->blockCount();
}

void LineLayout::layOutAgain(const QTextBlock& block, qreal heightBefore, bool paint) {
    // The formats took the block's lines: asking for its bounds lays it out (and keeps the
    // document's width and line count up to date).
    const qreal height = blockBoundingRect(block).height();
    if (heightBefore >= 0 && height != heightBefore) {
        requestUpdate();
    } else if (paint) {
        emit updateBlock(block);
    }
}

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent), lineNumbers_(new LineNumberArea(this)) {
    // A document of the editor's own, laid out by LineLayout; the one it came with goes.
    auto* document = new QTextDocument(this);
    auto* layout = new LineLayout(document);
    layout->setPaintDevice(viewport());
    document->setDocumentLayout(layout);
    QPlainTextEdit::setDocument(document);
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
    // With 1234 blocks, count goes 1234, 123, 12, 1 and digits ends at 4; below 1000 blocks the
    // minimum of three keeps the width steady.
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

LineLayout* CodeEditor::lineLayout() const { return static_cast<LineLayout*>(document()->documentLayout()); }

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
            // Set for each number, bold or not, because the painter keeps the font of the previous
            // one.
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
