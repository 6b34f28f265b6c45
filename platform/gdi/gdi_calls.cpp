// gdi32, user32 and msimg32 calls on surfaces: brushes, rectangles, pixels and copies.
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/handles.h"
#include "platform/gdi/surface.h"

using qbx::gdi::Surface;
namespace handles = qbx::gdi::handles;

namespace {

// Calls that take an HDC resolve it here and test for null before touching the surface, which
// turns a bad handle into a failure return.
Surface* SurfaceOf(HDC hdc) { return Surface::FromHdc(hdc); }

// Reads source pixels for a copy. When source and destination are one surface, the copy reads
// from a snapshot taken before anything is written.
class SourceReader {
public:
    SourceReader(const Surface& src, const Surface& dst) : src_(src) {
        // Shifting a row A B C right by one within one surface would give A A A if read live,
        // since each write feeds the next read; the snapshot gives A A B.
        if (&src == &dst) snapshot_ = src.pixels();
    }
    // CLR_INVALID outside the source.
    COLORREF At(long long x, long long y) const {
        if (x < 0 || y < 0 || x >= src_.width() || y >= src_.height()) return CLR_INVALID;
        // The snapshot is empty when source and destination differ, so live pixels can be read.
        if (snapshot_.empty()) return src_.Pixel(static_cast<int>(x), static_cast<int>(y));
        return snapshot_[static_cast<std::size_t>(y) * static_cast<std::size_t>(src_.width()) +
                         static_cast<std::size_t>(x)];
    }

private:
    const Surface& src_;
    std::vector<COLORREF> snapshot_;
};

// The range of offsets 0 <= i < extent for which both origin_a + i and origin_b + i lie in
// [0, limit_a) and [0, limit_b).
std::pair<long long, long long> ClipSpan(long long extent, long long origin_a, long long limit_a,
                                         long long origin_b, long long limit_b) {
    // With extent 10, source origin -2 and width 5, destination origin 1 and width 4, from is
    // max(0, 2, -1) = 2 and to is min(10, 7, 3) = 3, so only offset 2 is copied. Working in long
    // long keeps the negations and differences of int coordinates from overflowing.
    long long from = std::max({0LL, -origin_a, -origin_b});
    long long to = std::min({extent, limit_a - origin_a, limit_b - origin_b});
    // Without any overlap, to can fall below from; raising it yields an empty range.
    return {from, std::max(from, to)};
}

}  // namespace

HBRUSH CreateSolidBrush(COLORREF color) {
    return handles::FromId<HBRUSH>(handles::AddBrush(color & 0xFFFFFFu));
}

BOOL DeleteObject(HGDIOBJ object) {
    return handles::RemoveBrush(handles::ToId(object)) ? TRUE : FALSE;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    Surface* s = SurfaceOf(hdc);
    return s ? s->SetTextColor(color) : CLR_INVALID;
}

COLORREF GetTextColor(HDC hdc) {
    Surface* s = SurfaceOf(hdc);
    return s ? s->text_color() : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode) {
    Surface* s = SurfaceOf(hdc);
    return s ? s->SetBkMode(mode) : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    Surface* s = SurfaceOf(hdc);
    return s ? s->SetBkColor(color) : CLR_INVALID;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
    Surface* s = SurfaceOf(hdc);
    // Reading the pixel first serves as the bounds test, because CLR_INVALID marks a position
    // outside the surface.
    if (!s || s->Pixel(x, y) == CLR_INVALID) return FALSE;
    s->SetPixel(x, y, color);
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    Surface* s = SurfaceOf(hdc);
    return s ? s->Pixel(x, y) : CLR_INVALID;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    Surface* s = SurfaceOf(hdc);
    std::optional<COLORREF> color = handles::BrushColor(brush);
    // A null brush ends here too: id 0 is neither a system colour brush nor a number the handle
    // table gives out.
    if (!s || !rect || !color) return 0;
    s->FillPixels(rect->left, rect->top, rect->right, rect->bottom, *color);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    Surface* s = SurfaceOf(hdc);
    std::optional<COLORREF> color = handles::BrushColor(brush);
    if (!s || !rect || !color) return 0;
    const int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
    if (l >= r || t >= b) return 1;
    // The four strips share their corners, and in a rectangle one pixel wide or high they
    // coincide; one solid colour makes the repeated painting harmless.
    s->FillPixels(l, t, r, t + 1, *color);  // top row
    s->FillPixels(l, b - 1, r, b, *color);  // bottom row
    s->FillPixels(l, t, l + 1, b, *color);  // left column
    s->FillPixels(r - 1, t, r, b, *color);  // right column
    return 1;
}

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
    Surface* d = SurfaceOf(dst);
    Surface* s = SurfaceOf(src);
    if (!d || !s || rop != SRCCOPY || cx < 0 || cy < 0) return FALSE;
    SourceReader source(*s, *d);
    // Offsets are clipped against both surfaces, so At cannot return CLR_INVALID in the loop below
    // and its result is written untested.
    auto [i0, i1] = ClipSpan(cx, x1, s->width(), x, d->width());
    auto [j0, j1] = ClipSpan(cy, y1, s->height(), y, d->height());
    for (long long j = j0; j < j1; ++j)
        for (long long i = i0; i < i1; ++i)
            d->SetPixel(static_cast<int>(x + i), static_cast<int>(y + j),
                        source.At(x1 + i, y1 + j));
    return TRUE;
}

BOOL TransparentBlt(HDC dst, int xDst, int yDst, int wDst, int hDst, HDC src, int xSrc, int ySrc,
                    int wSrc, int hSrc, UINT transparent) {
    Surface* d = SurfaceOf(dst);
    Surface* s = SurfaceOf(src);
    if (!d || !s || wDst < 0 || hDst < 0 || wSrc < 0 || hSrc < 0) return FALSE;
    // Zero sizes must leave before the loops, which divide by wDst and hDst.
    if (wDst == 0 || hDst == 0 || wSrc == 0 || hSrc == 0) return TRUE;
    SourceReader source(*s, *d);
    const COLORREF key = transparent & 0xFFFFFFu;
    // Only destination pixels on the surface are visited; equal sizes map one to one, otherwise
    // each destination pixel takes the nearest source pixel.
    auto [i0, i1] = ClipSpan(wDst, xDst, d->width(), xDst, d->width());
    auto [j0, j1] = ClipSpan(hDst, yDst, d->height(), yDst, d->height());
    for (long long j = j0; j < j1; ++j) {
        // Doubling a height of 2 to 4 maps j = 0, 1, 2, 3 to source rows 0, 0, 1, 1. The product
        // is 64-bit because j is long long.
        const long long sy = ySrc + j * hSrc / hDst;
        for (long long i = i0; i < i1; ++i) {
            COLORREF c = source.At(xSrc + i * wSrc / wDst, sy);
            // The spans above clip the destination only, so source positions off the surface are
            // caught here by CLR_INVALID.
            if (c != CLR_INVALID && c != key)
                d->SetPixel(static_cast<int>(xDst + i), static_cast<int>(yDst + j), c);
        }
    }
    return TRUE;
}
