/*
 * Checks two functions that work on colours held as signed 32-bit integers. The shifting tests run
 * a table of colour, amount and expected result through one parameterised test, then cover
 * negative colours and 32-bit overflow separately. They pin down that red and green move by the
 * amount itself, blue by a scaled share of it, and that results are clamped to 0 to 255. The
 * translating tests show that plain colours pass through unchanged, while values with the top bit
 * set are resolved through `GetSysColor`.
 */
#include "controls/color.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/runtime_error.h"

namespace {

using qbx::controls::ShiftColor;
using qbx::controls::TranslateColor;

// `RGB` yields an unsigned value; the cast to the signed type lets the result stand in braced
// initialisers without a narrowing error.
constexpr std::int32_t Rgb(int r, int g, int b) { return static_cast<std::int32_t>(RGB(r, g, b)); }

struct ShiftCase {
    std::int32_t color;
    std::int32_t amount;
    std::int32_t expected;
};

// "R255G255B255ByMinus50": the colour's channels and the amount as a test name.
std::string ShiftName(const ShiftCase& c) {
    // Red is in the lowest byte, green in the next and blue in the third, hence the shifts 0, 8
    // and 16 used below.
    const auto channel = [&](int shift) { return std::to_string((c.color >> shift) & 255); };
    // Test names cannot contain a minus sign, so -50 is spelled "Minus50".
    const std::string amount = c.amount < 0 ? "Minus" + std::to_string(-c.amount)
                                            : std::to_string(c.amount);
    // The name is built from colour and amount only, so two rows that share both would clash even
    // if their expected results differed.
    return "R" + channel(0) + "G" + channel(8) + "B" + channel(16) + "By" + amount;
}

class ShiftColorTest : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftColorTest, GivesTheShiftedColour) {
    const ShiftCase& c = GetParam();
    // On failure the colour is printed in hex, where its channels can be read off, and the amount
    // in decimal.
    EXPECT_EQ(ShiftColor(c.color, c.amount), c.expected)
        << std::hex << "colour 0x" << c.color << " amount " << std::dec << c.amount;
}

// For white and -50, red and green give 255 - 50 = 205. Blue moves by 255 * -50 / 192 = -66.4, cut
// to -66, which gives 189; rounding down instead would give 188. At blue 192 the share equals the
// amount, so 192 with 48 gives 240 in all channels.
INSTANTIATE_TEST_SUITE_P(Cases, ShiftColorTest,
                         ::testing::Values(
                             // An amount of 0 changes nothing.
                             ShiftCase{Rgb(12, 200, 77), 0, Rgb(12, 200, 77)},
                             ShiftCase{Rgb(255, 255, 255), 0, Rgb(255, 255, 255)},
                             // Blue moves by blue * amount / 192, truncated toward zero.
                             ShiftCase{Rgb(255, 255, 255), -50, Rgb(205, 205, 189)},
                             ShiftCase{Rgb(255, 255, 255), -2, Rgb(253, 253, 253)},
                             ShiftCase{Rgb(255, 255, 255), -1, Rgb(254, 254, 254)},
                             ShiftCase{Rgb(255, 255, 255), -45, Rgb(210, 210, 196)},
                             ShiftCase{Rgb(255, 255, 255), -8, Rgb(247, 247, 245)},
                             ShiftCase{Rgb(192, 192, 192), 48, Rgb(240, 240, 240)},
                             ShiftCase{Rgb(128, 128, 128), -84, Rgb(44, 44, 72)},
                             // Blue below 192 moves less than the amount, above more.
                             ShiftCase{Rgb(0, 0, 96), 20, Rgb(20, 20, 106)},
                             ShiftCase{Rgb(100, 50, 0), 30, Rgb(130, 80, 0)},
                             // Clamping at both ends, each channel on its own.
                             ShiftCase{Rgb(0, 0, 0), -1, Rgb(0, 0, 0)},
                             ShiftCase{Rgb(0, 0, 0), -100000, Rgb(0, 0, 0)},
                             ShiftCase{Rgb(255, 255, 255), 1, Rgb(255, 255, 255)},
                             ShiftCase{Rgb(255, 255, 255), 100000, Rgb(255, 255, 255)},
                             ShiftCase{Rgb(250, 10, 200), 10, Rgb(255, 20, 210)},
                             ShiftCase{Rgb(250, 10, 200), -20, Rgb(230, 0, 180)},
                             // The focus and hover colours of the push-button.
                             ShiftCase{Rgb(140, 170, 230), 90, Rgb(230, 255, 255)},
                             ShiftCase{Rgb(225, 153, 71), -40, Rgb(185, 113, 57)},
                             // The button face base: button face 240 lightened by 48.
                             ShiftCase{Rgb(240, 240, 240), 48, Rgb(255, 255, 255)}),
                         [](const auto& info) { return ShiftName(info.param); });

// Masking each channel to 8 bits would give 255 for green and blue of -1, so these cases tell
// division from masking. In the second, blue's share -2 * 10 / 192 truncates to 0, leaving -2 to
// be clamped.
TEST(ShiftColor, ChannelsOfANegativeValueFollowTruncatingDivision) {
    // -1 is 0xFFFFFFFF: red = 255 (AND), green = (-1 / 256) rem 256 = 0, blue = 0.
    EXPECT_EQ(ShiftColor(-1, 0), Rgb(255, 0, 0));
    // -65536 * 2: red 0, green (-512) rem 256 = 0, blue -2 rem 256 = -2 → clamped to 0.
    EXPECT_EQ(ShiftColor(-131072, 10), Rgb(10, 10, 0));
}

TEST(ShiftColor, AmountsBeyondThirtyTwoBitsRaiseOverflow) {
    // 255 * 10'000'000 does not fit in 32 bits.
    try {
        // Red and green are 0 here and 0 + 10'000'000 fits, so only blue's product, 2'550'000'000
        // against a limit of 2'147'483'647, can overflow.
        ShiftColor(Rgb(0, 0, 255), 10'000'000);
        // Reached only if nothing was thrown; without it a missing error would let the test pass.
        FAIL() << "expected the overflow error";
    } catch (const qbx::RuntimeError& e) {
        // The number is checked as well as the type, so a runtime error of another kind does not
        // count as overflow.
        EXPECT_EQ(e.number(), 6);
    }
    EXPECT_THROW(ShiftColor(Rgb(255, 0, 0), INT32_MAX), qbx::RuntimeError);
    // Blue 0 makes the product 0, but red + amount still overflows.
    EXPECT_THROW(ShiftColor(Rgb(1, 0, 0), INT32_MAX), qbx::RuntimeError);
    // The largest amount still fits when added to 0, so no error is raised and the sum is clamped
    // to 255. Blue stays 0 because its share is a multiple of itself.
    EXPECT_EQ(ShiftColor(Rgb(0, 0, 0), INT32_MAX), Rgb(255, 255, 0));
}

TEST(TranslateColor, LeavesRgbColoursAlone) {
    // 0x7FFFFFFF is the largest value with the top bit clear, and 0x12345678 has a nonzero top
    // byte; both must come back whole, with no bits masked off.
    for (std::int32_t c : {0, Rgb(1, 2, 3), Rgb(255, 255, 255), 0x7FFFFFFF, 0x12345678})
        EXPECT_EQ(TranslateColor(c), c);
}

TEST(TranslateColor, ResolvesSystemColourReferences) {
    struct Case {
        // Unsigned because literals such as 0x8000000F do not fit a signed 32-bit integer; the
        // value is cast only at the call.
        std::uint32_t reference;
        std::int32_t expected;
    };
    // The low part of a reference is the system colour index, so 0x8000000F asks for index 15, the
    // button face. The expected values are fixed, so the test needs a `GetSysColor` that answers
    // with exactly these colours.
    for (const Case& c :
         {Case{0x8000000Fu, Rgb(240, 240, 240)}, Case{0x80000015u, Rgb(105, 105, 105)},
          Case{0x80000012u, Rgb(0, 0, 0)}, Case{0x80000014u, Rgb(255, 255, 255)},
          Case{0x80000010u, Rgb(160, 160, 160)}, Case{0x80000005u, Rgb(255, 255, 255)},
          Case{0x80000008u, Rgb(0, 0, 0)}, Case{0x8000000Du, Rgb(0, 120, 215)}})
        EXPECT_EQ(TranslateColor(static_cast<std::int32_t>(c.reference)), c.expected)
            << std::hex << c.reference;
}

TEST(TranslateColor, PassesUnknownIndicesToGetSysColor) {
    // The index is not checked: whatever GetSysColor answers is the result.
    EXPECT_EQ(TranslateColor(static_cast<std::int32_t>(0x80000019u)), 0);
    EXPECT_EQ(TranslateColor(static_cast<std::int32_t>(0x8000001Fu)), 0);
    // All bits set, the same as -1. The answer 0 is also what black gives, so the result alone
    // does not tell an unknown index from a black system colour.
    EXPECT_EQ(TranslateColor(static_cast<std::int32_t>(0xFFFFFFFFu)), 0);
}

}  // namespace
