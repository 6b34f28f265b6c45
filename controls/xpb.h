// XpB: the plug-in's own push-button. A user control that draws its whole face itself (a
// vertical gradient, a dark frame, rounded corners, an orange hover band, a blue focus band, a
// caption and a picture) and raises "Click".
//
// State: the fields below. Input: the notification handlers move the three flags and ask for a
// repaint (xpb.cpp). Painting: Refresh takes a snapshot of the state (XpBLook) and hands it to
// the painting functions of xpb_paint.h, which draw every pixel from it.
#pragma once

#include <cstdint>
#include <string>

#include "controls/xpb_paint.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/picture.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/user_control.h"

namespace qbx::controls {

class XpB : public ui::UserControl {
public:
    static constexpr char16_t kProgId[] = u"glyvel.XpB";
    static constexpr std::u16string_view kClickEvent = u"Click";
    static constexpr COLORREF kFocusFrameColor = kXpBFocusBandColor;
    static constexpr COLORREF kHoverFrameColor = kXpBHoverBandColor;

    // A button whose surface starts at the given size; its metrics follow at the first Resize.
    explicit XpB(std::int32_t width_px = 0, std::int32_t height_px = 0);

    // Public members.
    void Refresh();
    bool Enabled() const;
    void SetEnabled(bool New_Enabled);
    const std::u16string& Caption() const { return Caption_; }
    void SetCaption(std::u16string New_Caption);
    ui::PicturePtr Picture() const;
    void SetPicture(ui::PicturePtr New_Picture);

    // The character after a single "&" of the caption, upper case.
    std::u16string AccessKeys() const override;
    // A push-button named by its caption (without the access key's "&").
    ui::AccessibleRole Role() const override { return ui::AccessibleRole::PushButton; }
    std::u16string OwnAccessibleName() const override;

    // Read-only view of the state, for the container and for tests.
    std::int32_t PictureWidth() const { return PictureWidth_; }
    std::int32_t PictureHeight() const { return PictureHeight_; }
    bool HasFocus() const { return HasFocus_ != 0; }
    bool IsPressed() const { return IsPressed_ != 0; }
    bool IsHot() const { return IsHot_ != 0; }
    std::int32_t SurfaceWidth() const { return SurfaceWidth_; }
    std::int32_t SurfaceHeight() const { return SurfaceHeight_; }
    // The state as the painting sees it.
    XpBLook Look() const;
    // The layout of the last repaint.
    const RECT& OuterBox() const { return layout_.outer; }
    const RECT& ContentBox() const { return layout_.content; }
    const RECT& PictureRect() const { return layout_.picture; }
    const RECT& CaptionRect() const { return layout_.caption; }
    // The hidden picture holder (83 x 55 pixels) whose image the enabled picture step copies.
    const ui::PictureBox& PictureHolder() const { return Picture1_; }

protected:
    void OnResize() override;
    void OnAmbientChanged(std::u16string_view property_name) override;
    void OnEnterFocus() override;
    void OnExitFocus() override;
    void OnMouseDown(std::int16_t button, std::int16_t shift, float x, float y) override;
    void OnMouseMove(std::int16_t buttons, std::int16_t shift, float x, float y) override;
    void OnMouseUp(std::int16_t button, std::int16_t shift, float x, float y) override;
    void OnAccessKeyPress(std::int16_t key_ascii) override;
    void OnKeyDown(std::int16_t key_code, std::int16_t shift) override;
    void OnKeyUp(std::int16_t key_code, std::int16_t shift) override;
    void OnAccessiblePress() override;
    void OnReadProperties(const ui::PropertyBag& bag) override;
    void OnWriteProperties(ui::PropertyBag& bag) override;

private:
    void UpdateMetrics();
    bool PointerInside(float x, float y) const;

    void PaintPicture(const XpBLook& look);

    std::u16string Caption_;
    std::int32_t PictureWidth_ = 32;
    std::int32_t PictureHeight_ = 32;
    BYTE HasFocus_ = 0;
    BYTE IsPressed_ = 0;
    BYTE IsHot_ = 0;
    // Space went down while the button had the focus: its release clicks.
    bool space_down_ = false;
    std::int32_t SurfaceWidth_ = 0;
    std::int32_t SurfaceHeight_ = 0;
    XpBLayout layout_;
    ui::PictureBox Picture1_{83, 55};
    // Counts repaints, so that a repaint can tell whether one ran nested inside its own.
    std::uint64_t repaint_generation_ = 0;
};

}  // namespace qbx::controls
