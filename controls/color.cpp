#include "controls/color.h"

#include <algorithm>
#include <limits>

#include "platform/runtime_error.h"

namespace qbx::controls {
namespace {

// 32-bit signed arithmetic that raises the overflow error instead of wrapping.
std::int32_t Checked(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        throw RuntimeError::Overflow();
    return static_cast<std::int32_t>(value);
}

std::int32_t Clamp(std::int32_t channel) { return std::clamp<std::int32_t>(channel, 0, 255); }

}  // namespace

std::int32_t ShiftColor(std::int32_t color, std::int32_t amount) {
    // C++ division and remainder truncate toward zero, the remainder taking the dividend's sign.
    const std::int32_t red = color & 255;
    const std::int32_t green = (color / 256) % 256;
    const std::int32_t blue = (color / 65536) % 256;

    const std::int32_t new_red = Checked(std::int64_t{red} + amount);
    const std::int32_t new_green = Checked(std::int64_t{green} + amount);
    const std::int32_t product = Checked(std::int64_t{blue} * amount);
    const std::int32_t new_blue = Checked(std::int64_t{blue} + product / 192);

    return Clamp(new_red) + Clamp(new_green) * 256 + Clamp(new_blue) * 65536;
}

}  // namespace qbx::controls
