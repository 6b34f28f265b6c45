// Colours HTML in the editor: tags and their names, attribute names and values, character
// references, comments (also across lines) and doctype declarations.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace qbx::host {

class HtmlHighlighter : public QSyntaxHighlighter {
public:
    explicit HtmlHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    enum BlockState { kText = 0, kInComment = 1, kInTag = 2 };

    // Colours one tag's inside from `start` (just after "<name"), up to and including its ">";
    // returns the position after it, or -1 when the tag runs on past the line.
    qsizetype HighlightTagInside(const QString& text, qsizetype start);

    QTextCharFormat tag_, attribute_, value_, entity_, comment_, declaration_;
};

}  // namespace qbx::host
