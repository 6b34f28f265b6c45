/*
 * Shows a form as a top-level Qt window. The form paints its client area into a surface that is
 * drawn as an image, and mouse events go through ElementInput to its elements, except that moves
 * drag the window while it is following the pointer. Detach clears form_, which the code that
 * calls the form tests first, as the widget can outlive it.
 */
#include "platform/ui/qt/form_widget.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>

#include "platform/gdi/qt/surface_image.h"
#include "platform/ui/qt/accessible.h"
#include "platform/ui/qt/control_host.h"

namespace qbx::ui {

// CustomizeWindowHint turns off Qt's default decorations, so just the listed ones are asked for: a
// dialog gets a close button but no minimize button.
Qt::WindowFlags FormWindowFlags(const Form& form) {
    switch (form.GetBorderStyle()) {
        case BorderStyle::FixedDialog:
            if (form.Caption().empty())
                return Qt::Tool | Qt::FramelessWindowHint;  // no title bar, not in the taskbar
            return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        case BorderStyle::None: return Qt::Window | Qt::FramelessWindowHint;
        case BorderStyle::FixedSingle:
        default:
            return (form.ShowInTaskbar() ? Qt::Window : Qt::Tool) | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint;
    }
}

// The form's border style, caption and taskbar setting must be in place by now, as the window
// flags are worked out from them here.
FormWidget::FormWidget(Form& form) : QWidget(nullptr, FormWindowFlags(form)), form_(&form), input_(&form) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    InstallAccessibleFactory();
    // A form that gives Escape a meaning takes it before any control does (a hosted push-button
    // takes every key for itself); without one, Escape stays the controls'.
    if (form.on_escape) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, this, [this] {
            if (form_ != nullptr) form_->Escape();
        });
    }
}

void FormWidget::Detach() {
    form_ = nullptr;
    input_.Detach();
    if (following_) StopFollowing();
}

void FormWidget::StartFollowing() {
    following_ = true;
    // Keeps the pressed point under the pointer. A press at (500, 300) on a window at (450, 280)
    // gives (50, 20); moving to (520, 310) then puts the window at (470, 290).
    follow_offset_ = last_press_global_ - pos();
    // Moves keep arriving even when the pointer gets ahead of the window.
    grabMouse();
}

void FormWidget::StopFollowing() {
    following_ = false;
    if (QWidget::mouseGrabber() == this) releaseMouse();
}

void FormWidget::paintEvent(QPaintEvent*) {
    if (form_ != nullptr) {
        form_->PaintClient(shown_);
        image_ = gdi::SurfaceImage(shown_);
    }
    QPainter(this).drawImage(0, 0, image_);
}

void FormWidget::mousePressEvent(QMouseEvent* e) {
    // Recorded before the press is passed on, since its handling may lead to StartFollowing, which
    // measures from this point.
    last_press_global_ = e->globalPosition().toPoint();
    input_.Press(e);
}

void FormWidget::mouseMoveEvent(QMouseEvent* e) {
    if (following_) {
        move(e->globalPosition().toPoint() - follow_offset_);
        return;
    }
    input_.Move(this, e);
}

void FormWidget::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing another button does not end the drag.
    if (following_ && e->button() == Qt::LeftButton) StopFollowing();
    input_.Release(e);
}

void FormWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    last_press_global_ = e->globalPosition().toPoint();
    input_.Double(e);
}

bool FormWidget::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) return input_.ToolTip(this, e);
    return QWidget::event(e);
}

void FormWidget::closeEvent(QCloseEvent* e) {
    // The window system's close (close box, Alt+F4): the form decides, and stays the one that
    // hides or destroys the window.
    e->ignore();
    if (form_ != nullptr) form_->RequestClose();
}

bool FormWidget::focusNextPrevChild(bool next) {
    if (form_ == nullptr) return QWidget::focusNextPrevChild(next);
    const InputHold hold;
    form_->FocusNext(next);
    // True tells Qt the focus move is dealt with, so it does not also walk its own chain of child
    // widgets.
    return true;
}

}  // namespace qbx::ui
