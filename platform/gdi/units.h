// Lengths of the drawing layer: twips (1/1440 inch), pixels at 96 to the inch, HIMETRIC
// (1/100 mm) and typographic points. Every conversion to a whole unit rounds to the nearest
// integer, a half to the even neighbour.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/text/rounding.h"

namespace qbx::gdi {

inline constexpr std::int32_t kTwipsPerPixel = 15;
inline constexpr double kPixelsPerInch = 96.0;
inline constexpr double kHimetricPerInch = 2540.0;
inline constexpr double kPointsPerInch = 72.0;

// Pixels of a length in twips (or a coordinate), not yet rounded.
inline constexpr double TwipsToPixelsExact(double twips) { return twips / kTwipsPerPixel; }
inline constexpr double PixelsToTwips(double pixels) { return pixels * kTwipsPerPixel; }

inline std::int32_t TwipsToPixels(std::int32_t twips) {
    return static_cast<std::int32_t>(text::RoundHalfEven(TwipsToPixelsExact(twips)));
}

inline std::int32_t PixelsToHimetric(int pixels) {
    return static_cast<std::int32_t>(
        text::RoundHalfEven(static_cast<double>(pixels) * kHimetricPerInch / kPixelsPerInch));
}

inline std::int32_t HimetricToPixels(std::int32_t himetric) {
    return static_cast<std::int32_t>(
        text::RoundHalfEven(static_cast<double>(himetric) * kPixelsPerInch / kHimetricPerInch));
}

// Pixels of a font size in points, rounded (8 pt → 11 px).
inline double PointsToPixels(double points) {
    return text::RoundHalfEven(points * kPixelsPerInch / kPointsPerInch);
}

// The forms toolkit's scale modes (its own numbering): coordinates of Line, PSet, CurrentX and
// CurrentY, TextWidth and TextHeight are in this unit. The GDI calls always work in pixels.
enum class ScaleMode { Twips = 1, Pixels = 3 };

// A coordinate or length in `scale` as whole pixels, rounded a half to even. Not a number gives
// 0, and values beyond 2^28 pixels either way are pinned there, so that integer arithmetic on the
// result stays in range.
inline int ScaleUnitsToPixels(double value, ScaleMode scale) {
    constexpr double kLimit = 1 << 28;
    double pixels = scale == ScaleMode::Twips ? TwipsToPixelsExact(value) : value;
    if (std::isnan(pixels)) return 0;
    pixels = std::clamp(pixels, -kLimit, kLimit);
    return static_cast<int>(text::RoundHalfEven(pixels));
}

// Whole pixels in `scale`'s unit.
inline double PixelsToScaleUnits(int pixels, ScaleMode scale) {
    return scale == ScaleMode::Twips ? PixelsToTwips(pixels) : static_cast<double>(pixels);
}

}  // namespace qbx::gdi
