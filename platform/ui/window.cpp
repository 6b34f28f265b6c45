#include "platform/ui/window_object.h"

#include <unordered_set>

namespace qbx::ui {
namespace {

// Live windows and the capture. The user-interface thread is the only one that touches them.
std::unordered_set<const Window*>& LiveWindows() {
    static std::unordered_set<const Window*> windows;
    return windows;
}
Window* g_capture = nullptr;

void TellCapture(Window* window, bool held) {
    if (window != nullptr && window->site() != nullptr) window->site()->CaptureChanged(held);
}

}  // namespace

Window::Window() { LiveWindows().insert(this); }

Window::~Window() {
    if (g_capture == this) g_capture = nullptr;
    LiveWindows().erase(this);
}

Window* Window::FromHandle(HWND handle) {
    auto* window = reinterpret_cast<Window*>(handle);
    return LiveWindows().count(window) != 0 ? window : nullptr;
}

void Window::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // A disabled window gets no mouse input, so a capture it kept would swallow the pointer
    // for good: disabling cancels it, as the usual platforms do.
    if (!enabled && g_capture == this) {
        g_capture = nullptr;
        TellCapture(this, false);
    }
    if (site_ != nullptr) site_->EnabledChanged(enabled);
}

}  // namespace qbx::ui

using qbx::ui::g_capture;
using qbx::ui::Window;

HWND GetCapture(void) { return g_capture != nullptr ? g_capture->handle() : nullptr; }

HWND SetCapture(HWND hWnd) {
    Window* window = Window::FromHandle(hWnd);
    if (window == nullptr) return nullptr;
    Window* previous = g_capture;
    if (previous == window) return hWnd;
    g_capture = window;
    qbx::ui::TellCapture(previous, false);
    qbx::ui::TellCapture(window, true);
    return previous != nullptr ? previous->handle() : nullptr;
}

BOOL ReleaseCapture(void) {
    Window* previous = g_capture;
    g_capture = nullptr;
    qbx::ui::TellCapture(previous, false);
    return TRUE;
}

BOOL IsWindowEnabled(HWND hWnd) {
    Window* window = Window::FromHandle(hWnd);
    return window != nullptr && window->enabled() ? TRUE : FALSE;
}
