#include "host/html_highlighter.h"

namespace qbx::host {

namespace {

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':' || c == u'.';
}

}  // namespace

HtmlHighlighter::HtmlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    tag_.setForeground(QColor(0x80, 0x00, 0x80));
    tag_.setFontWeight(QFont::Bold);
    attribute_.setForeground(QColor(0xA0, 0x50, 0x00));
    value_.setForeground(QColor(0x00, 0x60, 0xC0));
    entity_.setForeground(QColor(0x00, 0x80, 0x00));
    comment_.setForeground(QColor(0x80, 0x80, 0x80));
    comment_.setFontItalic(true);
    declaration_.setForeground(QColor(0x50, 0x50, 0x90));
}

qsizetype HtmlHighlighter::HighlightTagInside(const QString& text, qsizetype i) {
    const qsizetype size = text.size();
    while (i < size) {
        const QChar c = text[i];
        if (c == u'>') {
            setFormat(i, 1, tag_);
            return i + 1;
        }
        if (c == u'"' || c == u'\'') {
            qsizetype end = text.indexOf(c, i + 1);
            if (end < 0) end = size - 1;
            setFormat(i, end - i + 1, value_);
            i = end + 1;
        } else if (IsNameChar(c)) {
            qsizetype end = i;
            while (end < size && IsNameChar(text[end])) ++end;
            setFormat(i, end - i, attribute_);
            i = end;
        } else {
            if (c == u'/' || c == u'=') setFormat(i, 1, tag_);
            ++i;
        }
    }
    return -1;
}

void HtmlHighlighter::highlightBlock(const QString& text) {
    qsizetype i = 0;
    const qsizetype size = text.size();
    const int previous = previousBlockState();
    if (previous == kInComment) {
        const qsizetype end = text.indexOf(QStringLiteral("-->"));
        if (end < 0) {
            setFormat(0, size, comment_);
            setCurrentBlockState(kInComment);
            return;
        }
        setFormat(0, end + 3, comment_);
        i = end + 3;
    } else if (previous == kInTag) {
        i = HighlightTagInside(text, 0);
        if (i < 0) {
            setCurrentBlockState(kInTag);
            return;
        }
    }
    setCurrentBlockState(kText);
    while (i < size) {
        const QChar c = text[i];
        if (c == u'&') {
            qsizetype end = i + 1;
            while (end < size && (text[end].isLetterOrNumber() || text[end] == u'#')) ++end;
            if (end < size && text[end] == u';' && end > i + 1) {
                setFormat(i, end - i + 1, entity_);
                i = end + 1;
                continue;
            }
            ++i;
        } else if (c == u'<') {
            if (text.mid(i, 4) == QStringLiteral("<!--")) {
                const qsizetype end = text.indexOf(QStringLiteral("-->"), i + 4);
                if (end < 0) {
                    setFormat(i, size - i, comment_);
                    setCurrentBlockState(kInComment);
                    return;
                }
                setFormat(i, end + 3 - i, comment_);
                i = end + 3;
            } else if (i + 1 < size && (text[i + 1] == u'!' || text[i + 1] == u'?')) {
                qsizetype end = text.indexOf(u'>', i);
                if (end < 0) end = size - 1;
                setFormat(i, end - i + 1, declaration_);
                i = end + 1;
            } else if (i + 1 < size && (text[i + 1].isLetter() || text[i + 1] == u'/')) {
                qsizetype end = i + 1;
                if (text[end] == u'/') ++end;
                while (end < size && IsNameChar(text[end])) ++end;
                setFormat(i, end - i, tag_);
                i = HighlightTagInside(text, end);
                if (i < 0) {
                    setCurrentBlockState(kInTag);
                    return;
                }
            } else {
                ++i;
            }
        } else {
            ++i;
        }
    }
}

}  // namespace qbx::host
