// DrawStateA: an image (bitmap, icon, text or a caller's drawing) in its normal or disabled look.
//
// The disabled look is embossed: the image's shape (every pixel that is opaque and not pure
// white) is painted once in the button highlight colour one pixel right and down, then in the
// button shadow colour in place. DSS_MONO paints the shape in the brush's colour instead.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/handles.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"

namespace qbx::gdi {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr long long kScratchLimit = 1 << 14;

// An image to draw: its size and a way to read its pixels.
struct Image {
    int width = 0;
    int height = 0;
    std::function<PixelA(int, int)> pixel;
};

bool InShape(PixelA p) { return AlphaOf(p) >= 128 && ColorOf(p) != kWhite; }

void PaintShape(Surface& dst, const Image& image, int x, int y, int cx, int cy, COLORREF color) {
    for (int j = 0; j < cy && j < image.height; ++j)
        for (int i = 0; i < cx && i < image.width; ++i)
            if (InShape(image.pixel(i, j))) dst.SetPixel(x + i, y + j, color);
}

void PaintNormal(Surface& dst, const Image& image, int x, int y, int cx, int cy) {
    for (int j = 0; j < cy && j < image.height; ++j)
        for (int i = 0; i < cx && i < image.width; ++i) {
            PixelA p = image.pixel(i, j);
            dst.BlendPixel(x + i, y + j, ColorOf(p), AlphaOf(p));
        }
}

Image FromPicture(std::shared_ptr<const Picture> picture) {
    Image image;
    image.width = picture->pixel_width();
    image.height = picture->pixel_height();
    image.pixel = [picture](int x, int y) { return picture->PixelAt(x, y); };
    return image;
}

// An image drawn by `paint` onto a scratch surface of cx x cy whose pixels start as `ground`
// (a copy of the destination for the normal look, white for the shape of the disabled look).
Image FromScratch(const Surface& dst, int x, int y, int cx, int cy, bool copy_ground,
                  const std::function<void(Surface&)>& paint) {
    // Only the part that can reach the destination (one more pixel for the embossed copy) is
    // kept; the scratch surface's origin stays at (x, y).
    cx = static_cast<int>(std::clamp<long long>(
        std::min<long long>(cx, static_cast<long long>(dst.width()) - x + 1), 0, kScratchLimit));
    cy = static_cast<int>(std::clamp<long long>(
        std::min<long long>(cy, static_cast<long long>(dst.height()) - y + 1), 0, kScratchLimit));
    auto scratch = std::make_shared<Surface>(cx, cy);
    scratch->SetBackColor(static_cast<std::int32_t>(kWhite));
    if (copy_ground)
        for (int j = 0; j < cy; ++j)
            for (int i = 0; i < cx; ++i) {
                COLORREF c = dst.Pixel(x + i, y + j);
                if (c != CLR_INVALID) scratch->SetPixel(i, j, c);
            }
    scratch->SetTextColor(RGB(0, 0, 0));
    scratch->SetFont(dst.font());
    scratch->SetTextEngine(std::shared_ptr<TextEngine>(&dst.text_engine(), [](TextEngine*) {}));
    paint(*scratch);
    Image image;
    image.width = cx;
    image.height = cy;
    image.pixel = [scratch](int i, int j) { return Opaque(scratch->Pixel(i, j)); };
    return image;
}

}  // namespace
}  // namespace qbx::gdi

BOOL DrawStateA(HDC hdc, HBRUSH brush, DRAWSTATEPROC callback, LPARAM lData, WPARAM wData, int x,
                int y, int cx, int cy, UINT flags) {
    using namespace qbx::gdi;
    Surface* surface = Surface::FromHdc(hdc);
    if (!surface || cx < 0 || cy < 0) return FALSE;
    const UINT kind = flags & 0x000Fu;
    const bool disabled = (flags & DSS_DISABLED) != 0;
    const bool mono = (flags & DSS_MONO) != 0;
    std::optional<COLORREF> mono_color;
    if (mono) {
        mono_color = handles::BrushColor(brush);
        if (!mono_color) mono_color = surface->text_color();
    }
    // Drawn as it is only when neither disabled nor mono; otherwise only its shape counts.
    const bool normal = !disabled && !mono;

    Image image;
    switch (kind) {
        case DST_BITMAP:
        case DST_ICON: {
            auto id = static_cast<std::uint32_t>(lData);
            auto picture = kind == DST_BITMAP
                               ? Picture::FromBitmapHandle(handles::FromId<HBITMAP>(id))
                               : Picture::FromIconHandle(handles::FromId<HICON>(id));
            if (!picture) return FALSE;
            image = FromPicture(picture);
            break;
        }
        case DST_TEXT:
        case DST_PREFIXTEXT: {
            const char* text = reinterpret_cast<const char*>(lData);
            if (!text) return FALSE;
            const int length =
                wData != 0 ? static_cast<int>(wData) : static_cast<int>(std::strlen(text));
            UINT format = DT_SINGLELINE | DT_NOCLIP | (kind == DST_TEXT ? DT_NOPREFIX : 0u);
            if (flags & DSS_HIDEPREFIX) format |= DT_HIDEPREFIX;
            if (flags & DSS_PREFIXONLY) format |= DT_PREFIXONLY;
            if (cx == 0 || cy == 0) {
                RECT measure{0, 0, 0, 0};
                DrawTextExA(surface->hdc(), const_cast<char*>(text), length, &measure,
                            format | DT_CALCRECT, nullptr);
                if (cx == 0) cx = measure.right;
                if (cy == 0) cy = measure.bottom;
            }
            const COLORREF text_color = surface->text_color();
            image = FromScratch(*surface, x, y, cx, cy, normal, [&](Surface& scratch) {
                if (normal) scratch.SetTextColor(text_color);
                RECT box{0, 0, cx, cy};
                DrawTextExA(scratch.hdc(), const_cast<char*>(text), length, &box, format, nullptr);
            });
            break;
        }
        case DST_COMPLEX: {
            if (!callback || cx == 0 || cy == 0) return FALSE;
            image = FromScratch(*surface, x, y, cx, cy, normal, [&](Surface& scratch) {
                callback(scratch.hdc(), lData, wData, cx, cy);
            });
            break;
        }
        default:
            return FALSE;
    }
    if (cx == 0) cx = image.width;
    if (cy == 0) cy = image.height;

    if (normal) {
        PaintNormal(*surface, image, x, y, cx, cy);
    } else if (disabled) {
        PaintShape(*surface, image, x + 1, y + 1, cx, cy, GetSysColor(COLOR_BTNHIGHLIGHT));
        PaintShape(*surface, image, x, y, cx, cy, GetSysColor(COLOR_BTNSHADOW));
    } else {
        PaintShape(*surface, image, x, y, cx, cy, *mono_color);
    }
    return TRUE;
}
