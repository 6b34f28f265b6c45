/*
 * Turns Qt events into notifications for a user control, and the control's own changes into
 * changes of its widget. Input reaches the event handlers, is translated to the toolkit's button,
 * shift and key codes and to the control's scale, and goes on through the Notify calls. The
 * control answers through the site functions (ImageChanged, CaptureChanged, EnabledChanged,
 * SizeChanged), which the constructor connects with SetSite. After Detach the control may be gone
 * while the widget still lives, so the event handlers look at detached_ before they touch it.
 */
#include "platform/ui/qt/control_host.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <cmath>

#include "platform/gdi/qt/surface_image.h"
#include "platform/gdi/surface.h"
#include "platform/ui/message_pump.h"
#include "platform/ui/qt/accessible.h"

namespace qbx::ui {

// Other buttons, such as back and forward, give 0, on which the press and release handlers return
// without telling the control.
std::int16_t ButtonCode(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton: return kLeftButton;
        case Qt::RightButton: return kRightButton;
        case Qt::MiddleButton: return kMiddleButton;
        default: return 0;
    }
}

// Used for moves, where several buttons may be down at once: left and right together give
// kLeftButton | kRightButton.
std::int16_t ButtonMask(Qt::MouseButtons buttons) {
    std::int16_t mask = 0;
    if (buttons & Qt::LeftButton) mask |= kLeftButton;
    if (buttons & Qt::RightButton) mask |= kRightButton;
    if (buttons & Qt::MiddleButton) mask |= kMiddleButton;
    return mask;
}

std::int16_t ShiftOf(Qt::KeyboardModifiers modifiers) {
    std::int16_t shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= kShiftMask;
    if (modifiers & Qt::ControlModifier) shift |= kCtrlMask;
    if (modifiers & Qt::AltModifier) shift |= kAltMask;
    return shift;
}

// A result of 0 makes the key handlers pass the event on to QWidget instead of the control.
std::int16_t VirtualKeyOf(int qt_key) {
    const bool letter = qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z;
    const bool digit = qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9;
    if (letter || digit) return static_cast<std::int16_t>(qt_key);  // Qt uses their ASCII codes
    // Qt numbers its function keys consecutively, so the distance from F1 carries over: F5 gives
    // 0x70 + 4 = 0x74.
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12)
        return static_cast<std::int16_t>(0x70 + (qt_key - Qt::Key_F1));
    switch (qt_key) {
        case Qt::Key_Space: return 32;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Escape: return 27;
        // Qt reports Shift+Tab as Backtab; both give 9, which the key handlers leave to Qt so that
        // the focus can move either way.
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 9;
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Shift: return 16;
        case Qt::Key_Control: return 17;
        case Qt::Key_Alt: return 18;
        case Qt::Key_PageUp: return 33;
        case Qt::Key_PageDown: return 34;
        case Qt::Key_End: return 35;
        case Qt::Key_Home: return 36;
        case Qt::Key_Left: return 37;
        case Qt::Key_Up: return 38;
        case Qt::Key_Right: return 39;
        case Qt::Key_Down: return 40;
        case Qt::Key_Insert: return 45;
        case Qt::Key_Delete: return 46;
        default: return 0;
    }
}

ControlHost::ControlHost(UserControl& control, QWidget* parent, bool notify_focus)
    : QWidget(parent), control_(control), notify_focus_(notify_focus) {
    setMouseTracking(true);  // moves arrive without a button held: hover needs them
    // Tab reaches the control; of the mouse buttons only the left one gives it the focus
    // (mousePressEvent), as with any push-button.
    setFocusPolicy(Qt::TabFocus);
    // Qt does not erase the background first, so paintEvent must cover the widget; it does while
    // the widget has the size of the control's image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setEnabled(control_.WindowEnabled());
    if (control_.Pointer() == MousePointer::Custom) setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
    control_.window().SetSite(this);
    UpdateAccessKeys();
    InstallAccessibleFactory();
}

// Does nothing more after an earlier Detach; without one, the control must still be alive here.
ControlHost::~ControlHost() { Detach(); }

void ControlHost::Detach() {
    if (detached_) return;
    // Another host may have become the control's site since, and must not be cut off. With the
    // site cleared first, the mouse grab is released directly below rather than through
    // CaptureChanged.
    if (control_.window().site() == this) control_.window().SetSite(nullptr);
    if (GetCapture() == control_.hWnd()) ReleaseCapture();
    if (QWidget::mouseGrabber() == this) releaseMouse();
    detached_ = true;
}

QSize ControlHost::sizeHint() const {
    // The control can no longer be asked, so the last image stands in for its size.
    if (detached_) return shown_.size();
    return QSize(control_.surface().width(), control_.surface().height());
}

void ControlHost::UpdateAccessKeys() {
    if (detached_) return;
    std::u16string keys = control_.AccessKeys();
    // ImageChanged comes here at every repaint, so the shortcuts are rebuilt only when the keys
    // differ.
    if (keys == access_keys_) return;
    access_keys_ = keys;
    for (QShortcut* shortcut : shortcuts_) delete shortcut;
    shortcuts_.clear();
    for (char16_t key : access_keys_) {
        // The character serves directly as the Qt key code, which fits upper-case letters and
        // digits: 'K' is 0x4B, as is Qt::Key_K, and makes Alt+K.
        auto* shortcut = new QShortcut(QKeySequence(QKeyCombination(Qt::AltModifier,
                                                                    static_cast<Qt::Key>(key))),
                                       this);
        // Works wherever the focus is in the window, not just on this widget.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this, [this, key] {
            if (detached_) return;
            // As with any access key, the control takes the focus first when it can.
            if (isEnabled() && focusPolicy() != Qt::NoFocus) setFocus(Qt::ShortcutFocusReason);
            control_.NotifyAccessKeyPress(static_cast<std::int16_t>(key));
        });
        shortcuts_.push_back(shortcut);
    }
}

// With the widget as the call's context, Qt drops a queued press if the widget is destroyed first;
// a control let go in the meantime is caught by the check at delivery.
void ControlHost::PressSoon() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!detached_) control_.NotifyAccessiblePress();
        },
        Qt::QueuedConnection);
}

void ControlHost::paintEvent(QPaintEvent* /*event*/) {
    // Once detached, the last image is drawn again, so the widget keeps its look until it is
    // deleted.
    if (!detached_) shown_ = gdi::SurfaceImage(control_.surface());
    QPainter painter(this);
    painter.drawImage(0, 0, shown_);
}

// The control's repaints are synchronous: what it drew is on screen before its handler goes on
// (a Click handler finds the button drawn released).
void ControlHost::ImageChanged() {
    UpdateAccessKeys();
    if (isVisible()) {
        repaint();
    } else {
        // A hidden widget gets no paint event, so the image is taken here to keep shown_image()
        // current.
        shown_ = gdi::SurfaceImage(control_.surface());
    }
}

void ControlHost::CaptureChanged(bool held) {
    if (held) {
        // Qt gives the mouse grab only to visible widgets.
        if (isVisible()) grabMouse();
    } else if (QWidget::mouseGrabber() == this) {
        releaseMouse();
    }
}

void ControlHost::EnabledChanged(bool enabled) { setEnabled(enabled); }

void ControlHost::SizeChanged() { resize(sizeHint()); }

// Rounds down rather than toward zero, so that a pointer just outside the left edge stays outside:
// -0.5 becomes -1, where a plain cast would give 0, a pixel inside.
float ControlHost::ToScaleX(double pixels) const {
    return static_cast<float>(control_.surface().FromPixels(static_cast<int>(std::floor(pixels))));
}
float ControlHost::ToScaleY(double pixels) const {
    return static_cast<float>(control_.surface().FromPixels(static_cast<int>(std::floor(pixels))));
}

void ControlHost::mousePressEvent(QMouseEvent* event) {
    if (detached_) return;
    const std::int16_t button = ButtonCode(event->button());
    if (button == 0) return;
    const InputHold hold;
    if (button == kLeftButton) {
        left_pressed_here_ = true;
        // The focus policy leaves clicks out, so the focus is set by hand, and before the
        // mouse-down: in an active window the control hears of the focus first when notify_focus_
        // is set.
        if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    }
    const QPointF p = event->position();
    control_.NotifyMouseDown(button, ShiftOf(event->modifiers()), ToScaleX(p.x()), ToScaleY(p.y()));
}

void ControlHost::mouseMoveEvent(QMouseEvent* event) {
    if (detached_) return;
    const InputHold hold;
    const QPointF p = event->position();
    control_.NotifyMouseMove(ButtonMask(event->buttons()), ShiftOf(event->modifiers()),
                             ToScaleX(p.x()), ToScaleY(p.y()));
}

void ControlHost::mouseReleaseEvent(QMouseEvent* event) {
    if (detached_) return;
    const std::int16_t button = ButtonCode(event->button());
    if (button == 0) return;
    const QPointF p = event->position();
    // A click needs the left button both pressed and released over the widget. Pressing inside,
    // dragging out and releasing there gives a mouse-up but no click.
    const bool click = button == kLeftButton && left_pressed_here_ && rect().contains(p.toPoint());
    // Cleared before the control is told, as its handlers may run an event loop that must not find
    // the old press.
    if (button == kLeftButton) left_pressed_here_ = false;
    control_.NotifyMouseUp(button, ShiftOf(event->modifiers()), ToScaleX(p.x()), ToScaleY(p.y()));
    if (click) control_.NotifyClick();
}

void ControlHost::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const InputHold hold;
    if (notify_focus_ && !detached_) control_.NotifyEnterFocus();
}

void ControlHost::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    const InputHold hold;
    if (notify_focus_ && !detached_) control_.NotifyExitFocus();
}

void ControlHost::keyPressEvent(QKeyEvent* event) {
    const std::int16_t key = VirtualKeyOf(event->key());
    if (detached_ || key == 0 || key == 9) {
        // QWidget ignores a key it has no use for, so Qt offers it to the parent; keys given to
        // the control stop here.
        QWidget::keyPressEvent(event);  // Tab moves the focus as usual
        return;
    }
    const InputHold hold;
    control_.NotifyKeyDown(key, ShiftOf(event->modifiers()));
}

void ControlHost::keyReleaseEvent(QKeyEvent* event) {
    const std::int16_t key = VirtualKeyOf(event->key());
    // A held key repeats as press and release pairs in Qt. Dropping the repeated releases gives
    // the control several key-downs and a single key-up.
    if (detached_ || event->isAutoRepeat() || key == 0 || key == 9) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    control_.NotifyKeyUp(key, ShiftOf(event->modifiers()));
}

}  // namespace qbx::ui

namespace qbx::ui {

// A hidden widget loses Qt's mouse grab. A control that held the capture then hears of the
// pointer once more, as gone from it, so that it lets the capture go and drops its hover state
// instead of showing it stale when the widget is shown again.
void ControlHost::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (detached_ || GetCapture() != control_.hWnd()) return;
    // No buttons and a point one pixel beyond the top left corner read as a pointer that has left.
    control_.NotifyMouseMove(0, 0, ToScaleX(-1), ToScaleY(-1));
    // Takes the capture away if the control kept it all the same; otherwise a hidden control would
    // go on holding it.
    if (GetCapture() == control_.hWnd()) ReleaseCapture();
}

}  // namespace qbx::ui
