// Windowed controls of a form: each is a child window on screen (the Qt back end gives it a
// widget). Text box, frame, the standard check box and the host of a user control live here; the
// picture box is in picture_box.h.
//
// Places and sizes are twips relative to the container (the form, a frame or a picture box).
// A control tells its form of every change of what it shows (ControlChange), so the form's view
// can follow; input arrives through the entry points (SetText as typed, Press, KeyDown/KeyUp),
// which the Qt back end calls for real input and tests call directly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/syscolor.h"
#include "platform/ui/bounds.h"
#include "platform/gdi/text_engine.h"
#include "platform/ui/user_control.h"
#include "platform/ui/window_object.h"

namespace qbx::ui {

class Form;
class Label;

enum class ControlKind { TextBox, Frame, CheckBox, PictureBox, UserControl };

// What changed about a control, for the view that shows it.
enum class ControlChange { Bounds, Enabled, Visible, Text, Value, Caption, Colors, Image, Accessible };

class Control {
public:
    using Handler = std::function<void()>;

    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::u16string& Name() const { return name_; }
    virtual ControlKind Kind() const = 0;

    // The form it is on and its container (nullptr: directly on the form).
    Form* form() const { return form_; }
    Control* container() const { return container_; }

    std::int32_t Left() const { return bounds_.left; }
    std::int32_t Top() const { return bounds_.top; }
    std::int32_t Width() const { return bounds_.width; }
    std::int32_t Height() const { return bounds_.height; }
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    // The rectangle in pixels relative to the container's client area.
    RECT PixelRect() const;

    std::int32_t TabIndex() const { return tab_index_; }
    void SetTabIndex(std::int32_t index) { tab_index_ = index; }
    bool TabStop() const { return tab_stop_; }
    void SetTabStop(bool on) { tab_stop_ = on; }
    bool Enabled() const { return window().enabled(); }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Enabled and visible, and so is every container up to the form.
    bool EffectivelyEnabled() const;
    bool EffectivelyVisible() const;
    // Whether Tab reaches it: a kind that takes the focus, tab stop, effectively enabled and
    // visible.
    bool CanTakeFocus() const;
    // Whether SetFocus can give it the focus: as CanTakeFocus, tab stop or not.
    bool AcceptsFocus() const;

    // Gives it the focus (ignored when it cannot take it).
    void SetFocus();
    bool HasFocus() const;

    // What a screen reader reads for the control beyond what it shows itself: a name, for a
    // control that has no caption to be named by (empty: its caption, or its label), and a
    // description.
    const std::u16string& AccessibleName() const { return accessible_name_; }
    void SetAccessibleName(std::u16string name);
    const std::u16string& AccessibleDescription() const { return accessible_description_; }
    void SetAccessibleDescription(std::u16string description);
    // The windowless label beside the control that names it (a text box's "E-mail"), or
    // nullptr. The label must live as long as the control.
    const Label* LabelledBy() const { return labelled_by_; }
    void SetLabelledBy(const Label* label);

    // The control's window. A user-control host answers with the user control's own window.
    virtual Window& window() { return window_; }
    virtual const Window& window() const { return window_; }
    HWND hWnd() const { return window().handle(); }

    // Keys while the control has the focus (virtual-key codes, shift mask).
    virtual void KeyDown(std::int16_t /*key*/, std::int16_t /*shift*/) {}
    virtual void KeyUp(std::int16_t /*key*/, std::int16_t /*shift*/) {}

    Handler on_got_focus;
    Handler on_lost_focus;

protected:
    explicit Control(std::u16string name);
    // Tells the form's view.
    void Changed(ControlChange change);
    virtual bool KindTakesFocus() const { return true; }
    virtual void OnBoundsChanged() {}
    virtual void OnFocus(bool /*got*/) {}

private:
    friend class Form;
    std::u16string name_;
    Form* form_ = nullptr;
    Control* container_ = nullptr;
    Bounds bounds_;
    std::int32_t tab_index_ = 0;
    bool tab_stop_ = true;
    bool visible_ = true;
    Window window_;
    std::u16string accessible_name_;
    std::u16string accessible_description_;
    const Label* labelled_by_ = nullptr;
};

enum class ScrollBars { None = 0, Vertical = 2 };

// A text box: one line, or several lines with a vertical scroll bar. Change comes on every
// change of the text, by code (SetText) or by the user (SetText from the view, as typed).
// Several-line text keeps its line breaks as CR LF.
class TextBox : public Control {
public:
    explicit TextBox(std::u16string name = {});
    ControlKind Kind() const override { return ControlKind::TextBox; }

    const std::u16string& Text() const { return text_; }
    // Raises Change when the text differs from what it was.
    void SetText(std::u16string text);

    bool MultiLine() const { return multi_line_; }
    ScrollBars GetScrollBars() const { return scroll_bars_; }
    // Several lines with a vertical scroll bar (true) or one line (false).
    void SetMultiLine(bool multi_line, ScrollBars bars = ScrollBars::None);

    std::int32_t BackColor() const { return back_color_; }
    void SetBackColor(std::int32_t color);
    std::int32_t ForeColor() const { return fore_color_; }
    void SetForeColor(std::int32_t color);
    const gdi::Font& Font() const { return font_; }

    Handler on_change;

private:
    std::u16string text_;
    bool multi_line_ = false;
    ScrollBars scroll_bars_ = ScrollBars::None;
    std::int32_t back_color_ = gdi::kSysWindow;
    std::int32_t fore_color_ = gdi::kSysWindowText;
    gdi::Font font_;
};

// A frame: a container with an etched border and an optional caption. Takes no focus.
class Frame : public Control {
public:
    explicit Frame(std::u16string name = {});
    ControlKind Kind() const override { return ControlKind::Frame; }

    const std::u16string& Caption() const { return caption_; }
    void SetCaption(std::u16string caption);

protected:
    bool KindTakesFocus() const override { return false; }

private:
    std::u16string caption_;
};

// The standard check box. Value 0 cleared, 1 checked, 2 grey (set by code only). Click comes
// after every change of the value, by code or by the user; the user's press (a click, or Space
// released while it has the focus) checks a cleared box and clears a checked or grey one.
class CheckBox : public Control {
public:
    static constexpr std::int16_t kUnchecked = 0;
    static constexpr std::int16_t kChecked = 1;
    static constexpr std::int16_t kGrayed = 2;

    explicit CheckBox(std::u16string name = {});
    ControlKind Kind() const override { return ControlKind::CheckBox; }

    const std::u16string& Caption() const { return caption_; }
    void SetCaption(std::u16string caption);
    std::int16_t Value() const { return value_; }
    // Values other than 0, 1 and 2 are refused with qbx::RuntimeError 380 "Invalid property
    // value".
    void SetValue(std::int16_t value);
    // The user's press: what a click or Space does. Nothing when disabled.
    void Press();

    void KeyDown(std::int16_t key, std::int16_t shift) override;
    void KeyUp(std::int16_t key, std::int16_t shift) override;

    Handler on_click;

private:
    std::u16string caption_;
    std::int16_t value_ = kUnchecked;
    bool space_down_ = false;
};

// A user control (XpB, CheckBoxx, ...) on a form. The host owns the control and is its
// extender: bounds set the control's size in twips, the control's window is the host's window,
// focus and keys go to the control's notifications. Siting gives the control the form's back
// colour and the host's name as ambient properties.
class UserControlHost : public Control {
public:
    UserControlHost(std::u16string name, std::unique_ptr<UserControl> control);
    ControlKind Kind() const override { return ControlKind::UserControl; }

    UserControl& control() { return *control_; }
    const UserControl& control() const { return *control_; }
    template <class U>
    U& As() {
        return static_cast<U&>(*control_);
    }

    Window& window() override { return control_->window(); }
    const Window& window() const override { return control_->window(); }

    void KeyDown(std::int16_t key, std::int16_t shift) override;
    void KeyUp(std::int16_t key, std::int16_t shift) override;

protected:
    void OnBoundsChanged() override;
    void OnFocus(bool got) override;

private:
    std::unique_ptr<UserControl> control_;
};

}  // namespace qbx::ui
