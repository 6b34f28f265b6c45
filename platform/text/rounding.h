// Rounding to the nearest integer with a half going to the even neighbour, the one rule used
// wherever a fractional value becomes an integer.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace qbx::text {

// 2.5 → 2, 3.5 → 4, -2.5 → -2, 0.5 → 0. Relies on the default round-to-nearest-even mode.
inline double RoundHalfEven(double value) { return std::nearbyint(value); }

// The rounded value as int32_t, or nullopt when it lies outside the 32-bit signed range
// (or is not a number).
inline std::optional<std::int32_t> RoundHalfEvenToInt32(double value) {
    double r = RoundHalfEven(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
    return static_cast<std::int32_t>(r);
}

}  // namespace qbx::text
