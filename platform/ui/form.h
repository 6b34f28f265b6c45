// Forms: a top-level window made of a background image, windowless elements (elements.h) and
// windowed controls (controls.h, picture_box.h), with its lifecycle and its modal showing.
//
// A window's code builds its form once (the controls and elements, their places and handlers),
// then drives it: Load, ShowModal, Hide, Unload. The form is the model only; what puts it on the
// screen is a FormView made by the installed Presenter (the Qt back end by default; tests install
// ScriptedPresenter from scripted_presenter.h and need no display).
//
// Lifecycle. Load raises on_load once (until the next Unload); a handler that throws leaves the
// form not loaded and the exception goes to the caller. Unload raises on_unload exactly once per
// load, ends a modal showing and destroys the view; nested calls from the handler do nothing.
// Hide ends a modal showing and keeps everything (texts, states, the painted background).
// Destroying a loaded form unloads it, swallowing what the handler throws. The destructor of the
// base class runs after a derived class's members are gone: a class whose unload handler uses
// its own members either calls Unload() in its destructor or declares the Form member after
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"
#include "platform/ui/controls.h"
#include "platform/ui/elements.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/scoped_install.h"
#include "platform/ui/window_object.h"

namespace qbx::ui {

class Form;

// The toolkit's border styles (its own numbering). FixedSingle: a title bar with the system
// menu, minimise and close boxes, no maximise box, not resizable. FixedDialog without a caption:
// no title bar at all, a frameless top-level window kept out of the taskbar.
enum class BorderStyle { None = 0, FixedSingle = 1, FixedDialog = 3 };

// Where a form opens the first time it is shown.
enum class StartUpPosition { Manual = 0, CenterOwner = 1, CenterScreen = 2 };

// What shows one form on the screen. Every call comes synchronously from the form.
class FormView {
public:
    virtual ~FormView() = default;
    // Makes the window visible (placing it the first time) above `owner` (may be null).
    virtual void Show(const Form* owner) = 0;
    // Runs the modal loop: returns once the form no longer shows modally (Form::ShownModally()).
    virtual void RunModal() = 0;
    // The modal showing ended (Hide or Unload): RunModal should return.
    virtual void EndModal() = 0;
    virtual void Hide() = 0;
    // The background image or a windowless element changed.
    virtual void Repaint() = 0;
    virtual void ControlChanged(Control& control, ControlChange change) = 0;
    // The model moved the focus to `control` (nullptr: nothing has it).
    virtual void FocusChanged(Control* control) = 0;
    virtual void CaptionChanged() = 0;
    // A system move by the pointer (SendMessageA WM_NCLBUTTONDOWN HTCAPTION).
    virtual void BeginMove() = 0;
    // The client size changed after the view was made.
    virtual void ClientSizeChanged() {}
};

// Makes the views of forms.
class Presenter {
public:
    virtual ~Presenter() = default;
    virtual std::unique_ptr<FormView> CreateView(Form& form) = 0;
};

// Creates the process's QApplication when none exists (QT_QPA_PLATFORM is honoured), so that a
// program without Qt can show forms. The Qt presenter and services call it themselves; call it
// before building a form whose user controls draw text, since a surface made before it exists
// draws with the fixed-cell text engine. Where Qt would find no display (no DISPLAY for xcb, no
// WAYLAND_DISPLAY for wayland) it throws qbx::RuntimeError 5 instead of letting Qt end the
// process; so does a process whose Qt application cannot have widgets.
void EnsureApplication();

// The installed presenter (the Qt one unless replaced); SetPresenter returns the previous one,
// nullptr restores the Qt presenter.
Presenter& CurrentPresenter();
std::shared_ptr<Presenter> SetPresenter(std::shared_ptr<Presenter> presenter);

using ScopedPresenter = ScopedInstall<std::shared_ptr<Presenter>, &SetPresenter>;

class Form : public ElementContainer {
public:
    using Handler = std::function<void()>;

    explicit Form(std::u16string name = {});
    ~Form() override;

    const std::u16string& Name() const { return name_; }
    HWND hWnd() const { return window_.handle(); }
    // The form a handle names, or nullptr.
    static Form* FromHandle(HWND handle);

    const std::u16string& Caption() const { return caption_; }
    void SetCaption(std::u16string caption);
    // What a screen reader calls the window: its caption, or for a window without a title bar
    // the name given here (the title its own header shows).
    std::u16string AccessibleName() const { return accessible_name_.empty() ? caption_ : accessible_name_; }
    void SetAccessibleName(std::u16string name) { accessible_name_ = std::move(name); }
    BorderStyle GetBorderStyle() const { return border_style_; }
    void SetBorderStyle(BorderStyle style) { border_style_ = style; }
    StartUpPosition GetStartUpPosition() const { return start_up_; }
    void SetStartUpPosition(StartUpPosition position) { start_up_ = position; }
    // Shown in the taskbar; a FixedDialog form is kept out of it whatever this says.
    bool ShowInTaskbar() const { return show_in_taskbar_ && border_style_ != BorderStyle::FixedDialog; }
    void SetShowInTaskbar(bool on) { show_in_taskbar_ = on; }

    // The client area in twips; its pixels are the twips / 15, a half to even.
    std::int32_t ClientWidth() const { return client_width_; }
    std::int32_t ClientHeight() const { return client_height_; }
    void SetClientSize(std::int32_t width_twips, std::int32_t height_twips);
    std::int32_t ClientWidthPixels() const { return surface_.width(); }
    std::int32_t ClientHeightPixels() const { return surface_.height(); }

    // The background colour as stored (system colour references allowed); setting it clears the
    // background image to it.
    std::int32_t BackColor() const { return surface_.back_color(); }
    void SetBackColor(std::int32_t color);

    // Never null: nullptr holds the empty picture.
    const PicturePtr& Icon() const { return icon_; }
    void SetIcon(PicturePtr icon);

    // The persistent background image, client-sized, in twips scale: drawing on it (Line, ...)
    // stays and the form repaints its background from it. AutoRedraw is the toolkit's switch;
    // turning it off shows the image.
    gdi::Surface& surface() { return surface_; }
    const gdi::Surface& surface() const { return surface_; }
    bool AutoRedraw() const { return surface_.auto_redraw(); }
    void SetAutoRedraw(bool on) { surface_.SetAutoRedraw(on); }
    // What the client area shows apart from the windowed controls: the background image with
    // the elements over it. `target` gets the client's pixel size.
    void PaintClient(gdi::Surface& target) const;

    // Windowed controls, owned by the form: on the form, or in a container (a frame or a
    // picture box of this form).
    template <class C, class... Args>
    C& AddControl(Args&&... args) {
        auto control = std::make_unique<C>(std::forward<Args>(args)...);
        C& ref = *control;
        AdoptControl(std::move(control), nullptr);
        return ref;
    }
    template <class C, class... Args>
    C& AddControlIn(Control& container, Args&&... args) {
        auto control = std::make_unique<C>(std::forward<Args>(args)...);
        C& ref = *control;
        AdoptControl(std::move(control), &container);
        return ref;
    }
    // A user control on the form, returned as its type; HostOf gives its extender.
    template <class U, class... Args>
    U& AddUserControl(std::u16string name, Args&&... args) {
        auto& host = AddControl<UserControlHost>(std::move(name),
                                                 std::make_unique<U>(std::forward<Args>(args)...));
        return host.template As<U>();
    }
    UserControlHost& HostOf(const UserControl& control) const;
    const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
    // The control's rectangle in pixels of the form's client area.
    RECT ClientRectOf(const Control& control) const;

    // Focus and tab order: TabIndex order over the controls that can take the focus (ties in
    // the order they were added).
    Control* FocusedControl() const { return focused_; }
    // Moves the focus to the next (or previous) control in tab order, wrapping around; from
    // nothing, to the first (or last). Returns the control that has it after.
    Control* FocusNext(bool forward = true);
    // Gives `control` the focus; false (and nothing changes) when it cannot take it.
    bool FocusControl(Control& control);
    // The control that gets the focus when the form is shown: the one that had it, if it still
    // can take it, otherwise the first in tab order.
    Control* InitialFocus() const;

    // Keys as the form receives them: Tab and Shift+Tab move the focus, Escape raises
    // on_escape when it is set, everything else goes to the control that has it.
    void KeyDown(std::int16_t key, std::int16_t shift = 0);
    void KeyUp(std::int16_t key, std::int16_t shift = 0);

    // Lifecycle (see the top of this file).
    bool Loaded() const { return loaded_; }
    bool Visible() const { return visible_; }
    bool ShownModally() const { return modal_; }
    void Load();
    void Unload();
    void Hide();
    // Shows the form without waiting (loading it first).
    void Show(const Form* owner = nullptr);
    // Shows the form modally above `owner` (loading it first) and returns once it is hidden or
    // unloaded.
    void ShowModal(const Form* owner = nullptr);
    // The user asked to close the window (its close box, the window manager): raises
    // on_close_request, or unloads the form when no handler is set.
    void RequestClose();
    // Escape pressed anywhere in the window: raises on_escape; false (nothing done) without one.
    bool Escape();
    // A system move with the pointer (what SendMessageA WM_NCLBUTTONDOWN HTCAPTION does).
    void BeginMove();

    // The view that shows the form while it is loaded and has been shown, or nullptr.
    FormView* view() const { return view_.get(); }
    // Tells the view; controls and elements call these.
    void NotifyControlChanged(Control& control, ControlChange change);
    void ElementsChanged() override;

    Handler on_load;
    Handler on_unload;
    Handler on_close_request;
    // What Escape does in the window (a dialog's cancel); unset, Escape goes to the control with
    // the focus.
    Handler on_escape;

private:
    void AdoptControl(std::unique_ptr<Control> control, Control* container);
    void EnsureView();
    void SetFocused(Control* control);
    // Gives the initial focus when the form is shown.
    void FocusOnShow();
    std::vector<Control*> TabOrder() const;

    std::u16string name_;
    Window window_;
    std::u16string caption_;
    std::u16string accessible_name_;
    BorderStyle border_style_ = BorderStyle::FixedSingle;
    StartUpPosition start_up_ = StartUpPosition::CenterOwner;
    bool show_in_taskbar_ = true;
    std::int32_t client_width_ = 0;
    std::int32_t client_height_ = 0;
    PicturePtr icon_;
    gdi::Surface surface_;
    std::vector<std::unique_ptr<Control>> controls_;
    Control* focused_ = nullptr;
    std::shared_ptr<FormView> view_;
    bool loaded_ = false;
    bool loading_ = false;
    bool unloading_ = false;
    bool visible_ = false;
    bool modal_ = false;
};

}  // namespace qbx::ui
