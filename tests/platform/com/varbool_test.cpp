/*
 * Checks how VarBoolFromStr turns text into a VARIANT_BOOL. A table pairs each input with the
 * expected status and value, and one loop feeds it through the function, checking on failure that
 * the output was left alone. Two further tests cover null pointers and locales other than US
 * English. The tests share no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/com/com.h"

namespace {

// The table is read with this locale: point for decimals, comma for grouping, dollar sign for
// currency.
constexpr LCID kUsEnglish = 0x0409;

// On a failing status value is ignored, and the rows put 0 there.
struct Case {
    std::u16string text;
    HRESULT status;
    VARIANT_BOOL value;  // when status is S_OK
};

// Any nonzero number gives VARIANT_TRUE, whatever its sign or size, so "0.0001" is true and
// "-.000" false. A number takes one sign, before or after the digits, and parentheses count as
// that sign: "(1)" passes, "(-1)" and "-1-" do not. Blanks may surround a number but not a word,
// hence "  1" against " True". The words between # signs must match in case, the plain ones need
// not.
const Case kCases[] = {
    // Words.
    {u"#TRUE#", S_OK, VARIANT_TRUE},
    {u"#FALSE#", S_OK, VARIANT_FALSE},
    {u"True", S_OK, VARIANT_TRUE},
    {u"tRUE", S_OK, VARIANT_TRUE},
    {u"FALSE", S_OK, VARIANT_FALSE},
    {u"false", S_OK, VARIANT_FALSE},
    {u"#true#", DISP_E_TYPEMISMATCH, 0},
    {u"#TRUE", DISP_E_TYPEMISMATCH, 0},
    {u"Tru", DISP_E_TYPEMISMATCH, 0},
    {u"Truee", DISP_E_TYPEMISMATCH, 0},
    {u"yes", DISP_E_TYPEMISMATCH, 0},
    {u"on", DISP_E_TYPEMISMATCH, 0},
    {u"\u0434\u0430", DISP_E_TYPEMISMATCH, 0},  // "да"
    // Whole numbers, with blanks and signs.
    {u"1", S_OK, VARIANT_TRUE},
    {u"0", S_OK, VARIANT_FALSE},
    {u"2", S_OK, VARIANT_TRUE},
    {u"-1", S_OK, VARIANT_TRUE},
    {u"+0", S_OK, VARIANT_FALSE},
    {u"-0", S_OK, VARIANT_FALSE},
    {u"000", S_OK, VARIANT_FALSE},
    {u"007", S_OK, VARIANT_TRUE},
    {u"  1", S_OK, VARIANT_TRUE},
    {u"0 \t ", S_OK, VARIANT_FALSE},
    {u"\t-1\t", S_OK, VARIANT_TRUE},
    {u"- 1", S_OK, VARIANT_TRUE},
    {u"1-", S_OK, VARIANT_TRUE},
    {u"0+", S_OK, VARIANT_FALSE},
    {u"1 2", DISP_E_TYPEMISMATCH, 0},
    {u"--1", DISP_E_TYPEMISMATCH, 0},
    {u"+-1", DISP_E_TYPEMISMATCH, 0},
    {u"-1-", DISP_E_TYPEMISMATCH, 0},
    {u"-", DISP_E_TYPEMISMATCH, 0},
    {u"+", DISP_E_TYPEMISMATCH, 0},
    // Parentheses for a negative number.
    {u"(1)", S_OK, VARIANT_TRUE},
    {u"( 0 )", S_OK, VARIANT_FALSE},
    {u"(1", DISP_E_TYPEMISMATCH, 0},
    {u"1)", DISP_E_TYPEMISMATCH, 0},
    {u"(-1)", DISP_E_TYPEMISMATCH, 0},
    {u"()", DISP_E_TYPEMISMATCH, 0},
    // Fractions and exponents.
    {u"0.5", S_OK, VARIANT_TRUE},
    {u".5", S_OK, VARIANT_TRUE},
    {u"5.", S_OK, VARIANT_TRUE},
    {u"0.0", S_OK, VARIANT_FALSE},
    {u"-.000", S_OK, VARIANT_FALSE},
    {u"0.0001", S_OK, VARIANT_TRUE},
    {u"1e3", S_OK, VARIANT_TRUE},
    {u"1E-3", S_OK, VARIANT_TRUE},
    {u"0e10", S_OK, VARIANT_FALSE},
    {u"2.5e+2", S_OK, VARIANT_TRUE},
    {u".", DISP_E_TYPEMISMATCH, 0},
    {u"1..2", DISP_E_TYPEMISMATCH, 0},
    {u"1e", DISP_E_TYPEMISMATCH, 0},
    {u"1e+", DISP_E_TYPEMISMATCH, 0},
    {u"e5", DISP_E_TYPEMISMATCH, 0},
    {u"1,5", S_OK, VARIANT_TRUE},  // "," groups thousands in US English; it is no decimal point
    // Thousands separators.
    {u"1,000", S_OK, VARIANT_TRUE},
    {u"0,000.00", S_OK, VARIANT_FALSE},
    {u"-1,234,567.8", S_OK, VARIANT_TRUE},
    {u",5", DISP_E_TYPEMISMATCH, 0},
    {u"1.000,5", DISP_E_TYPEMISMATCH, 0},
    // Currency sign.
    {u"$1", S_OK, VARIANT_TRUE},
    {u"-$0", S_OK, VARIANT_FALSE},
    {u"$-2", S_OK, VARIANT_TRUE},
    {u"($3)", S_OK, VARIANT_TRUE},
    {u"$", DISP_E_TYPEMISMATCH, 0},
    // Hex and octal forms.
    {u"&H0", S_OK, VARIANT_FALSE},
    {u"&H10", S_OK, VARIANT_TRUE},
    {u"&hFF", S_OK, VARIANT_TRUE},
    {u" &HaB ", S_OK, VARIANT_TRUE},
    {u"&O0", S_OK, VARIANT_FALSE},
    {u"&o17", S_OK, VARIANT_TRUE},
    {u"&H", DISP_E_TYPEMISMATCH, 0},
    {u"&HG", DISP_E_TYPEMISMATCH, 0},
    {u"&O8", DISP_E_TYPEMISMATCH, 0},
    {u"&H1.5", DISP_E_TYPEMISMATCH, 0},
    {u"-&H1", DISP_E_TYPEMISMATCH, 0},
    {u"&", DISP_E_TYPEMISMATCH, 0},
    {u"0x1", DISP_E_TYPEMISMATCH, 0},
    // Nothing to read.
    {u"", DISP_E_TYPEMISMATCH, 0},
    {u" ", DISP_E_TYPEMISMATCH, 0},
    {u"\t", DISP_E_TYPEMISMATCH, 0},
    {u"1x", DISP_E_TYPEMISMATCH, 0},
    {u" True", DISP_E_TYPEMISMATCH, 0},
    {u"\u0661", DISP_E_TYPEMISMATCH, 0},  // an Arabic-Indic digit is no digit here
};

TEST(VarBoolFromStr, Table) {
    for (const auto& c : kCases) {
        // 42 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an untouched output can be
        // told from a written one.
        VARIANT_BOOL out = 42;
        HRESULT hr = VarBoolFromStr(c.text.c_str(), kUsEnglish, 0, &out);
        // Narrows each UTF-16 unit to a char for the failure message; letters outside ASCII come
        // out garbled there, which does not affect the checks.
        std::string shown(c.text.begin(), c.text.end());
        EXPECT_EQ(hr, c.status) << '"' << shown << '"';
        if (c.status == S_OK) {
            EXPECT_EQ(out, c.value) << '"' << shown << '"';
        } else {
            EXPECT_EQ(out, 42) << "output changed on failure for \"" << shown << '"';
        }
    }
}

// Each pointer has its own error code: a missing text is an invalid argument, a missing output a
// bad pointer. The first case also leaves out as it was.
TEST(VarBoolFromStr, NullPointers) {
    VARIANT_BOOL out = 42;
    EXPECT_EQ(VarBoolFromStr(nullptr, kUsEnglish, 0, &out), E_INVALIDARG);
    EXPECT_EQ(out, 42);
    EXPECT_EQ(VarBoolFromStr(u"1", kUsEnglish, 0, nullptr), E_POINTER);
}

// The locale argument does not change the reading. A comma is accepted under the Russian locale,
// and a decimal point under locale 0.
TEST(VarBoolFromStr, AnyLocaleReadsAsUsEnglish) {
    VARIANT_BOOL out = 0;
    EXPECT_EQ(VarBoolFromStr(u"1,5", 0x0419, 0, &out), S_OK);  // Russian
    EXPECT_EQ(out, VARIANT_TRUE);
    // out holds VARIANT_TRUE from the call before, so VARIANT_FALSE here must have been written by
    // this call.
    EXPECT_EQ(VarBoolFromStr(u"0.0", 0, 0, &out), S_OK);
    EXPECT_EQ(out, VARIANT_FALSE);
}

}  // namespace
