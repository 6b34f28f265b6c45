/*
 * Finds matches line by line in a QTextDocument. next() is the one place that decides what a match
 * is; forEach() and find() walk the blocks, call it on the text of each and add the block's
 * position to turn a place in the line into one in the document. replacementFor() matches again at
 * a place already found to get at the groups. The object does not change after its constructor.
 */
#include "host/text_search.h"

#include <QTextBlock>
#include <QTextDocument>

namespace qbx::host {

TextSearch::TextSearch(const QString& pattern, SearchOptions options)
    : pattern_(pattern), options_(options) {
    // An empty pattern leaves valid_ false with no error text, which tells it from a regular
    // expression that does not compile.
    if (pattern.isEmpty()) return;
    if (!options.regex) {
        valid_ = true;
        return;
    }
    QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
    if (!options.matchCase) flags |= QRegularExpression::CaseInsensitiveOption;
    expression_ = QRegularExpression(pattern, flags);
    valid_ = expression_.isValid();
    if (!valid_) error_ = expression_.errorString();
}

// Looks at the neighbours of the match, not at the match itself. An underscore is neither letter
// nor number, so "cat" counts as a whole word in "cat_1".
bool TextSearch::isWholeWord(const QString& text, int start, int length) const {
    const int end = start + length;
    return (start == 0 || !text.at(start - 1).isLetterOrNumber()) &&
           (end == text.size() || !text.at(end).isLetterOrNumber());
}

TextSearch::Match TextSearch::next(const QString& text, int from) const {
    if (!valid_) return {};
    const Qt::CaseSensitivity sensitivity = options_.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // For "cat" as a whole word in "concat cat", the hit at 3 has "n" before it, the search
    // resumes at 4 and the hit at 7 is returned.
    for (int at = from; at <= text.size();) {
        Match match;
        if (options_.regex) {
            const QRegularExpressionMatch found = expression_.match(text, at);
            if (!found.hasMatch()) return {};
            match = {static_cast<int>(found.capturedStart()), static_cast<int>(found.capturedLength())};
        } else {
            const qsizetype index = text.indexOf(pattern_, at, sensitivity);
            if (index < 0) return {};
            match = {static_cast<int>(index), static_cast<int>(pattern_.size())};
        }
        if (match.length > 0 && (!options_.wholeWords || isWholeWord(text, match.start, match.length))) {
            return match;
        }
        at = match.start + 1;  // a part of a word, or nothing matched: on from the next place
    }
    return {};
}

void TextSearch::forEach(const QTextBlock& first, const QTextBlock& last,
                         const std::function<bool(int, int)>& each) const {
    if (!valid_) return;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const QString text = block.text();
        // Going on from the end of a match keeps matches apart: "aa" is found in "aaaa" at 0 and
        // 2, not at 1. The loop moves on because next() returns no empty match.
        for (Match match = next(text, 0); match.start >= 0; match = next(text, match.start + match.length)) {
            if (!each(block.position() + match.start, match.length)) return;
        }
        // Tested after the line is done, so `last` itself is included.
        if (last.isValid() && block == last) return;
    }
}

QTextCursor TextSearch::find(const QTextDocument& document, int position, bool backwards) const {
    if (!valid_) return {};
    QTextBlock block = document.findBlock(position);
    while (block.isValid()) {
        const QString text = block.text();
        const int offset = position - block.position();  // may lie outside this line
        Match chosen;
        if (!backwards) {
            chosen = next(text, qMax(0, offset));
        } else {
            // The same matches as forward, one after another, never overlapping.
            for (Match match = next(text, 0); match.start >= 0 && match.start + match.length <= offset;
                 match = next(text, match.start + match.length)) {
                chosen = match;
            }
        }
        if (chosen.start >= 0) {
            QTextCursor cursor(block);
            cursor.setPosition(block.position() + chosen.start);
            cursor.setPosition(block.position() + chosen.start + chosen.length, QTextCursor::KeepAnchor);
            return cursor;
        }
        block = backwards ? block.previous() : block.next();
        // Later lines are searched whole. Backwards, the position is set behind the line's
        // separator, so every match in it ends early enough; forwards, it is the line's start.
        position = backwards ? (block.isValid() ? block.position() + block.length() : 0)
                             : (block.isValid() ? block.position() : 0);
    }
    return {};
}

QString TextSearch::replacementFor(const QString& line, Match at, const QString& replacement) const {
    if (!options_.regex) return replacement;
    // `line` must still be the text the match was found in, or the groups are those of another
    // match.
    const QRegularExpressionMatch match = expression_.match(line, at.start);
    QString result;
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        if (replacement[i] == u'\\' && i + 1 < replacement.size()) {
            const QChar next = replacement[i + 1];
            if (next.isDigit()) {
                // One digit is read: "\12" is group 1 followed by "2". A group that took no part
                // adds nothing. For (\w+)=(\d+) on "a=1", "\2=\1" gives "1=a".
                result += match.captured(next.digitValue());
                ++i;
                continue;
            }
            if (next == u'\\') {
                result += u'\\';
                ++i;
                continue;
            }
        }
        // A backslash before another character, or at the very end, is kept as it stands.
        result += replacement[i];
    }
    return result;
}

}  // namespace qbx::host
