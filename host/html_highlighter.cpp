#include "host/html_highlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QRegion>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include "host/code_editor.h"

namespace qbx::host {

namespace {

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':' || c == u'.';
}

// A block's user state records what its colours were made for: its revision and start state.
int ColouredFor(const QTextBlock& block, HtmlHighlighter::BlockState start) {
    return ((block.revision() & 0x1FFFFFFF) << 2) | start;
}

// Collects the colours of one line.
class Line {
public:
    Line(const QString& text, QList<QTextLayout::FormatRange>* formats)
        : text(text), size(text.size()), formats_(formats) {}
    void set(qsizetype start, qsizetype length, const QTextCharFormat& format) {
        if (formats_ == nullptr || length <= 0) return;
        formats_->append({static_cast<int>(start), static_cast<int>(length), format});
    }
    const QString& text;
    const qsizetype size;

private:
    QList<QTextLayout::FormatRange>* formats_;
};

}  // namespace

HtmlHighlighter::HtmlHighlighter(CodeEditor* editor)
    : QObject(editor), editor_(editor), document_(editor->document()) {
    tag_.setForeground(QColor(0x80, 0x00, 0x80));
    tag_.setFontWeight(QFont::Bold);
    attribute_.setForeground(QColor(0xA0, 0x50, 0x00));
    value_.setForeground(QColor(0x00, 0x60, 0xC0));
    entity_.setForeground(QColor(0x00, 0x80, 0x00));
    comment_.setForeground(QColor(0x80, 0x80, 0x80));
    comment_.setFontItalic(true);
    declaration_.setForeground(QColor(0x50, 0x50, 0x90));
    connect(document_, &QTextDocument::contentsChange, this, [this](int position, int, int) {
        const auto changed = static_cast<std::size_t>(document_->findBlock(position).blockNumber());
        if (changed < endStates_.size()) endStates_.resize(changed);
    });
    editor_->viewport()->installEventFilter(this);
}

bool HtmlHighlighter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == editor_->viewport()) {
        colourShown(static_cast<QPaintEvent*>(event)->region());
    }
    return false;
}

HtmlHighlighter::BlockState HtmlHighlighter::startState(const QTextBlock& block) {
    const auto number = static_cast<std::size_t>(block.blockNumber());
    if (number == 0) return kText;
    if (number > endStates_.size()) {
        // Worked out once from the last known line on; later lines reuse it.
        QTextBlock at = endStates_.empty() ? document_->firstBlock()
                                           : document_->findBlockByNumber(static_cast<int>(endStates_.size()));
        BlockState state = endStates_.empty() ? kText : BlockState(endStates_.back());
        while (at.isValid() && static_cast<std::size_t>(at.blockNumber()) < number) {
            state = Colour(at.text(), state, nullptr);
            endStates_.push_back(static_cast<signed char>(state));
            at = at.next();
        }
    }
    return BlockState(endStates_[number - 1]);
}

void HtmlHighlighter::colourShown(const QRegion& painting) {
    const QRect shown = editor_->viewport()->rect();
    QTextBlock block = editor_->cursorForPosition(shown.topLeft()).block();
    const int last = editor_->cursorForPosition(shown.bottomLeft()).block().blockNumber();
    for (; block.isValid() && block.blockNumber() <= last; block = block.next()) {
        const BlockState start = startState(block);
        if (block.userState() == ColouredFor(block, start)) continue;
        QList<QTextLayout::FormatRange> formats;
        const BlockState end = Colour(block.text(), start, &formats);
        const auto number = static_cast<std::size_t>(block.blockNumber());
        if (number == endStates_.size()) endStates_.push_back(static_cast<signed char>(end));
        block.setUserState(ColouredFor(block, start));
        recolour(block, formats, painting);
    }
}

void HtmlHighlighter::recolour(const QTextBlock& block, const QList<QTextLayout::FormatRange>& formats,
                               const QRegion& painting) {
    QTextLayout* layout = block.layout();
    // A line without markup keeps no colours: its edits leave nothing to do here.
    if (formats.isEmpty() && layout->formats().isEmpty()) return;
    QAbstractTextDocumentLayout* lines = document_->documentLayout();
    const bool laidOut = layout->lineCount() > 0;
    const qreal height = laidOut ? lines->blockBoundingRect(block).height() : 0;
    layout->setFormats(formats);
    {
        // New formats mark the whole block changed, and the editor's layout takes such a mark
        // (its length counted as removed and as added again) for a change reaching into the
        // next block: it would have the whole view painted again, at every key. Handed over
        // at once and unheard, the mark only drops this block's lines and the next one's; they
        // are laid out again when next asked for, this one here, now.
        const QSignalBlocker quiet(lines);
        document_->markContentsDirty(block.position(), 1);
    }
    const QRectF bounds = lines->blockBoundingRect(block);
    if (laidOut && bounds.height() != height) {
        // The lines below moved (a font of other metrics): all of them are painted again.
        if (auto* plain = qobject_cast<QPlainTextDocumentLayout*>(lines)) plain->requestUpdate();
        return;
    }
    // This paint shows the line in its colours already, unless it lies outside what is painted.
    const QRect shown = editor_->lineArea(block);
    if (!(QRegion(shown) - painting).isEmpty()) editor_->viewport()->update(shown);
}

HtmlHighlighter::BlockState HtmlHighlighter::Colour(const QString& text, BlockState state,
                                                    QList<QTextLayout::FormatRange>* formats) const {
    Line line(text, formats);
    const qsizetype size = line.size;
    // One tag's inside from `i` (just after "<name"), up to and including its ">"; the position
    // after it, or -1 when the tag runs on past the line.
    auto tagInside = [&](qsizetype i) -> qsizetype {
        while (i < size) {
            const QChar c = text[i];
            if (c == u'>') {
                line.set(i, 1, tag_);
                return i + 1;
            }
            if (c == u'"' || c == u'\'') {
                qsizetype end = text.indexOf(c, i + 1);
                if (end < 0) end = size - 1;
                line.set(i, end - i + 1, value_);
                i = end + 1;
            } else if (IsNameChar(c)) {
                qsizetype end = i;
                while (end < size && IsNameChar(text[end])) ++end;
                line.set(i, end - i, attribute_);
                i = end;
            } else {
                if (c == u'/' || c == u'=') line.set(i, 1, tag_);
                ++i;
            }
        }
        return -1;
    };

    qsizetype i = 0;
    if (state == kInComment) {
        const qsizetype end = text.indexOf(QStringLiteral("-->"));
        if (end < 0) {
            line.set(0, size, comment_);
            return kInComment;
        }
        line.set(0, end + 3, comment_);
        i = end + 3;
    } else if (state == kInTag) {
        i = tagInside(0);
        if (i < 0) return kInTag;
    }
    while (i < size) {
        const QChar c = text[i];
        if (c == u'&') {
            qsizetype end = i + 1;
            while (end < size && (text[end].isLetterOrNumber() || text[end] == u'#')) ++end;
            if (end < size && text[end] == u';' && end > i + 1) {
                line.set(i, end - i + 1, entity_);
                i = end + 1;
                continue;
            }
            ++i;
        } else if (c == u'<') {
            if (QStringView(text).mid(i, 4) == QStringLiteral("<!--")) {
                const qsizetype end = text.indexOf(QStringLiteral("-->"), i + 4);
                if (end < 0) {
                    line.set(i, size - i, comment_);
                    return kInComment;
                }
                line.set(i, end + 3 - i, comment_);
                i = end + 3;
            } else if (i + 1 < size && (text[i + 1] == u'!' || text[i + 1] == u'?')) {
                qsizetype end = text.indexOf(u'>', i);
                if (end < 0) end = size - 1;
                line.set(i, end - i + 1, declaration_);
                i = end + 1;
            } else if (i + 1 < size && (text[i + 1].isLetter() || text[i + 1] == u'/')) {
                qsizetype end = i + 1;
                if (text[end] == u'/') ++end;
                while (end < size && IsNameChar(text[end])) ++end;
                line.set(i, end - i, tag_);
                i = tagInside(end);
                if (i < 0) return kInTag;
            } else {
                ++i;
            }
        } else {
            ++i;
        }
    }
    return kText;
}

}  // namespace qbx::host
