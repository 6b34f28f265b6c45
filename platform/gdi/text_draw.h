// Text output on a surface, shared by Print and DrawTextExA: one run of glyphs at a line's
// top-left corner, its background in opaque mode, and its underlines, all clipped to a rectangle.
#pragma once

#include <string_view>

#include "platform/gdi/surface.h"

namespace qbx::gdi {

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Draws `text` with the top-left corner of its line box at (x, y) in `color`, clipped to `clip`
// (which the caller has already limited to the surface or not: the surface discards the rest).
// In OPAQUE mode the line box (advance width x line height) is first filled with the bk colour.
void DrawTextRun(Surface& surface, int x, int y, std::u16string_view text, COLORREF color,
                 const PixelRect& clip);

// An underline under the span x .. x + width - 1 of a line whose top is y.
void DrawUnderline(Surface& surface, int x, int y, int width, COLORREF color,
                   const PixelRect& clip);

// The whole surface as a clip rectangle.
PixelRect SurfaceRect(const Surface& surface);
PixelRect Intersect(const PixelRect& a, const PixelRect& b);

}  // namespace qbx::gdi
