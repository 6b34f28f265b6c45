#include "platform/ui/user_control.h"

#include <algorithm>

#include "platform/gdi/surface.h"
#include "platform/text/search.h"

namespace qbx::ui {
// Negative sizes count as 0, both for the surface and for the size in twips, so the two agree from
// the start.
UserControl::UserControl(std::int32_t width_px, std::int32_t height_px)
    : surface_(std::make_unique<gdi::Surface>(std::max(width_px, 0), std::max(height_px, 0))),
      width_twips_(std::max(width_px, 0) * gdi::kTwipsPerPixel),
      height_twips_(std::max(height_px, 0) * gdi::kTwipsPerPixel) {
    // The handler captures this, which holds because the control owns the surface and cannot be
    // copied.
    surface_->SetPresentHandler([this] { ShowImage(); });
}

// Defined here because the header only declares Surface, and destroying the unique_ptr needs the
// complete type.
UserControl::~UserControl() = default;

void UserControl::ShowImage() {
    // Without a site there is nobody to tell; the image stays on the surface.
    if (window_.site() != nullptr) window_.site()->ImageChanged();
}

double UserControl::ScaleWidth() const { return surface_->FromPixels(surface_->width()); }
double UserControl::ScaleHeight() const { return surface_->FromPixels(surface_->height()); }

void UserControl::SetWidth(std::int32_t twips) { ApplySize(twips, height_twips_); }
void UserControl::SetHeight(std::int32_t twips) { ApplySize(width_twips_, twips); }
void UserControl::SetSize(std::int32_t width_twips, std::int32_t height_twips) {
    ApplySize(width_twips, height_twips);
}

void UserControl::ApplySize(std::int32_t width_twips, std::int32_t height_twips) {
    width_twips = std::max(width_twips, 0);
    height_twips = std::max(height_twips, 0);
    // An unchanged size ends here, which also stops a handler that sets the same size again from
    // recursing. The test follows the clamping, so -5 on a control of width 0 is no change.
    if (width_twips == width_twips_ && height_twips == height_twips_) return;
    width_twips_ = width_twips;
    height_twips_ = height_twips;
    const std::int32_t w = gdi::TwipsToPixels(width_twips);
    const std::int32_t h = gdi::TwipsToPixels(height_twips);
    if (w != surface_->width() || h != surface_->height()) {
        surface_->Resize(w, h);
        // The site hears of a change only when the pixel size differs, and after the surface has
        // been resized.
        if (window_.site() != nullptr) window_.site()->SizeChanged();
    }
    OnResize();
}

void UserControl::SetTextEngine(std::shared_ptr<gdi::TextEngine> engine) {
    surface_->SetTextEngine(std::move(engine));
    // Unlike the ambient setters there is no test for an equal value, so each call makes the
    // control hear of "Font".
    OnAmbientChanged(u"Font");
}

void UserControl::SetAmbientBackColor(std::int32_t color) {
    if (ambient_.back_color == color) return;
    ambient_.back_color = color;
    OnAmbientChanged(u"BackColor");
}

void UserControl::SetAmbientForeColor(std::int32_t color) {
    if (ambient_.fore_color == color) return;
    ambient_.fore_color = color;
    OnAmbientChanged(u"ForeColor");
}

void UserControl::SetAmbientDisplayName(std::u16string name) {
    if (ambient_.display_name == name) return;
    ambient_.display_name = std::move(name);
    OnAmbientChanged(u"DisplayName");
}

// A disabled window gets neither mouse nor focus nor key input.
void UserControl::NotifyEnterFocus() {
    if (WindowEnabled()) OnEnterFocus();
}
void UserControl::NotifyExitFocus() {
    if (WindowEnabled()) OnExitFocus();
}
void UserControl::NotifyMouseDown(std::int16_t button, std::int16_t shift, float x, float y) {
    if (WindowEnabled()) OnMouseDown(button, shift, x, y);
}
void UserControl::NotifyMouseMove(std::int16_t buttons, std::int16_t shift, float x, float y) {
    if (WindowEnabled()) OnMouseMove(buttons, shift, x, y);
}
void UserControl::NotifyMouseUp(std::int16_t button, std::int16_t shift, float x, float y) {
    if (WindowEnabled()) OnMouseUp(button, shift, x, y);
}
void UserControl::NotifyClick() {
    if (WindowEnabled()) OnClick();
}
void UserControl::NotifyKeyDown(std::int16_t key_code, std::int16_t shift) {
    if (WindowEnabled()) OnKeyDown(key_code, shift);
}
void UserControl::NotifyKeyUp(std::int16_t key_code, std::int16_t shift) {
    if (WindowEnabled()) OnKeyUp(key_code, shift);
}
void UserControl::NotifyAccessiblePress() {
    if (WindowEnabled()) OnAccessiblePress();
}
// Delivered whatever the enabled state; the control decides what a disabled access key does.
void UserControl::NotifyAccessKeyPress(std::int16_t key_ascii) { OnAccessKeyPress(key_ascii); }
void UserControl::NotifyReadProperties(const PropertyBag& bag) { OnReadProperties(bag); }
void UserControl::NotifyWriteProperties(PropertyBag& bag) { OnWriteProperties(bag); }

void UserControl::Connect(std::u16string_view event, EventHandler handler) {
    // The name is copied because the view may not outlive the call. Connecting the same handler
    // twice makes it run twice.
    connections_.push_back({std::u16string(event), std::move(handler)});
}

void UserControl::RaiseEvent(std::u16string_view event) {
    // By index and up to the count at the start: a handler may connect further handlers
    // (which the next raise calls) without invalidating this loop.
    const std::size_t count = connections_.size();
    // With two connections at the start, a third added by the first handler waits for the next
    // raise.
    for (std::size_t i = 0; i < count; ++i) {
        if (!text::EqualsIgnoreCase(connections_[i].event, event)) continue;
        // The copy is needed because connecting inside the handler can reallocate the vector and
        // destroy the stored function while it runs.
        EventHandler handler = connections_[i].handler;
        handler();
    }
}

}  // namespace qbx::ui
