// What the find bar looks for: plain text or a regular expression, with or without case, whole
// words only or anywhere. One matcher serves finding, counting, highlighting and replacing, so
// that the count in the bar is the number of places Next goes to.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QTextCursor>

#include <functional>

class QTextBlock;
class QTextDocument;

namespace qbx::host {

struct SearchOptions {
    bool matchCase = false;
    bool wholeWords = false;  // no letter or digit just before or after the match
    bool regex = false;
};

class TextSearch {
public:
    TextSearch(const QString& pattern, SearchOptions options);

    // False for an empty pattern or a regular expression that does not compile (error()).
    bool valid() const { return valid_; }
    const QString& error() const { return error_; }

    // The first match in `text` starting at or after `from` (UTF-16 units); its start and
    // length, or start -1. Matches of no length are passed over. Matches lie within one line.
    struct Match {
        int start = -1;
        int length = 0;
    };
    Match next(const QString& text, int from) const;

    // The document's match after `position` (or, backwards, the last one ending at or before
    // it), selected; null when there is none that way.
    QTextCursor find(const QTextDocument& document, int position, bool backwards) const;
    // Calls `each` for every match of the lines [first, last] (or every line when `last` is not
    // valid), in order, until it returns false.
    void forEach(const QTextBlock& first, const QTextBlock& last,
                 const std::function<bool(int position, int length)>& each) const;
    // What replaces the match `at` of `line` (as next() found it): `replacement` as it is, or,
    // for a regular expression, with \0 to \9 standing for the match and its groups (\\ for
    // a backslash).
    QString replacementFor(const QString& line, Match at, const QString& replacement) const;

private:
    bool isWholeWord(const QString& text, int start, int length) const;

    QString pattern_;
    SearchOptions options_;
    QRegularExpression expression_;
    bool valid_ = false;
    QString error_;
};

}  // namespace qbx::host
