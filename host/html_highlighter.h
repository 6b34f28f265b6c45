// Colours HTML in the editor: tags and their names, attribute names and values, character
// references, comments (also across lines) and doctype declarations. Only the lines being shown
// are coloured, just before they are painted, and a line typed in, with its edit (so that it is
// laid out once, see LineLayout); a line's colours last until its text or the state it starts
// in (inside a comment or a tag) changes. Loading a document therefore costs nothing per line:
// the states of the lines above the shown ones are worked out when first needed.
#pragma once

#include <QList>
#include <QObject>
#include <QTextCharFormat>
#include <QTextLayout>

#include <vector>

class QRegion;
class QTextBlock;
class QTextDocument;

namespace qbx::host {

class CodeEditor;

class HtmlHighlighter : public QObject {
public:
    // Colours `editor`'s document as it is shown; owned by the editor.
    explicit HtmlHighlighter(CodeEditor* editor);

    enum BlockState { kText = 0, kInComment = 1, kInTag = 2 };

    // The colours of one line of text that starts in `state`, and the state it ends in.
    BlockState Colour(const QString& text, BlockState state,
                      QList<QTextLayout::FormatRange>* formats) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Colours the block an edit (contentsChange) lies in, with the edit.
    void colourEdit(const QTextBlock& block, int from, int removed, int added);
    // Colours the shown lines that are not coloured for their current text and start state,
    // just before `painting` is painted.
    void colourShown(const QRegion& painting);
    // Gives `block` its `formats` and has it shown with them.
    void recolour(const QTextBlock& block, const QList<QTextLayout::FormatRange>& formats,
                  const QRegion& painting);
    // The state the block numbered `number` starts in.
    BlockState startState(const QTextBlock& block);

    CodeEditor* editor_;
    QTextDocument* document_;
    // The end state of each block from the first, as far as worked out; cut back by an edit.
    std::vector<signed char> endStates_;
    QTextCharFormat tag_, attribute_, value_, entity_, comment_, declaration_;
};

}  // namespace qbx::host
