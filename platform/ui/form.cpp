/*
 * Runs a form's life from load to unload, moves the focus between its controls and passes changes
 * on to a view. The state is kept in the form and its controls; the view is made when the form is
 * first shown and dropped on unload, so calls to it are guarded and a change made without a view
 * stays in the model. Handlers may call back into the form, so flags and the focus are set before
 * they run and tested again afterwards where the next step depends on them. A map of live forms
 * lets SendMessageA turn a window handle back into a form.
 */
#include "platform/ui/form.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_map>

#include "platform/gdi/gdi.h"
#include "platform/gdi/units.h"
#include "platform/runtime_error.h"
#include "platform/ui/qt/qt_presenter.h"

namespace qbx::ui {
namespace {

constexpr std::int16_t kEscapeKey = 27;

std::unordered_map<const Window*, Form*>& LiveForms() {
    static std::unordered_map<const Window*, Form*> forms;
    return forms;
}

std::shared_ptr<Presenter>& InstalledPresenter() {
    static std::shared_ptr<Presenter> presenter;
    return presenter;
}

}  // namespace

Presenter& CurrentPresenter() {
    std::shared_ptr<Presenter>& presenter = InstalledPresenter();
    if (!presenter) presenter = MakeQtPresenter();
    return *presenter;
}

std::shared_ptr<Presenter> SetPresenter(std::shared_ptr<Presenter> presenter) {
    std::shared_ptr<Presenter> previous = std::move(InstalledPresenter());
    InstalledPresenter() = std::move(presenter);
    return previous;
}

Form::Form(std::u16string name)
    : ElementContainer(gdi::ScaleMode::Twips),
      name_(std::move(name)),
      icon_(gdi::Picture::Empty()),
      surface_(0, 0) {
    surface_.SetScaleMode(gdi::ScaleMode::Twips);
    // The handler and the map entry below both hold this address, so the form has to stay where it
    // was built until the destructor erases the entry.
    surface_.SetPresentHandler([this] { ElementsChanged(); });
    LiveForms()[&window_] = this;
}

Form::~Form() {
    // Unload comes first, while the members are whole and FromHandle still finds the form, because
    // on_unload may use both. It rethrows only after its own clean-up, so swallowing the exception
    // loses no step.
    if (loaded_) {
        try {
            Unload();
        } catch (...) {
            // A destructor cannot report it; the form is unloaded all the same.
        }
    }
    view_.reset();
    LiveForms().erase(&window_);
}

Form* Form::FromHandle(HWND handle) {
    const Window* window = Window::FromHandle(handle);
    if (window == nullptr) return nullptr;
    auto it = LiveForms().find(window);
    return it != LiveForms().end() ? it->second : nullptr;
}

void Form::SetCaption(std::u16string caption) {
    if (caption == caption_) return;
    caption_ = std::move(caption);
    if (view_) view_->CaptionChanged();
}

void Form::SetClientSize(std::int32_t width_twips, std::int32_t height_twips) {
    client_width_ = std::max(width_twips, 0);
    client_height_ = std::max(height_twips, 0);
    surface_.Resize(gdi::TwipsToPixels(client_width_), gdi::TwipsToPixels(client_height_));
    if (view_) view_->ClientSizeChanged();
    ElementsChanged();
}

void Form::SetBackColor(std::int32_t color) {
    surface_.SetBackColor(color);
    for (const auto& control : controls_) {
        if (control->Kind() == ControlKind::UserControl)
            static_cast<UserControlHost&>(*control).control().SetAmbientBackColor(color);
    }
    ElementsChanged();
}

void Form::SetIcon(PicturePtr icon) { icon_ = icon != nullptr ? std::move(icon) : gdi::Picture::Empty(); }

void Form::PaintClient(gdi::Surface& target) const {
    if (target.width() != surface_.width() || target.height() != surface_.height())
        target.Resize(surface_.width(), surface_.height());
    // Elements are drawn on the copy, not on surface_, so each call starts again from the bare
    // background.
    BitBlt(target.hdc(), 0, 0, surface_.width(), surface_.height(), surface_.hdc(), 0, 0, SRCCOPY);
    PaintElements(target);
}

// --- Controls ----------------------------------------------------------------------------------

void Form::AdoptControl(std::unique_ptr<Control> control, Control* container) {
    if (container != nullptr) {
        const bool holds = container->Kind() == ControlKind::Frame ||
                           container->Kind() == ControlKind::PictureBox;
        // The container must already be on this form, so it is added before its contents. That
        // also rules out loops in the container chain, which ClientRectOf and the effective-state
        // tests follow upwards without a limit.
        if (container->form_ != this || !holds)
            throw std::invalid_argument("a control's container must be a frame or picture box of its form");
    }
    control->form_ = this;
    control->container_ = container;
    if (control->Kind() == ControlKind::UserControl)
        static_cast<UserControlHost&>(*control).control().SetAmbientBackColor(BackColor());
    controls_.push_back(std::move(control));
}

UserControlHost& Form::HostOf(const UserControl& user_control) const {
    for (const auto& control : controls_) {
        if (control->Kind() != ControlKind::UserControl) continue;
        auto& host = static_cast<UserControlHost&>(*control);
        if (&host.control() == &user_control) return host;
    }
    throw std::out_of_range("the user control is not on this form");
}

RECT Form::ClientRectOf(const Control& control) const {
    RECT r = control.PixelRect();
    for (const Control* c = control.container(); c != nullptr; c = c->container()) {
        // Each level is rounded to pixels by itself and then added: a control at 100 twips in a
        // frame at 100 twips lies at 7 + 7 = 14 pixels, where 200 twips in one step would give 13.
        const RECT outer = c->PixelRect();
        r.left += outer.left;
        r.right += outer.left;
        r.top += outer.top;
        r.bottom += outer.top;
    }
    return r;
}

void Form::NotifyControlChanged(Control& control, ControlChange change) {
    if (view_) view_->ControlChanged(control, change);
}

void Form::ElementsChanged() {
    if (view_) view_->Repaint();
}

// --- Focus -------------------------------------------------------------------------------------

std::vector<Control*> Form::TabOrder() const {
    std::vector<Control*> order;
    for (const auto& control : controls_)
        if (control->CanTakeFocus()) order.push_back(control.get());
    // Stable, so controls with equal tab indexes keep the order in which they were added.
    std::stable_sort(order.begin(), order.end(),
                     [](const Control* a, const Control* b) { return a->TabIndex() < b->TabIndex(); });
    return order;
}

Control* Form::FocusNext(bool forward) {
    std::vector<Control*> order = TabOrder();
    // The control with the focus takes its place in the order even when Tab does not reach it
    // (a control focused by code that is no tab stop), so that Tab goes on from where it is.
    if (focused_ != nullptr && std::find(order.begin(), order.end(), focused_) == order.end()) {
        // TabOrder has sorted the list, as upper_bound requires. The control goes behind those
        // with its own index: with a 2 inserted into 1, 2, 3, Tab leads to 3 and Shift+Tab to the
        // other 2.
        auto at = std::upper_bound(order.begin(), order.end(), focused_,
                                   [](const Control* a, const Control* b) {
                                       return a->TabIndex() < b->TabIndex();
                                   });
        order.insert(at, focused_);
    }
    if (order.empty()) return focused_;
    auto it = std::find(order.begin(), order.end(), focused_);
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    std::ptrdiff_t next;
    if (it == order.end()) {
        next = forward ? 0 : n - 1;
    } else {
        const std::ptrdiff_t at = it - order.begin();
        // Adding n keeps the remainder from going negative: backwards from 0 of 3 gives (0 + 3 -
        // 1) % 3 = 2, the last one.
        next = forward ? (at + 1) % n : (at + n - 1) % n;
    }
    Control* target = order[static_cast<std::size_t>(next)];
    if (target->CanTakeFocus()) SetFocused(target);
    return focused_;
}

bool Form::FocusControl(Control& control) {
    if (control.form_ != this || !control.AcceptsFocus()) return false;
    SetFocused(&control);
    return true;
}

Control* Form::InitialFocus() const {
    if (focused_ != nullptr && focused_->AcceptsFocus()) return focused_;
    std::vector<Control*> order = TabOrder();
    return order.empty() ? nullptr : order.front();
}

void Form::SetFocused(Control* control) {
    if (control == focused_) return;
    Control* previous = focused_;
    focused_ = control;
    if (view_) view_->FocusChanged(control);
    if (previous != nullptr) {
        previous->OnFocus(false);
        if (previous->on_lost_focus) previous->on_lost_focus();
    }
    // The lost-focus handler may have moved the focus elsewhere. The nested SetFocused has then
    // dealt with the newer control, and telling this one that it got the focus would be false.
    if (control != nullptr && focused_ == control) {
        control->OnFocus(true);
        if (control->on_got_focus) control->on_got_focus();
    }
}

void Form::FocusOnShow() {
    Control* first = InitialFocus();
    if (first == nullptr) return;
    // The view is told also when the model's focus did not change: a window shown again keeps
    // the focus its widgets had when it was hidden, which may not be the model's.
    if (first == focused_) {
        if (view_) view_->FocusChanged(first);
        return;
    }
    SetFocused(first);
}

void Form::KeyDown(std::int16_t key, std::int16_t shift) {
    if (key == 9) {
        FocusNext((shift & kShiftMask) == 0);
        return;
    }
    if (key == kEscapeKey && shift == 0 && Escape()) return;
    if (focused_ != nullptr && focused_->EffectivelyEnabled()) focused_->KeyDown(key, shift);
}

void Form::KeyUp(std::int16_t key, std::int16_t shift) {
    // The press of Tab has already moved the focus, so its release would reach a control that
    // never saw the press.
    if (key == 9) return;
    if (focused_ != nullptr && focused_->EffectivelyEnabled()) focused_->KeyUp(key, shift);
}

// --- Lifecycle ---------------------------------------------------------------------------------

void Form::Load() {
    if (loaded_ || loading_) return;
    loading_ = true;
    // Set before on_load, so a handler that calls Show passes the nested Load and goes on. If the
    // handler calls Unload instead, loading_ still stops a second load from starting inside the
    // first.
    loaded_ = true;
    try {
        if (on_load) on_load();
    } catch (...) {
        // A failed load leaves nothing loaded behind: no view, no unload step owed.
        loaded_ = false;
        loading_ = false;
        visible_ = false;
        modal_ = false;
        view_.reset();
        throw;
    }
    loading_ = false;
}

void Form::Unload() {
    if (!loaded_ || unloading_) return;
    unloading_ = true;
    std::exception_ptr failure;
    try {
        if (on_unload) on_unload();
    } catch (...) {
        // Kept until the window is gone, so a failing handler cannot leave the form half unloaded.
        failure = std::current_exception();
    }
    // The window goes whatever the handler did.
    loaded_ = false;
    unloading_ = false;
    Hide();
    ResetMouse();
    view_.reset();
    if (failure) std::rethrow_exception(failure);
}

void Form::Hide() {
    const bool was_modal = modal_;
    // The flags are cleared before the view is called, so code that runs from there already sees a
    // hidden form; was_modal remembers whether a modal loop has to be ended.
    visible_ = false;
    modal_ = false;
    ResetMouse();
    if (!view_) return;
    if (was_modal) view_->EndModal();
    view_->Hide();
}

void Form::EnsureView() {
    if (!view_) view_ = std::shared_ptr<FormView>(CurrentPresenter().CreateView(*this));
}

void Form::Show(const Form* owner) {
    Load();
    // on_load may have unloaded the form again; a view made now would bring it back.
    if (!loaded_) return;
    EnsureView();
    visible_ = true;
    view_->Show(owner);
    FocusOnShow();
}

void Form::ShowModal(const Form* owner) {
    if (modal_) throw RuntimeError(400, u"Form already displayed; can't show modally");
    Load();
    if (!loaded_) return;
    EnsureView();
    // Held here as well: an Unload inside the loop drops the form's reference while the loop
    // is still running on this view.
    std::shared_ptr<FormView> view = view_;
    visible_ = true;
    modal_ = true;
    view->Show(owner);
    FocusOnShow();
    // Hide or Unload called from a focus handler clears modal_ and calls EndModal before the loop
    // has begun, so the loop must not be entered.
    if (modal_) view->RunModal();
    modal_ = false;
}

void Form::RequestClose() {
    if (on_close_request) {
        Handler handler = on_close_request;
        handler();
    } else {
        Unload();
    }
}

bool Form::Escape() {
    if (!on_escape || !visible_) return false;
    Handler handler = on_escape;
    handler();
    return true;
}

void Form::BeginMove() {
    if (view_ && visible_) view_->BeginMove();
}

}  // namespace qbx::ui

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM /*lParam*/) {
    qbx::ui::Form* form = qbx::ui::Form::FromHandle(hWnd);
    // A press reported on the title bar is how a program asks for a window to be dragged; other
    // messages have no effect here.
    if (form != nullptr && Msg == WM_NCLBUTTONDOWN && wParam == HTCAPTION) form->BeginMove();
    return 0;
}
