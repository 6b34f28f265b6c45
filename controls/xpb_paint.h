// XpB's painting as free functions of a state snapshot: the control builds an XpBLook from its
// fields, lays the content out and hands both to the painters, which read nothing else.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"

namespace qbx::gdi {
class Surface;
}

namespace qbx::controls {

inline constexpr COLORREF kXpBFocusBandColor = RGB(140, 170, 230);
inline constexpr COLORREF kXpBHoverBandColor = RGB(225, 153, 71);

// Everything one repaint of the push-button depends on.
struct XpBLook {
    std::int32_t width = 0;   // surface size, pixels
    std::int32_t height = 0;
    bool enabled = true;
    bool pressed = false;
    bool hot = false;
    bool focused = false;
    std::u16string caption;
    std::int32_t picture_width = 32;
    std::int32_t picture_height = 32;
    std::int32_t container_back_color = 0;  // ambient back colour: shows in the corners
    std::int32_t fore_color = 0;            // the surface's fore colour, restored after an emboss
};

// Where the content goes. The picture and caption rectangles are the unpressed places; a
// pressed button draws both one pixel right and down of them.
struct XpBLayout {
    RECT outer{};
    RECT content{};
    RECT picture{};
    RECT caption{};  // empty without a caption
    DRAWTEXTPARAMS text_params{};
};

// The gradient, the frame, the hover or focus band and the rounded corners.
void PaintXpBFace(gdi::Surface& surface, const XpBLook& look);
// Picture, a 4-pixel gap and the caption centred together as one row; the caption is measured
// with the surface's font.
XpBLayout LayOutXpB(HDC hdc, const XpBLook& look);
// The caption: in the button-text colour, or embossed when disabled.
void PaintXpBCaption(HDC hdc, const XpBLook& look, const XpBLayout& layout);
// Where the picture is drawn: its layout place, one pixel right and down when pressed.
RECT XpBPictureDrawRect(const XpBLook& look, const XpBLayout& layout);
// The disabled picture: embossed from its handle (a bitmap or an icon).
void PaintXpBDisabledPicture(HDC hdc, const XpBLook& look, const XpBLayout& layout,
                             std::uint32_t picture_handle, bool is_bitmap);
// The enabled picture: copied from the picture holder's image, white as transparent.
void PaintXpBPicture(HDC hdc, const XpBLook& look, const XpBLayout& layout, HDC picture_dc);

}  // namespace qbx::controls
