// User controls: child windows that a form hosts, drawing themselves on a retained surface and
// keeping design-time values in the container's property bag.
//
// A control is driven by its container through the Notify* entry points (the host widget calls
// them for real input; tests call them directly) and answers through the protected On*
// handlers. Mouse, click, key and focus notifications do not reach a disabled window (the
// access key does: the control decides what it means then). Everything runs on
// the user-interface thread, and calls nest: setting the extender's size inside a handler
// raises Resize at once, before the setter returns.
//
// Siting a control on a form, in this order: set the ambient properties (display name, back
// colour), NotifyReadProperties with the form's stored values (skip it for a new instance),
// SetSize with the extender's size in twips, then put it on screen in a ControlHost
// (platform/ui/qt/control_host.h, inside qbxplatform) and connect its events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/syscolor.h"
#include "platform/gdi/units.h"
#include "platform/ui/property_bag.h"
#include "platform/ui/window_object.h"

namespace qbx::gdi {
class Surface;
class TextEngine;
}

namespace qbx::ui {

// Button codes of MouseDown and MouseUp; MouseMove receives the mask of the held buttons.
enum MouseButton : std::int16_t { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };
// Shift argument of mouse and key notifications.
enum ShiftMask : std::int16_t { kShiftMask = 1, kCtrlMask = 2, kAltMask = 4 };

// What a user control is to a screen reader.
enum class AccessibleRole { Client, PushButton, CheckBox };

// The pointer shown over a control: the system arrow, or the control's own pointer (a hand).
enum class MousePointer { Default = 0, Custom = 99 };

// Ambient properties: what the container tells its controls about itself.
struct AmbientProperties {
    std::int32_t back_color = gdi::kSysButtonFace;
    std::int32_t fore_color = gdi::kSysButtonText;
    std::u16string display_name;  // the instance's name on its form, e.g. "cmdCrypt"
};

class UserControl {
public:
    // The surface starts as `width_px` x `height_px` pixels.
    explicit UserControl(std::int32_t width_px = 0, std::int32_t height_px = 0);
    virtual ~UserControl();
    UserControl(const UserControl&) = delete;
    UserControl& operator=(const UserControl&) = delete;

    // The control's own window.
    HWND hWnd() const { return window_.handle(); }
    Window& window() { return window_; }
    const Window& window() const { return window_; }
    bool WindowEnabled() const { return window_.enabled(); }
    void SetWindowEnabled(bool enabled) { window_.SetEnabled(enabled); }

    // The drawing surface: the client area, in pixels; its pixels are the retained image.
    gdi::Surface& surface() { return *surface_; }
    const gdi::Surface& surface() const { return *surface_; }
    // Tells the window's site to show the retained image now.
    void ShowImage();

    // Client size in the surface's scale (pixels, or twips when the surface scales in twips).
    double ScaleWidth() const;
    double ScaleHeight() const;

    // The extender: the container's view of the control's size, in twips. A change of the
    // pixel size raises Resize before the setter returns.
    std::int32_t Width() const { return width_twips_; }
    std::int32_t Height() const { return height_twips_; }
    void SetWidth(std::int32_t twips);
    void SetHeight(std::int32_t twips);
    void SetSize(std::int32_t width_twips, std::int32_t height_twips);

    const AmbientProperties& Ambient() const { return ambient_; }
    // Each change raises AmbientChanged with the property's name ("BackColor", ...).
    void SetAmbientBackColor(std::int32_t color);
    void SetAmbientForeColor(std::int32_t color);
    void SetAmbientDisplayName(std::u16string name);

    // The container's text engine changed (the display came up after the control was made):
    // the surface takes it and the control hears AmbientChanged("Font"), to measure and draw
    // its text anew.
    void SetTextEngine(std::shared_ptr<gdi::TextEngine> engine);

    // Container side: the notifications. Coordinates are in the surface's scale.
    void NotifyEnterFocus();
    void NotifyExitFocus();
    void NotifyMouseDown(std::int16_t button, std::int16_t shift, float x, float y);
    void NotifyMouseMove(std::int16_t buttons, std::int16_t shift, float x, float y);
    void NotifyMouseUp(std::int16_t button, std::int16_t shift, float x, float y);
    void NotifyClick();
    void NotifyKeyDown(std::int16_t key_code, std::int16_t shift);
    void NotifyKeyUp(std::int16_t key_code, std::int16_t shift);
    void NotifyAccessKeyPress(std::int16_t key_ascii);
    void NotifyReadProperties(const PropertyBag& bag);
    void NotifyWriteProperties(PropertyBag& bag);

    MousePointer Pointer() const { return pointer_; }
    void SetPointer(MousePointer pointer) { pointer_ = pointer; }

    // The characters that act as the control's access keys (upper case), for the container.
    virtual std::u16string AccessKeys() const { return {}; }

    // How a screen reader sees the control: what it is, the name it gives itself (its caption;
    // the container may name it otherwise) and, for one that can be checked, whether it is.
    virtual AccessibleRole Role() const { return AccessibleRole::Client; }
    virtual std::u16string OwnAccessibleName() const { return {}; }
    virtual std::optional<bool> AccessibleChecked() const { return std::nullopt; }
    // The accessibility's press (a screen reader's "press" or "toggle"): what the control's own
    // key does. Not delivered to a disabled window.
    void NotifyAccessiblePress();

    // Events raised to the container. Handlers run in the order they were connected.
    using EventHandler = std::function<void()>;
    void Connect(std::u16string_view event, EventHandler handler);

    // Whether the control told its container that a stored value changed (PropertyChanged).
    bool StoredValuesChanged() const { return stored_values_changed_; }

protected:
    virtual void OnResize() {}
    virtual void OnAmbientChanged(std::u16string_view /*property_name*/) {}
    virtual void OnEnterFocus() {}
    virtual void OnExitFocus() {}
    virtual void OnMouseDown(std::int16_t, std::int16_t, float, float) {}
    virtual void OnMouseMove(std::int16_t, std::int16_t, float, float) {}
    virtual void OnMouseUp(std::int16_t, std::int16_t, float, float) {}
    virtual void OnClick() {}
    virtual void OnKeyDown(std::int16_t, std::int16_t) {}
    virtual void OnKeyUp(std::int16_t, std::int16_t) {}
    virtual void OnAccessKeyPress(std::int16_t) {}
    virtual void OnAccessiblePress() {}
    virtual void OnReadProperties(const PropertyBag&) {}
    virtual void OnWriteProperties(PropertyBag&) {}

    void RaiseEvent(std::u16string_view event);
    // Tells the container that a stored value changed.
    void PropertyChanged(std::u16string_view /*property_name*/) { stored_values_changed_ = true; }

private:
    void ApplySize(std::int32_t width_twips, std::int32_t height_twips);

    Window window_;
    std::unique_ptr<gdi::Surface> surface_;
    std::int32_t width_twips_ = 0;
    std::int32_t height_twips_ = 0;
    AmbientProperties ambient_;
    struct Connection {
        std::u16string event;
        EventHandler handler;
    };
    std::vector<Connection> connections_;
    bool stored_values_changed_ = false;
    MousePointer pointer_ = MousePointer::Default;
};

}  // namespace qbx::ui
