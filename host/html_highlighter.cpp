#include "host/html_highlighter.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QRegion>
#include <QTextBlock>
#include <QTextDocument>

#include <optional>

#include "host/code_editor.h"

namespace qbx::host {

namespace {

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':' || c == u'.';
}

// A block's user state records what its colours were made for (its revision and the state it
// starts in) and the state it ends in.
int ColouredState(const QTextBlock& block, HtmlHighlighter::BlockState start, HtmlHighlighter::BlockState end) {
    return ((block.revision() & 0x7FFFFFF) << 4) | (end << 2) | start;
}

// The state `block` ends in, if it is coloured for its text and `start`.
std::optional<HtmlHighlighter::BlockState> ColouredEnd(const QTextBlock& block, HtmlHighlighter::BlockState start) {
    constexpr int kEndBits = 0xC;
    const int state = block.userState();  // -1 until coloured
    if (state < 0 || (state & ~kEndBits) != (ColouredState(block, start, HtmlHighlighter::kText) & ~kEndBits)) {
        return std::nullopt;
    }
    return HtmlHighlighter::BlockState((state & kEndBits) >> 2);
}

// Collects the colours of one line.
class Line {
public:
    Line(const QString& text, QList<QTextLayout::FormatRange>* formats)
        : text(text), size(text.size()), formats_(formats) {}
    void set(qsizetype start, qsizetype length, const QTextCharFormat& format) {
        // startState passes no list, as it needs the end state alone.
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
    connect(document_, &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        const QTextBlock block = document_->findBlock(position);
        const auto changed = static_cast<std::size_t>(block.blockNumber());
        if (changed < endStates_.size()) endStates_.resize(changed);
        colourEdit(block, position, removed, added);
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
    // Entry k is the state after block k, so block n needs n entries: with 120 known, block 300
    // scans blocks 120 to 299.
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

void HtmlHighlighter::colourEdit(const QTextBlock& block, int from, int removed, int added) {
    // A line typed in is coloured with its edit, before it is laid out, so that it is laid out
    // once. Only where the state it starts in is known, that is where lines have been shown.
    const auto number = static_cast<std::size_t>(block.blockNumber());
    LineLayout* layout = editor_->lineLayout();
    if (number > endStates_.size() || !layout->holdsEdit(block, from, added)) return;
    const BlockState start = startState(block);
    QList<QTextLayout::FormatRange> formats;
    const BlockState end = Colour(block.text(), start, &formats);
    // A line without markup keeps no colours and is laid out as it is.
    if (!(formats.isEmpty() && block.layout()->formats().isEmpty())) {
        layout->colourEdited(block, formats, from, removed, added);
    }
    QTextBlock(block).setUserState(ColouredState(block, start, end));
    if (number == endStates_.size()) endStates_.push_back(static_cast<signed char>(end));
}

void HtmlHighlighter::colourShown(const QRegion& painting) {
    const QRect shown = editor_->viewport()->rect();
    QTextBlock block = editor_->cursorForPosition(shown.topLeft()).block();
    const int last = editor_->cursorForPosition(shown.bottomLeft()).block().blockNumber();
    for (; block.isValid() && block.blockNumber() <= last; block = block.next()) {
        const BlockState start = startState(block);
        const auto number = static_cast<std::size_t>(block.blockNumber());
        if (const std::optional<BlockState> end = ColouredEnd(block, start)) {
            // Its end state carries on to the next line without reading it again.
            if (number == endStates_.size()) endStates_.push_back(static_cast<signed char>(*end));
            continue;
        }
        QList<QTextLayout::FormatRange> formats;
        const BlockState end = Colour(block.text(), start, &formats);
        if (number == endStates_.size()) endStates_.push_back(static_cast<signed char>(end));
        block.setUserState(ColouredState(block, start, end));
        recolour(block, formats, painting);
    }
}

void HtmlHighlighter::recolour(const QTextBlock& block, const QList<QTextLayout::FormatRange>& formats,
                               const QRegion& painting) {
    // A line without markup keeps no colours: nothing to lay out again.
    if (formats.isEmpty() && block.layout()->formats().isEmpty()) return;
    editor_->lineLayout()->colour(block, formats);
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
                // An unclosed quote colours the rest of the line; i then becomes size and the tag
                // counts as running on.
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
            // "&amp;" stops at the ";" at offset 4 and colours five characters; "&;" has no name
            // and stays plain.
            if (end < size && text[end] == u';' && end > i + 1) {
                line.set(i, end - i + 1, entity_);
                i = end + 1;
                continue;
            }
            ++i;
        } else if (c == u'<') {
            // Tested before the "!" below, which would end a comment at its first ">". The search
            // for the end starts past "<!--", so its own dashes do not count.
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
                // For "</p>" the part coloured here is "</p", three characters; tagInside colours
                // the ">".
                if (text[end] == u'/') ++end;
                while (end < size && IsNameChar(text[end])) ++end;
                line.set(i, end - i, tag_);
                i = tagInside(end);
                if (i < 0) return kInTag;
            } else {
                // A "<" with no letter, "/", "!" or "?" after it, as in "a < b", stays plain text.
                ++i;
            }
        } else {
            ++i;
        }
    }
    // Reached only with no comment or tag left open on the line; those return earlier.
    return kText;
}

}  // namespace qbx::host
