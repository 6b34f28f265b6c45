/*
 * Forwards a widget's mouse and tooltip events to container_, which finds the element concerned by
 * position. Positions become whole pixels, and buttons and modifiers become the codes ControlHost
 * uses. Without a container the mouse events do nothing and no tip is shown.
 */
#include "platform/ui/qt/element_input.h"

#include <QHelpEvent>
#include <QToolTip>
#include <cmath>

#include "platform/gdi/qt/qt_string.h"
#include "platform/ui/qt/control_host.h"

namespace qbx::ui {
namespace {

// Rounds down, so -0.4 becomes -1 and stays outside, where a cast alone would give 0.
int Px(double value) { return static_cast<int>(std::floor(value)); }

}  // namespace

void ElementInput::Press(QMouseEvent* e) {
    const InputHold hold;
    const std::int16_t b = ButtonCode(e->button());
    if (container_ != nullptr && b != 0)
        container_->MouseDown(Px(e->position().x()), Px(e->position().y()), b, ShiftOf(e->modifiers()));
}

void ElementInput::Move(QWidget* widget, QMouseEvent* e) {
    if (container_ == nullptr) return;
    const InputHold hold;
    // The pointer shape follows the element below only while no button is held, so it stays the
    // same during a drag.
    if (e->buttons() == Qt::NoButton) {
        const BoxElement* over = container_->HitTest(Px(e->position().x()), Px(e->position().y()));
        const bool hand = over != nullptr && over->Pointer() == MousePointer::Custom;
        if (hand && widget->cursor().shape() != Qt::PointingHandCursor) widget->setCursor(Qt::PointingHandCursor);
        // WA_SetCursor is set only while the widget has a cursor of its own; unsetting it brings
        // the parent's back.
        if (!hand && widget->testAttribute(Qt::WA_SetCursor)) widget->unsetCursor();
    }
    container_->MouseMove(Px(e->position().x()), Px(e->position().y()), ButtonMask(e->buttons()),
                          ShiftOf(e->modifiers()));
}

void ElementInput::Release(QMouseEvent* e) {
    const std::int16_t b = ButtonCode(e->button());
    if (container_ != nullptr && b != 0)
        container_->MouseUp(Px(e->position().x()), Px(e->position().y()), b, ShiftOf(e->modifiers()));
}

// Qt sends this in place of the second press, so the container sees down, up, double click, up.
void ElementInput::Double(QMouseEvent* e) {
    const InputHold hold;
    const std::int16_t b = ButtonCode(e->button());
    if (container_ != nullptr && b != 0)
        container_->DblClick(Px(e->position().x()), Px(e->position().y()), b, ShiftOf(e->modifiers()));
}

bool ElementInput::ToolTip(QWidget* widget, QEvent* event) {
    auto* help = static_cast<QHelpEvent*>(event);
    const std::u16string tip =
        container_ != nullptr ? container_->ToolTipAt(help->pos().x(), help->pos().y()) : std::u16string();
    // Hiding the text removes a tip left from an element the pointer has moved off. The event
    // counts as handled either way.
    if (tip.empty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), gdi::ToQString(tip), widget);
    }
    return true;
}

}  // namespace qbx::ui
