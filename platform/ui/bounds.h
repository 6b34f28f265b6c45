// The place and size of a control or an element, in its container's scale (twips on a form,
// pixels in a picture box).
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/gdi/units.h"
#include "platform/win_types.h"

namespace qbx::ui {

struct Bounds {
    std::int32_t left = 0, top = 0, width = 0, height = 0;

    bool operator==(const Bounds&) const = default;

    // The bounds a SetBounds call asks for: a size below 0 counts as 0.
    static constexpr Bounds Of(std::int32_t left, std::int32_t top, std::int32_t width,
                               std::int32_t height) {
        return {left, top, std::max(width, 0), std::max(height, 0)};
    }

    // In whole pixels, left <= x < right. Each edge is rounded on its own, so that boxes that
    // meet in the scale meet in pixels too.
    RECT PixelRect(gdi::ScaleMode scale) const {
        const double right = static_cast<double>(left) + width;
        const double bottom = static_cast<double>(top) + height;
        return RECT{gdi::ScaleUnitsToPixels(left, scale), gdi::ScaleUnitsToPixels(top, scale),
                    gdi::ScaleUnitsToPixels(right, scale), gdi::ScaleUnitsToPixels(bottom, scale)};
    }

    // Whether the point, in the same scale, lies inside: left <= x < left + width.
    bool Contains(double x, double y) const {
        return x >= left && y >= top && x < static_cast<double>(left) + width &&
               y < static_cast<double>(top) + height;
    }
};

}  // namespace qbx::ui
