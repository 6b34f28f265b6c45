#include "encoder/number_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace qbx::encoder {
namespace {

struct NumberCase {
    std::u16string text;
    std::optional<std::int32_t> expected;
};

class ReadLeadingWholeNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadLeadingWholeNumberTest, ReadsTheLeadingNumber) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(ReadLeadingWholeNumber(c.text), c.expected);
}

const NumberCase kNumberCases[] = {
    // Plain decimal digits; reading stops at the first character that cannot continue.
    {u"20", 20},
    {u"3A", 3},
    {u"007", 7},
    {u"0", 0},
    {u"00", 0},
    {u"0x", 0},
    {u"01", 1},
    {u"0A", 0},
    {u"12,5", 12},
    {u"12$", 12},
    {u"", 0},
    {u"A", 0},
    {u"x12", 0},
    // Blanks, tabs and line feeds vanish wherever they stand; a carriage return does not.
    {u"2 0", 20},
    {u" \t\n1\t2\n3 ", 123},
    {u"1\r2", 1},
    {u"- 5", -5},
    {u"1 . 5", 2},
    // Sign and the one decimal point.
    {u"+7", 7},
    {u"-5", -5},
    {u"--5", 0},
    {u"+-5", 0},
    {u"1.5.5", 2},
    {u".5", 0},
    {u".51", 1},
    {u"-.6", -1},
    {u".", 0},
    {u"-", 0},
    // Half to the even neighbour.
    {u"2.5x", 2},
    {u"3.5x", 4},
    {u"0.5", 0},
    {u"1.5", 2},
    {u"-2.5", -2},
    {u"2.5000001", 3},
    {u"2.4999999", 2},
    // The decimal value itself is rounded, not the nearest double first.
    {u"2.5000000000000000001", 3},
    {u"2.4999999999999999999", 2},
    {u"3.4999999999999999999", 3},
    {u"-2.5000000000000000001", -3},
    {u"0.50000000000000000001", 1},
    {u"25000000000000000001e-19", 3},
    {u"2.50000000000000000000", 2},
    {u"0.5e0", 0},
    {u"0.0000000005e9", 0},
    {u"0.0000000015e9", 2},
    // Exponent: E or D in either case, optional sign; no digits means no exponent.
    {u"1e3", 1000},
    {u"1E3", 1000},
    {u"1d2", 100},
    {u"1D+2", 100},
    {u"25e-1", 2},
    {u"35E-1", 4},
    {u"1e", 1},
    {u"1e+", 1},
    {u"1ex", 1},
    {u"1 e 2", 100},
    {u"1e2.5", 100},
    {u"e5", 0},
    {u"0e999999999999", 0},
    // Hexadecimal and octal forms.
    {u"&H1F", 31},
    {u"&h1f", 31},
    {u"&HFFz", 255},
    {u"& H 1 0", 16},
    {u"&O17", 15},
    {u"&o17", 15},
    {u"&O18", 1},
    {u"&H", 0},
    {u"&O", 0},
    {u"&17", 0},
    {u"&", 0},
    {u"&X1", 0},
    {u"&H7FFFFFFF", 2147483647},
    {u"&H000000000000000001", 1},
    {u"&O17777777777", 2147483647},
    {u"-&H10", 0},
    // The signed 32-bit range: beyond it, or too large to read at all, there is no number.
    {u"2147483647", 2147483647},
    {u"2147483647.4", 2147483647},
    {u"2147483647.4999999999999", 2147483647},
    {u"-2147483648.4999999999999", -2147483648},
    {u"-2147483648.5", -2147483648},
    {u"-2147483648.5000000000001", std::nullopt},
    {u"2147483646.5", 2147483646},
    {u"214748364.75e1", std::nullopt},
    {u"9999999999.4", std::nullopt},
    {u"2147483647.5", std::nullopt},
    {u"2147483648", std::nullopt},
    {u"-2147483648", -2147483648},
    {u"-2147483649", std::nullopt},
    {u"99999999999999999999999999", std::nullopt},
    {u"1e10", std::nullopt},
    {u"1e400", std::nullopt},
    {u"1e999999999999999999999", std::nullopt},
    {u"&H80000000", std::nullopt},
    {u"&HFFFFFFFFFFFFFFFFFFFF", std::nullopt},
    {u"&O20000000000", std::nullopt},
    // Very small values round to zero rather than failing.
    {u"1e-400", 0},
    {u"0.000000001", 0},
    {u"0.0049e2", 0},
    {u"0.0051e2", 1},
    {u"123456789012345678901234567890e-27", 123},
};

// The text as a test name: letters and digits stay, every other character becomes a word joined
// by underscores ("2 0" is "2_Space_0", "&H1F" is "Amp_H1F"); the empty text is "Empty".
std::string CaseName(std::u16string_view text) {
    if (text.empty()) return "Empty";
    std::string name;
    bool after_word = false;
    for (const char16_t c : text) {
        const bool alnum = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                           (c >= u'A' && c <= u'Z');
        if (alnum) {
            if (after_word) name += '_';
            name += static_cast<char>(c);
            after_word = false;
            continue;
        }
        std::string word;
        switch (c) {
            case u' ': word = "Space"; break;
            case u'\t': word = "Tab"; break;
            case u'\n': word = "Lf"; break;
            case u'\r': word = "Cr"; break;
            case u'.': word = "Dot"; break;
            case u',': word = "Comma"; break;
            case u'-': word = "Minus"; break;
            case u'+': word = "Plus"; break;
            case u'&': word = "Amp"; break;
            case u'$': word = "Dollar"; break;
            default: word = "U" + std::to_string(static_cast<unsigned>(c)); break;
        }
        if (!name.empty()) name += '_';
        name += word;
        after_word = true;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadLeadingWholeNumberTest, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return CaseName(info.param.text); });

TEST(ReadLeadingWholeNumber, ReadsAVeryLongRunOfDigits) {
    std::u16string digits = u"0." + std::u16string(100000, u'0') + u"1";
    EXPECT_EQ(ReadLeadingWholeNumber(digits), 0);
    std::u16string big(100000, u'9');
    EXPECT_EQ(ReadLeadingWholeNumber(big), std::nullopt);
    std::u16string zeros = std::u16string(100000, u'0') + u"42";
    EXPECT_EQ(ReadLeadingWholeNumber(zeros), 42);
}

}  // namespace
}  // namespace qbx::encoder
