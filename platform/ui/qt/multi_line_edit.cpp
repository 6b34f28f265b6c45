#include "platform/ui/qt/multi_line_edit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextCursor>
#include <QTextDocument>

namespace qbx::ui {
namespace {

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::Drop:
        case QEvent::FocusIn:
            return true;
        default:
            return false;
    }
}

}  // namespace

MultiLineEdit::MultiLineEdit(std::function<QString()> source, QWidget* parent)
    : QPlainTextEdit(parent), source_(std::move(source)) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAnywhere);
}

void MultiLineEdit::ShowModelTextSoon() {
    stale_ = true;
    if (posted_) return;
    posted_ = true;
    QMetaObject::invokeMethod(this, [this] {
        posted_ = false;
        ShowModelText();
    }, Qt::QueuedConnection);
}

void MultiLineEdit::ShowModelText() {
    if (!stale_ || !source_) return;
    stale_ = false;
    const QString text = source_();
    if (toPlainText() == text) return;
    // Replacing the document's text through a cursor lays it out once; setPlainText lays a long
    // block out twice. As with setPlainText, the change is no undo step and the cursor goes to
    // the start.
    showing_ = true;
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    all.insertText(text);
    doc->setUndoRedoEnabled(true);
    setTextCursor(QTextCursor(doc));
    showing_ = false;
}

bool MultiLineEdit::event(QEvent* e) {
    if (IsInput(e->type())) ShowModelText();
    const bool handled = QPlainTextEdit::event(e);
    if (e->type() == QEvent::Paint) PaintFrame();
    return handled;
}

// The frame as the one-line boxes have it, with their focus mark while the box has the focus
// (the style's frame of a several-line box shows no focus).
void MultiLineEdit::PaintFrame() {
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = frameWidth();
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_FrameLineEdit, &option, &painter, this);
}

bool MultiLineEdit::viewportEvent(QEvent* e) {
    if (IsInput(e->type())) ShowModelText();
    return QPlainTextEdit::viewportEvent(e);
}

}  // namespace qbx::ui
