// Reads the whole number that follows a "%" in an address.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qbx::encoder {

// Reads the leading number of `text` and rounds it to a whole number, a half going to the even
// neighbour. The decimal value as written is rounded, digit by digit, so no precision is lost on
// the way: "2.5000000000000000001" gives 3 and "2147483647.4999999999999" gives 2147483647.
//
// Blanks, tabs and line feeds are ignored wherever they stand. The number is an optional sign,
// decimal digits with at most one period, and an optional exponent (E or D in either case, an
// optional sign, digits); or "&H" followed by hexadecimal digits, or "&O" followed by octal
// digits (H and O in either case). Reading stops at the first character that cannot continue the
// number; when no digit is read the value is 0.
//
// The hexadecimal and octal forms read any number of digits as a non-negative value; a bare "&"
// followed by digits is no number (value 0). The result is nullopt when the rounded value lies
// outside the signed 32-bit range or is too large to represent at all.
std::optional<std::int32_t> ReadLeadingWholeNumber(std::u16string_view text);

}  // namespace qbx::encoder
