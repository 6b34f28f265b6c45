// The window behind an HWND: identity, enabled state, and the site that shows it on screen.
#pragma once

#include "platform/ui/window.h"

namespace qbx::ui {

// What a window tells whoever puts it on screen (the Qt host widget; nothing in tests). Every
// call comes synchronously, inside the handler that caused it.
class WindowSite {
public:
    virtual ~WindowSite() = default;
    // The window's retained image changed; show it now, before the caller goes on.
    virtual void ImageChanged() = 0;
    // The window gained (true) or lost (false) the mouse capture.
    virtual void CaptureChanged(bool held) = 0;
    virtual void EnabledChanged(bool enabled) = 0;
    // The window's size in pixels changed.
    virtual void SizeChanged() = 0;
};

class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND handle() const { return reinterpret_cast<HWND>(const_cast<Window*>(this)); }
    // The live window a handle names, or nullptr.
    static Window* FromHandle(HWND handle);

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    void SetSite(WindowSite* site) { site_ = site; }
    WindowSite* site() const { return site_; }

private:
    bool enabled_ = true;
    WindowSite* site_ = nullptr;
};

}  // namespace qbx::ui
