#include "controls/xpb.h"

#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/units.h"
#include "platform/text/rounding.h"
#include "platform/ui/access_key.h"
#include "platform/ui/message_pump.h"
#include "platform/ui/window.h"

namespace qbx::controls {
namespace {

constexpr std::int32_t kMinimumPixels = 10;
constexpr std::int32_t kMinimumTwips = kMinimumPixels * gdi::kTwipsPerPixel;
constexpr std::int16_t kSpaceKey = 32;
constexpr std::int16_t kEnterKey = 13;

std::int32_t RoundToInt(double value) {
    return static_cast<std::int32_t>(text::RoundHalfEven(value));
}

}  // namespace

XpB::XpB(std::int32_t width_px, std::int32_t height_px) : UserControl(width_px, height_px) {
    // The surface as designed: window-colour background, 3D dark-shadow fore colour, pixels.
    surface().SetBackColor(gdi::kSysWindow);
    surface().SetForeColor(gdi::kSysDarkShadow);
    surface().SetScaleMode(gdi::ScaleMode::Pixels);
    // Designed with its own pointer: the pointing hand.
    SetPointer(ui::MousePointer::Custom);
}

// ---- public members -------------------------------------------------------------------------

bool XpB::Enabled() const { return WindowEnabled(); }

void XpB::SetEnabled(bool New_Enabled) {
    SetWindowEnabled(New_Enabled);
    space_down_ = false;
    HasFocus_ = 0;
    IsPressed_ = 0;
    IsHot_ = 0;
    Refresh();
}

void XpB::SetCaption(std::u16string New_Caption) {
    Caption_ = std::move(New_Caption);
    Refresh();
}

ui::PicturePtr XpB::Picture() const { return Picture1_.Picture(); }

void XpB::SetPicture(ui::PicturePtr New_Picture) {
    Picture1_.SetPicture(std::move(New_Picture));
    const ui::PicturePtr& held = Picture1_.Picture();
    PictureWidth_ = gdi::HimetricToPixels(held->Width());
    PictureHeight_ = gdi::HimetricToPixels(held->Height());
    Refresh();
}

std::u16string XpB::AccessKeys() const {
    char16_t key = ui::AccessKeyOf(Caption_);
    return key != 0 ? std::u16string(1, key) : std::u16string();
}

// ---- metrics --------------------------------------------------------------------------------

void XpB::UpdateMetrics() {
    surface().SetScaleMode(gdi::ScaleMode::Pixels);
    // The pen needs no setting up here: the surface's lines are always one pixel wide, solid,
    // and copy the pen colour, which is what the face drawing relies on.
    SurfaceWidth_ = RoundToInt(ScaleWidth());
    SurfaceHeight_ = RoundToInt(ScaleHeight());
    // Each of these raises Resize at once, so UpdateMetrics runs again inside and finds the new
    // size before this call goes on.
    if (SurfaceWidth_ < kMinimumPixels) SetWidth(kMinimumTwips);
    if (SurfaceHeight_ < kMinimumPixels) SetHeight(kMinimumTwips);
    Refresh();
}

void XpB::OnResize() { UpdateMetrics(); }

// The container's background colour shows in the corners, so any ambient change repaints.
void XpB::OnAmbientChanged(std::u16string_view /*property_name*/) { UpdateMetrics(); }

// ---- focus and mouse ------------------------------------------------------------------------

void XpB::OnEnterFocus() {
    IsHot_ = 0;
    HasFocus_ = 1;
    Refresh();
}

void XpB::OnExitFocus() {
    space_down_ = false;
    HasFocus_ = 0;
    IsPressed_ = 0;
    IsHot_ = 0;
    Refresh();
}

void XpB::OnMouseDown(std::int16_t button, std::int16_t /*shift*/, float /*x*/, float /*y*/) {
    if (button < 2) {
        IsPressed_ = 1;
        Refresh();
    }
}

bool XpB::PointerInside(float x, float y) const {
    return !(x < 0 || x > ScaleWidth() || y < 0 || y > ScaleHeight());
}

// The control holds the capture exactly while the pointer is over it; the capture keeps mouse
// notifications coming after the pointer has left, which is how the leaving is noticed.
void XpB::OnMouseMove(std::int16_t buttons, std::int16_t /*shift*/, float x, float y) {
    if (GetCapture() != hWnd()) {
        ReleaseCapture();
        if (buttons == ui::kLeftButton) IsPressed_ = 1;
        IsHot_ = 1;
        Refresh();
        SetCapture(hWnd());
    } else if (!PointerInside(x, y)) {
        ReleaseCapture();
        IsHot_ = 0;
        IsPressed_ = 0;
        Refresh();
    }
}

void XpB::OnMouseUp(std::int16_t button, std::int16_t /*shift*/, float x, float y) {
    const bool over = PointerInside(x, y);
    ReleaseCapture();
    IsPressed_ = 0;
    IsHot_ = 0;
    if (button >= 2) return;
    // The released face is on screen before a Click handler (a modal window, say) runs.
    Refresh();
    if (over) RaiseEvent(kClickEvent);
}

void XpB::OnAccessKeyPress(std::int16_t /*key_ascii*/) {
    if (Enabled()) RaiseEvent(kClickEvent);
}

// The keyboard works the focused button as any toolkit's push-button: Space presses it while
// held and clicks on release, Enter clicks at once. The mouse's flags and capture stay as the
// mouse left them, apart from the pressed face that Space shows.
void XpB::OnKeyDown(std::int16_t key_code, std::int16_t /*shift*/) {
    if (key_code == kEnterKey) {
        RaiseEvent(kClickEvent);
    } else if (key_code == kSpaceKey && !space_down_) {
        space_down_ = true;
        IsPressed_ = 1;
        Refresh();
    }
}

void XpB::OnKeyUp(std::int16_t key_code, std::int16_t /*shift*/) {
    if (key_code != kSpaceKey || !space_down_) return;
    space_down_ = false;
    IsPressed_ = 0;
    Refresh();  // released before the Click handler runs, as with the mouse
    RaiseEvent(kClickEvent);
}

// The accessibility's press is Space: pressed, released, Click.
void XpB::OnAccessiblePress() {
    if (space_down_) return;  // Space is held: its release clicks
    OnKeyDown(kSpaceKey, 0);
    OnKeyUp(kSpaceKey, 0);
}

std::u16string XpB::OwnAccessibleName() const {
    std::u16string name;
    for (std::size_t i = 0; i < Caption_.size(); ++i) {
        if (Caption_[i] == u'&' && i + 1 < Caption_.size()) ++i;  // "&x" shows x, "&&" one "&"
        name += Caption_[i];
    }
    return name;
}

// ---- painting ------------------------------------------------------------------------------

XpBLook XpB::Look() const {
    XpBLook look;
    look.width = SurfaceWidth_;
    look.height = SurfaceHeight_;
    look.enabled = Enabled();
    look.pressed = IsPressed_ != 0;
    look.hot = IsHot_ != 0;
    look.focused = HasFocus_ != 0;
    look.caption = Caption_;
    look.picture_width = PictureWidth_;
    look.picture_height = PictureHeight_;
    look.container_back_color = Ambient().back_color;
    look.fore_color = surface().fore_color();
    return look;
}

void XpB::Refresh() {
    ++repaint_generation_;
    const XpBLook look = Look();
    gdi::Surface& s = surface();
    s.SetAutoRedraw(true);
    s.Clear();
    PaintXpBFace(s, look);
    layout_ = LayOutXpB(s.hdc(), look);
    PaintXpBCaption(s.hdc(), look, layout_);
    PaintPicture(look);
    // Turning the retained image off shows what was just drawn.
    s.SetAutoRedraw(false);
}

void XpB::PaintPicture(const XpBLook& look) {
    const ui::PicturePtr& picture = Picture1_.Picture();
    if (!look.enabled) {
        PaintXpBDisabledPicture(surface().hdc(), look, layout_, picture->Handle(),
                                picture->type() == gdi::PictureType::Bitmap);
        return;
    }
    // The holder's image is copied; pending messages run first, so a handler may repaint the
    // control from newer state in between.
    Picture1_.SetAutoRedraw(true);
    const std::uint64_t generation = repaint_generation_;
    const XpBLayout layout = layout_;
    ui::ProcessPendingMessages();
    if (generation == repaint_generation_) {
        PaintXpBPicture(surface().hdc(), look, layout, Picture1_.hdc());
        surface().Refresh();
    }
    // Otherwise the nested repaint drew the newer face; a copy now would put a stale picture
    // over it.
    Picture1_.SetAutoRedraw(false);
}

// ---- persisted values -----------------------------------------------------------------------

void XpB::OnReadProperties(const ui::PropertyBag& bag) {
    Caption_ = bag.ReadString(u"Caption", Ambient().display_name);
    PictureWidth_ = bag.ReadInt32(u"PictureWidth", 32);
    PictureHeight_ = bag.ReadInt32(u"PictureHeight", 32);
    // The stored sizes stand; the picture's own size is not looked at here.
    Picture1_.SetPicture(bag.ReadPicture(u"Picture"));
    SetWindowEnabled(bag.ReadBool(u"Enabled", true));
    UpdateMetrics();
}

void XpB::OnWriteProperties(ui::PropertyBag& bag) {
    bag.Write(u"Caption", Caption_, Ambient().display_name);
    bag.Write(u"Picture", Picture1_.Picture(), ui::PicturePtr());
    bag.Write(u"PictureWidth", PictureWidth_, 32);
    bag.Write(u"PictureHeight", PictureHeight_, 32);
    bag.Write(u"Enabled", Enabled(), true);
}

}  // namespace qbx::controls
