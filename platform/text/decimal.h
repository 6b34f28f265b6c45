// Whole numbers as the plug-in's texts show them.
#pragma once

#include <string>

namespace qbx::text {

// The decimal digits of `value`, with "-" before a negative one: "1", "32", "-5".
inline std::u16string Decimal(long long value) {
    std::u16string digits;
    for (char c : std::to_string(value)) digits.push_back(static_cast<char16_t>(c));
    return digits;
}

}  // namespace qbx::text
