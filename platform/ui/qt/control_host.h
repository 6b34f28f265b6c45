// A Qt widget that puts a user control on screen: it shows the control's retained image and
// turns Qt's input into the control's notifications (mouse with tracking, focus, keys, access
// keys), and maps the mouse capture to Qt's mouse grab. Internal to qbxplatform's Qt back end.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/ui/user_control.h"

class QShortcut;

namespace qbx::ui {

class ControlHost : public QWidget, private WindowSite {
public:
    // Hosts `control` (which must outlive the widget, or be let go by Detach first) at its
    // surface's size. Without `notify_focus` the widget leaves focus notifications to whoever
    // tracks the focus (a form's model).
    explicit ControlHost(UserControl& control, QWidget* parent = nullptr, bool notify_focus = true);
    ~ControlHost() override;

    UserControl& control() { return control_; }
    // What the widget showed last, the control's image as it was then.
    const QImage& shown_image() const { return shown_; }
    // Re-reads the control's access keys (after its caption changed from outside input).
    void UpdateAccessKeys();
    // Lets the control go: the widget no longer touches it and ignores further input, so it can
    // be deleted later, after the control.
    void Detach();
    bool detached() const { return detached_; }
    // The accessibility's press, delivered from the event loop: its Click may run a modal loop
    // (a message box), which must not run inside the screen reader's call.
    void PressSoon();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ImageChanged() override;
    void CaptureChanged(bool held) override;
    void EnabledChanged(bool enabled) override;
    void SizeChanged() override;

    float ToScaleX(double pixels) const;
    float ToScaleY(double pixels) const;

    UserControl& control_;
    bool notify_focus_ = true;
    bool detached_ = false;
    QImage shown_;
    std::u16string access_keys_;
    std::vector<QShortcut*> shortcuts_;
    bool left_pressed_here_ = false;
};

// The toolkit's mouse button code of one Qt button (kLeftButton, ...; 0 for others), the mask of
// the buttons held, and the Shift/Ctrl/Alt mask of the modifiers.
std::int16_t ButtonCode(Qt::MouseButton button);
std::int16_t ButtonMask(Qt::MouseButtons buttons);
std::int16_t ShiftOf(Qt::KeyboardModifiers modifiers);

// Virtual-key code of a Qt key (letters and digits as their upper-case ASCII, Space 32, Enter
// 13, Escape 27, Tab 9, ...); 0 for keys without one.
std::int16_t VirtualKeyOf(int qt_key);

// Installs Qt's event processing as the message pump. The pump is cheap when called often: every
// call delivers the posted events (queued calls, repaints), and the window system's input is
// read (QCoreApplication::processEvents) at the first call and then at most once every
// kQtPumpIntervalMicroseconds.
void InstallQtMessagePump();
// Installs the Qt pump unless some pump is installed; true when it installed one.
bool InstallQtMessagePumpIfNone();
inline constexpr int kQtPumpIntervalMicroseconds = 5000;

// While one lives, the Qt pump leaves the window system's input queued. The model's handling of
// one input event may repaint a push-button, and its repaint pumps: without the hold, the next
// event (the release of this very press) would reach the model first, nested, and the press
// after it, leaving the press, the capture and the focus wrong. Held while the model takes a
// press, a move, a key press or a focus change; not while it takes a release, whose Click may
// run a long action that must answer the user (the encoder pumps after every character).
class InputHold {
public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
};

}  // namespace qbx::ui
