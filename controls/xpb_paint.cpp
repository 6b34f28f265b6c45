// XpB's painting: every repaint draws the whole surface from one XpBLook.
#include "controls/xpb_paint.h"

#include <string>

#include "controls/color.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/syscolor.h"
#include "platform/text/codepage.h"
#include "platform/text/rounding.h"

namespace qbx::controls {
namespace {

using gdi::kSysButtonFace;
using gdi::kSysButtonHighlight;
using gdi::kSysButtonShadow;
using gdi::kSysButtonText;
using gdi::kSysDarkShadow;

constexpr std::int32_t kWhite = 0xFFFFFF;

constexpr UINT kMeasureFormat = DT_CALCRECT | DT_WORDBREAK | DT_VCENTER | DT_CENTER;  // 0x415
constexpr UINT kDrawFormat = DT_WORDBREAK | DT_VCENTER | DT_CENTER;                   // 0x15
constexpr std::int32_t kPictureGap = 4;
constexpr std::int32_t kContentInset = 4;

// The gradient's step is kept in single precision; each row's amount is computed in double
// precision from it and rounded, a half to even: amount(i) = rounded(-step x i).
std::int32_t GradientAmount(float step, std::int32_t i) {
    return static_cast<std::int32_t>(text::RoundHalfEven(-static_cast<double>(step) * i));
}

// Start of `inner` centred in `extent` from `origin`: rounded((extent - inner) x 0.5 + origin).
// The difference is taken exactly: stored picture sizes may lie anywhere in the 32-bit range,
// and the centred start of any of them still fits.
std::int32_t Centre(std::int32_t extent, std::int64_t inner, std::int32_t origin) {
    return static_cast<std::int32_t>(text::RoundHalfEven(
        (static_cast<double>(extent) - static_cast<double>(inner)) * 0.5 + origin));
}

RECT Offset(RECT r, LONG by) { return RECT{r.left + by, r.top + by, r.right + by, r.bottom + by}; }

enum class RectForm { Fill, Frame };

void FillOrFrameRect(HDC hdc, std::int32_t left, std::int32_t top, std::int32_t right,
                     std::int32_t bottom, std::int32_t color, RectForm form) {
    gdi::Brush brush(static_cast<COLORREF>(TranslateColor(color)));
    const RECT rect{left, top, right, bottom};
    if (form == RectForm::Fill) {
        FillRect(hdc, &rect, brush.get());
    } else {
        FrameRect(hdc, &rect, brush.get());
    }
}

// The three-pixel band inside the frame, in colour `c`, with its lighter top and darker bottom.
void PaintBand(gdi::Surface& s, std::int32_t W, std::int32_t H, std::int32_t c) {
    const HDC hdc = s.hdc();
    FillOrFrameRect(hdc, 1, 2, W - 1, H - 2, c, RectForm::Frame);
    s.Line(2, H - 2, W - 2, H - 2, ShiftColor(c, -40));
    s.Line(2, 1, W - 2, 1, ShiftColor(c, 90));
    s.Line(1, 2, W - 1, 2, ShiftColor(c, 35));
    s.Line(2, 3, 2, H - 3, ShiftColor(c, 20));
    s.Line(W - 3, 3, W - 3, H - 3, ShiftColor(c, 20));
    SetPixelV(hdc, 3, H - 4, static_cast<COLORREF>(c));
    SetPixelV(hdc, W - 4, H - 4, static_cast<COLORREF>(c));
    SetPixelV(hdc, W - 4, 3, static_cast<COLORREF>(ShiftColor(c, 35)));
    SetPixelV(hdc, 3, 3, static_cast<COLORREF>(ShiftColor(c, 35)));
}

// Rounded corners: three pixels of each 2 x 2 block in the container's colour, the inner one in
// the corner colour. The blocks are filled rather than outlined: the bottom-right box spans
// three pixels each way (its far edges lie outside the surface), and its outline alone would
// leave the corner pixel (W - 1, H - 1) in the frame colour.
void PaintCorners(gdi::Surface& s, std::int32_t W, std::int32_t H, std::int32_t back_color,
                  std::int32_t corner_color) {
    const HDC hdc = s.hdc();
    const std::int32_t bg = TranslateColor(back_color);
    const auto corner = static_cast<COLORREF>(corner_color);
    s.Line(0, 0, 1, 1, bg, gdi::LineForm::FilledBox);
    SetPixelV(hdc, 1, 1, corner);
    s.Line(0, H - 2, 1, H, bg, gdi::LineForm::FilledBox);
    SetPixelV(hdc, 1, H - 2, corner);
    s.Line(W - 2, 0, W, 1, bg, gdi::LineForm::FilledBox);
    SetPixelV(hdc, W - 2, 1, corner);
    s.Line(W - 2, H - 2, W, H, bg, gdi::LineForm::FilledBox);
    SetPixelV(hdc, W - 2, H - 2, corner);
}

}  // namespace

void PaintXpBFace(gdi::Surface& s, const XpBLook& look) {
    const HDC hdc = s.hdc();
    const std::int32_t W = look.width;
    const std::int32_t H = look.height;
    const std::int32_t face_base = ShiftColor(TranslateColor(kSysButtonFace), 48);

    if (!look.enabled) {
        FillOrFrameRect(hdc, 0, 0, W, H, ShiftColor(face_base, -24), RectForm::Fill);
        FillOrFrameRect(hdc, 0, 0, W, H, ShiftColor(face_base, -84), RectForm::Frame);
        PaintCorners(s, W, H, look.container_back_color, ShiftColor(face_base, -72));
        return;
    }
    if (H == 0) return;
    if (look.pressed) {
        const float step = 25.0f / static_cast<float>(H);
        const std::int32_t pressed_base = ShiftColor(face_base, -32);
        for (std::int32_t i = 1; i <= H; ++i) {
            s.Line(0, H - i, W, H - i, ShiftColor(pressed_base, GradientAmount(step, i)));
        }
        FillOrFrameRect(hdc, 0, 0, W, H, kSysDarkShadow, RectForm::Frame);
    } else {
        const float step = 50.0f / static_cast<float>(H);
        for (std::int32_t i = 1; i <= H; ++i) {
            s.Line(0, i, W, i, ShiftColor(kWhite, GradientAmount(step, i)));
        }
        FillOrFrameRect(hdc, 0, 0, W, H, kSysDarkShadow, RectForm::Frame);
        if (look.hot || look.focused) {
            const COLORREF band = look.hot ? kXpBHoverBandColor : kXpBFocusBandColor;
            PaintBand(s, W, H, TranslateColor(static_cast<std::int32_t>(band)));
        }
    }
    PaintCorners(s, W, H, look.container_back_color, TranslateColor(kSysDarkShadow));
}

XpBLayout LayOutXpB(HDC hdc, const XpBLook& look) {
    XpBLayout l;
    l.outer = RECT{0, 0, look.width - 1, look.height - 1};
    l.content = RECT{l.outer.left + kContentInset, l.outer.top + kContentInset,
                     l.outer.right - kContentInset + 1, l.outer.bottom - kContentInset + 1};
    const std::int32_t content_width = l.content.right - l.content.left;
    const std::int32_t content_height = l.content.bottom - l.content.top;

    l.picture.top = Centre(content_height, look.picture_height, l.content.top);
    l.picture.bottom = l.picture.top + look.picture_height;
    if (look.caption.empty()) {
        l.picture.left = Centre(content_width, look.picture_width, l.content.left);
        l.picture.right = l.picture.left + look.picture_width;
        return l;
    }

    RECT measured = l.content;
    l.text_params = DRAWTEXTPARAMS{20, 1, 1, 5, 0};
    std::string ansi = text::ToAnsi(look.caption);
    DrawTextExA(hdc, ansi.data(), static_cast<int>(ansi.size()), &measured, kMeasureFormat,
                &l.text_params);
    const std::int32_t cw = measured.right - measured.left;
    const std::int32_t ch = measured.bottom - measured.top;
    l.picture.left = Centre(content_width,
                            std::int64_t{look.picture_width} + kPictureGap + cw, l.content.left);
    l.picture.right = l.picture.left + look.picture_width;
    l.caption.top = Centre(content_height, ch, l.content.top);
    l.caption.left = l.picture.right + kPictureGap;
    l.caption.bottom = l.caption.top + ch;
    l.caption.right = l.caption.left + cw;
    return l;
}

void PaintXpBCaption(HDC hdc, const XpBLook& look, const XpBLayout& layout) {
    if (look.caption.empty()) return;
    std::string ansi = text::ToAnsi(look.caption);
    const int length = static_cast<int>(ansi.size());
    DRAWTEXTPARAMS params = layout.text_params;
    if (look.enabled) {
        ::SetTextColor(hdc, static_cast<COLORREF>(TranslateColor(kSysButtonText)));
        RECT place = Offset(layout.caption, look.pressed ? 1 : 0);
        DrawTextExA(hdc, ansi.data(), length, &place, kDrawFormat, &params);
        return;
    }
    ::SetTextColor(hdc, static_cast<COLORREF>(TranslateColor(kSysButtonHighlight)));
    // One pixel right and down, but the bottom edge stays: the copy is clipped a row shorter.
    const RECT& c = layout.caption;
    RECT highlight{c.left + 1, c.top + 1, c.right + 1, c.bottom};
    DrawTextExA(hdc, ansi.data(), length, &highlight, kDrawFormat, &params);
    ::SetTextColor(hdc, static_cast<COLORREF>(TranslateColor(kSysButtonShadow)));
    RECT shadow = c;
    DrawTextExA(hdc, ansi.data(), length, &shadow, kDrawFormat, &params);
    ::SetTextColor(hdc, static_cast<COLORREF>(TranslateColor(look.fore_color)));
}

RECT XpBPictureDrawRect(const XpBLook& look, const XpBLayout& layout) {
    return Offset(layout.picture, look.pressed ? 1 : 0);
}

void PaintXpBDisabledPicture(HDC hdc, const XpBLook& look, const XpBLayout& layout,
                             std::uint32_t picture_handle, bool is_bitmap) {
    const RECT at = XpBPictureDrawRect(look, layout);
    const UINT flags = is_bitmap ? (DSS_DISABLED | DST_BITMAP)  // 0x24
                                 : (DSS_DISABLED | DST_ICON);   // 0x23
    DrawStateA(hdc, nullptr, nullptr, static_cast<LPARAM>(picture_handle), 0, at.left, at.top, 0,
               0, flags);
}

void PaintXpBPicture(HDC hdc, const XpBLook& look, const XpBLayout& layout, HDC picture_dc) {
    const RECT at = XpBPictureDrawRect(look, layout);
    const int w = at.right - at.left;
    const int h = at.bottom - at.top;
    TransparentBlt(hdc, at.left, at.top, w, h, picture_dc, 0, 0, w, h, 0xFFFFFF);
}

}  // namespace qbx::controls
