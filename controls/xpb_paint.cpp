// XpB's painting: every repaint draws the whole surface from the control's state.
#include <string>

#include "controls/color.h"
#include "controls/xpb.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"
#include "platform/text/codepage.h"
#include "platform/text/rounding.h"
#include "platform/ui/message_pump.h"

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

void Offset(RECT& r, LONG by) {
    r.left += by;
    r.top += by;
    r.right += by;
    r.bottom += by;
}

}  // namespace

void XpB::Refresh() {
    ++repaint_generation_;
    gdi::Surface& s = surface();
    s.SetAutoRedraw(true);
    s.Clear();
    DrawFace(IsPressed_, IsHot_);
    LayoutContent();
    if (!Caption_.empty()) DrawCaption();
    DrawPicture();
    // Turning the retained image off shows what was just drawn.
    s.SetAutoRedraw(false);
}

void XpB::FillOrFrameRect(HDC hdc, std::int32_t left, std::int32_t top, std::int32_t right,
                          std::int32_t bottom, std::int32_t color, BYTE fill) {
    gdi::Brush brush(static_cast<COLORREF>(TranslateColor(color)));
    const RECT rect{left, top, right, bottom};
    if (fill == 1) {
        FillRect(hdc, &rect, brush.get());
    } else {
        FrameRect(hdc, &rect, brush.get());
    }
}

void XpB::DrawFace(BYTE pressed, BYTE hot) {
    gdi::Surface& s = surface();
    const HDC hdc = s.hdc();
    const std::int32_t W = SurfaceWidth_;
    const std::int32_t H = SurfaceHeight_;
    const std::int32_t face_base = ShiftColor(TranslateColor(kSysButtonFace), 48);
    std::int32_t corner_color;

    if (!Enabled()) {
        FillOrFrameRect(hdc, 0, 0, W, H, ShiftColor(face_base, -24), 1);
        FillOrFrameRect(hdc, 0, 0, W, H, ShiftColor(face_base, -84), 0);
        corner_color = ShiftColor(face_base, -72);
    } else {
        FocusFrameColor_ = kFocusFrameColor;
        HoverFrameColor_ = kHoverFrameColor;
        if (H == 0) return;
        if (pressed != 0) {
            const float step = 25.0f / static_cast<float>(H);
            const std::int32_t pressed_base = ShiftColor(face_base, -32);
            for (std::int32_t i = 1; i <= H; ++i) {
                s.Line(0, H - i, W, H - i, ShiftColor(pressed_base, GradientAmount(step, i)));
            }
            FillOrFrameRect(hdc, 0, 0, W, H, kSysDarkShadow, 0);
        } else {
            const float step = 50.0f / static_cast<float>(H);
            for (std::int32_t i = 1; i <= H; ++i) {
                s.Line(0, i, W, i, ShiftColor(kWhite, GradientAmount(step, i)));
            }
            FillOrFrameRect(hdc, 0, 0, W, H, kSysDarkShadow, 0);
            if (hot == 1 || HasFocus_ == 1) {
                const std::int32_t c = TranslateColor(
                    static_cast<std::int32_t>(hot != 0 ? HoverFrameColor_ : FocusFrameColor_));
                FillOrFrameRect(hdc, 1, 2, W - 1, H - 2, c, 0);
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
        }
        corner_color = TranslateColor(kSysDarkShadow);
    }

    // Rounded corners: three pixels of each 2 x 2 block in the container's colour, the inner
    // one in the corner colour. The blocks are filled rather than outlined: the bottom-right
    // box spans three pixels each way (its far edges lie outside the surface), and its outline
    // alone would leave the corner pixel (W - 1, H - 1) in the frame colour.
    const std::int32_t bg = TranslateColor(Ambient().back_color);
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

// Picture, a 4-pixel gap and the caption are centred together as one row; each is centred on
// its own vertically.
void XpB::LayoutContent() {
    OuterBox_ = RECT{0, 0, SurfaceWidth_ - 1, SurfaceHeight_ - 1};
    ContentBox_ = RECT{OuterBox_.left + kContentInset, OuterBox_.top + kContentInset,
                       OuterBox_.right - kContentInset + 1, OuterBox_.bottom - kContentInset + 1};
    const std::int32_t content_width = ContentBox_.right - ContentBox_.left;
    const std::int32_t content_height = ContentBox_.bottom - ContentBox_.top;

    if (Caption_.empty()) {
        PictureRect_.left = Centre(content_width, PictureWidth_, ContentBox_.left);
        PictureRect_.top = Centre(content_height, PictureHeight_, ContentBox_.top);
        PictureRect_.right = PictureRect_.left + PictureWidth_;
        PictureRect_.bottom = PictureRect_.top + PictureHeight_;
        return;
    }

    CaptionRect_ = ContentBox_;
    MeasureCaption();
    const std::int32_t cw = CaptionRect_.right - CaptionRect_.left;
    const std::int32_t ch = CaptionRect_.bottom - CaptionRect_.top;
    PictureRect_.top = Centre(content_height, PictureHeight_, ContentBox_.top);
    PictureRect_.left =
        Centre(content_width, std::int64_t{PictureWidth_} + kPictureGap + cw, ContentBox_.left);
    PictureRect_.bottom = PictureRect_.top + PictureHeight_;
    PictureRect_.right = PictureRect_.left + PictureWidth_;
    CaptionRect_.top = Centre(content_height, ch, ContentBox_.top);
    CaptionRect_.left = PictureRect_.right + kPictureGap;
    CaptionRect_.bottom = CaptionRect_.top + ch;
    CaptionRect_.right = CaptionRect_.left + cw;
}

void XpB::MeasureCaption() {
    TextParams_ = DRAWTEXTPARAMS{20, 1, 1, 5, 0};
    std::string ansi = text::ToAnsi(Caption_);
    DrawTextExA(surface().hdc(), ansi.data(), static_cast<int>(ansi.size()), &CaptionRect_,
                kMeasureFormat, &TextParams_);
}

void XpB::DrawCaption() {
    const HDC hdc = surface().hdc();
    std::string ansi = text::ToAnsi(Caption_);
    const int length = static_cast<int>(ansi.size());
    if (Enabled()) {
        ::SetTextColor(hdc, static_cast<COLORREF>(TranslateColor(kSysButtonText)));
        SavedRect_ = CaptionRect_;
        if (IsPressed_ == 1) Offset(CaptionRect_, 1);
        DrawTextExA(hdc, ansi.data(), length, &CaptionRect_, kDrawFormat, &TextParams_);
        CaptionRect_ = SavedRect_;
    } else {
        const std::int32_t fore = surface().fore_color();
        ::SetTextColor(hdc, static_cast<COLORREF>(TranslateColor(kSysButtonHighlight)));
        // One pixel right and down, but the bottom edge stays: the copy is clipped a row shorter.
        RECT highlight{CaptionRect_.left + 1, CaptionRect_.top + 1, CaptionRect_.right + 1,
                       CaptionRect_.bottom};
        DrawTextExA(hdc, ansi.data(), length, &highlight, kDrawFormat, &TextParams_);
        ::SetTextColor(hdc, static_cast<COLORREF>(TranslateColor(kSysButtonShadow)));
        DrawTextExA(hdc, ansi.data(), length, &CaptionRect_, kDrawFormat, &TextParams_);
        ::SetTextColor(hdc, static_cast<COLORREF>(TranslateColor(fore)));
    }
}

void XpB::DrawPicture() {
    const HDC hdc = surface().hdc();
    const ui::PicturePtr& picture = Picture1_.Picture();
    SavedRect_ = PictureRect_;
    Offset(PictureRect_, IsPressed_);
    if (!Enabled()) {
        const UINT flags = picture->type() == gdi::PictureType::Bitmap
                               ? (DSS_DISABLED | DST_BITMAP)   // 0x24
                               : (DSS_DISABLED | DST_ICON);    // 0x23
        DrawStateA(hdc, nullptr, nullptr, static_cast<LPARAM>(picture->Handle()), 0,
                   PictureRect_.left, PictureRect_.top, 0, 0, flags);
    } else {
        Picture1_.SetAutoRedraw(true);
        const std::uint64_t generation = repaint_generation_;
        ui::ProcessPendingMessages();
        if (generation != repaint_generation_) {
            // A handler run by the pump repainted the control from newer state and restored the
            // layout; copying here would put a stale picture over that face.
            Picture1_.SetAutoRedraw(false);
            return;
        }
        const int w = PictureRect_.right - PictureRect_.left;
        const int h = PictureRect_.bottom - PictureRect_.top;
        TransparentBlt(hdc, PictureRect_.left, PictureRect_.top, w, h, Picture1_.hdc(), 0, 0, w,
                       h, 0xFFFFFF);
        surface().Refresh();
        Picture1_.SetAutoRedraw(false);
    }
    PictureRect_ = SavedRect_;
}

}  // namespace qbx::controls
