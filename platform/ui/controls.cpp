/*
 * Carries out the state changes of a form's windowed controls. A setter stores the new value and
 * then reports it through Changed to the form, which hands it to its view; until a form has
 * adopted the control, the state is simply kept. User input takes the same route as code, so a
 * Space press on a check box ends in SetValue. Change and click handlers run last, when the state
 * is stored and the view has been told.
 */
#include "platform/ui/controls.h"

#include "platform/runtime_error.h"
#include "platform/ui/elements.h"
#include "platform/ui/form.h"

namespace qbx::ui {

// --- Control -----------------------------------------------------------------------------------

Control::Control(std::u16string name) : name_(std::move(name)) {}
Control::~Control() = default;

void Control::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                        std::int32_t height) {
    // Sizes are clamped before the comparison, so asking for width -30 where 0 is stored at the
    // same place counts as no change. OnBoundsChanged comes before Changed, so a hosted user
    // control is resized before the view hears of it.
    const Bounds bounds = Bounds::Of(left, top, width, height);
    if (bounds == bounds_) return;
    bounds_ = bounds;
    OnBoundsChanged();
    Changed(ControlChange::Bounds);
}

RECT Control::PixelRect() const { return bounds_.PixelRect(gdi::ScaleMode::Twips); }

void Control::SetEnabled(bool enabled) {
    // The flag lives in the window, not in the control. For a user-control host, window() is the
    // user control's own window, so both share one state.
    if (window().enabled() == enabled) return;
    window().SetEnabled(enabled);
    Changed(ControlChange::Enabled);
}

void Control::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Changed(ControlChange::Visible);
}

bool Control::EffectivelyEnabled() const {
    return Enabled() && (container_ == nullptr || container_->EffectivelyEnabled());
}

bool Control::EffectivelyVisible() const {
    return visible_ && (container_ == nullptr || container_->EffectivelyVisible());
}

bool Control::AcceptsFocus() const {
    return KindTakesFocus() && EffectivelyEnabled() && EffectivelyVisible();
}

bool Control::CanTakeFocus() const { return tab_stop_ && AcceptsFocus(); }

void Control::SetFocus() {
    if (form_ != nullptr) form_->FocusControl(*this);
}

bool Control::HasFocus() const { return form_ != nullptr && form_->FocusedControl() == this; }

void Control::SetAccessibleName(std::u16string name) {
    if (name == accessible_name_) return;
    accessible_name_ = std::move(name);
    Changed(ControlChange::Accessible);
}

void Control::SetAccessibleDescription(std::u16string description) {
    if (description == accessible_description_) return;
    accessible_description_ = std::move(description);
    Changed(ControlChange::Accessible);
}

void Control::SetLabelledBy(const Label* label) {
    if (label == labelled_by_) return;
    labelled_by_ = label;
    Changed(ControlChange::Accessible);
}

void Control::Changed(ControlChange change) {
    if (form_ != nullptr) form_->NotifyControlChanged(*this, change);
}

// --- TextBox -----------------------------------------------------------------------------------

TextBox::TextBox(std::u16string name) : Control(std::move(name)), font_(DialogFont()) {}

void TextBox::SetText(std::u16string text) {
    // The early return ends recursion when a handler sets the text again: a handler that
    // upper-cases turns ab into AB, is called once more, and its second SetText finds nothing to
    // do.
    if (text == text_) return;
    text_ = std::move(text);
    Changed(ControlChange::Text);
    if (on_change) {
        Handler handler = on_change;  // the handler may replace itself
        handler();
    }
}

void TextBox::SetMultiLine(bool multi_line, ScrollBars bars) {
    multi_line_ = multi_line;
    // A single-line box drops the requested bars, so SetMultiLine(false, ScrollBars::Vertical)
    // stores None.
    scroll_bars_ = multi_line ? bars : ScrollBars::None;
    Changed(ControlChange::Bounds);
}

void TextBox::SetBackColor(std::int32_t color) {
    back_color_ = color;
    Changed(ControlChange::Colors);
}

void TextBox::SetForeColor(std::int32_t color) {
    fore_color_ = color;
    Changed(ControlChange::Colors);
}

// --- Frame -------------------------------------------------------------------------------------

Frame::Frame(std::u16string name) : Control(std::move(name)) {}

void Frame::SetCaption(std::u16string caption) {
    caption_ = std::move(caption);
    Changed(ControlChange::Caption);
}

// --- CheckBox ----------------------------------------------------------------------------------

CheckBox::CheckBox(std::u16string name) : Control(std::move(name)) {}

void CheckBox::SetCaption(std::u16string caption) {
    caption_ = std::move(caption);
    Changed(ControlChange::Caption);
}

void CheckBox::SetValue(std::int16_t value) {
    // Checked before anything is stored, so a refused value such as 3 leaves the box as it was and
    // raises no click.
    if (value < kUnchecked || value > kGrayed) throw RuntimeError(380, u"Invalid property value");
    if (value == value_) return;
    value_ = value;
    Changed(ControlChange::Value);
    if (on_click) {
        Handler handler = on_click;
        handler();
    }
}

void CheckBox::Press() {
    if (!EffectivelyEnabled()) return;
    // The new value differs from the old in each case (0 to 1, 1 to 0, 2 to 0), so the equality
    // test in SetValue never swallows the click.
    SetValue(value_ == kUnchecked ? kChecked : kUnchecked);
}

// Space toggles on its release, as push-buttons and check boxes do, and only when it was also
// pressed here (a Space pressed on another control and released here does nothing).
void CheckBox::KeyDown(std::int16_t key, std::int16_t) {
    if (key == 32) space_down_ = true;
}

void CheckBox::KeyUp(std::int16_t key, std::int16_t) {
    if (key != 32 || !space_down_) return;
    space_down_ = false;
    Press();
}

// --- UserControlHost ---------------------------------------------------------------------------

UserControlHost::UserControlHost(std::u16string name, std::unique_ptr<UserControl> control)
    : Control(name), control_(std::move(control)) {
    control_->SetAmbientDisplayName(std::move(name));
}

// Runs for a plain move as well, since SetBounds calls it when any of the four numbers differs;
// the size is then passed on unchanged.
void UserControlHost::OnBoundsChanged() { control_->SetSize(Width(), Height()); }

void UserControlHost::OnFocus(bool got) {
    if (got) {
        control_->NotifyEnterFocus();
    } else {
        control_->NotifyExitFocus();
    }
}

void UserControlHost::KeyDown(std::int16_t key, std::int16_t shift) {
    control_->NotifyKeyDown(key, shift);
}

void UserControlHost::KeyUp(std::int16_t key, std::int16_t shift) {
    control_->NotifyKeyUp(key, shift);
}

}  // namespace qbx::ui
