/*
 * Checks the text helpers by feeding them small tables of inputs with known results: the
 * Windows-1251 and UTF-8 conversions, character references, searching, letter case, one-line
 * escaping, decimal output and rounding. The tests share no state and can run in any order. Where
 * two functions must agree, such as the UTF-8 validator and the converter, one is run against the
 * other instead of a table. UTF-16 results often pass through Utf16ToUtf8 first, so that a failure
 * message shows readable text.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/text/codepage.h"
#include "platform/text/decimal.h"
#include "platform/text/one_line.h"
#include "platform/text/references.h"
#include "platform/text/rounding.h"
#include "platform/text/search.h"

using namespace qbx::text;

TEST(CodePage, EveryAssignedByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        // 0x98 has no character in this code page. FromAnsi turns it into U+FFFD and ToAnsi turns
        // that into "?", so the round trip cannot give the byte back.
        if (b == 0x98) continue;
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(ToAnsi(FromAnsi(one)), one) << "byte " << b;
    }
}

TEST(CodePage, KnownCharacters) {
    struct Case {
        unsigned char byte;
        char16_t ch;
    } cases[] = {{0x41, u'A'}, {0xC0, u'А'}, {0xDF, u'Я'}, {0xE0, u'а'}, {0xFF, u'я'},
                 {0xA8, u'Ё'}, {0xB8, u'ё'}, {0x88, u'€'}, {0xB9, u'№'}, {0x96, u'–'},
                 {0xA0, 0x00A0}, {0x80, u'Ђ'}, {0xBF, u'ї'}};
    for (const auto& c : cases) {
        EXPECT_EQ(FromAnsi(std::string(1, static_cast<char>(c.byte))), std::u16string(1, c.ch));
        EXPECT_EQ(ToAnsi(std::u16string(1, c.ch)), std::string(1, static_cast<char>(c.byte)));
    }
}

TEST(CodePage, UnrepresentableBecomesQuestionMark) {
    // One "?" is written per UTF-16 unit, not per character: U+00E9 and U+4E2D give one each, and
    // U+1F600, a surrogate pair, gives two, which makes four.
    EXPECT_EQ(ToAnsi(u"a\u00E9\u4E2D\U0001F600b"), "a????b");
    EXPECT_EQ(ToAnsi(std::u16string(1, char16_t(0xDC00))), "?");
    EXPECT_EQ(FromAnsi("\x98"), u"\uFFFD");
    EXPECT_EQ(ToAnsi(u"\uFFFD"), "?");
}

TEST(CodePage, ExactFormOnlyWhenEveryCharacterFits) {
    EXPECT_EQ(ToAnsiExact(u"Ёж-€").value(), "\xA8\xE6-\x88");
    EXPECT_FALSE(ToAnsiExact(u"caf\u00E9").has_value());
    EXPECT_FALSE(ToAnsiExact(u"?\uFFFD").has_value());  // U+FFFD only stands for byte 0x98
    // Empty input is a success holding an empty string, distinct from the empty optional that
    // reports a character that does not fit.
    EXPECT_EQ(ToAnsiExact(u"").value(), "");
}

TEST(CodePage, EmbeddedNulIsKept) {
    // The explicit length 3 matters: without it the constructor would stop at the NUL and the test
    // would see only "a".
    std::u16string s(u"a\0b", 3);
    EXPECT_EQ(ToAnsi(s), std::string("a\0b", 3));
    EXPECT_EQ(FromAnsi(std::string("a\0b", 3)), s);
}

TEST(Utf8, ValidAndInvalid) {
    EXPECT_EQ(Utf8ToUtf16("Я a\xF0\x9F\x98\x80").value(), u"Я a\U0001F600");
    EXPECT_EQ(Utf16ToUtf8(u"Я a\U0001F600"), "Я a\xF0\x9F\x98\x80");
    // In order: two overlong forms, an encoded surrogate (U+D800), a value above U+10FFFF, a lead
    // byte with nothing after it, a lone continuation byte, a byte UTF-8 never uses, and a
    // three-byte sequence cut after two.
    for (const char* bad : {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3",
                            "\x80", "\xFF", "a\xE2\x82"}) {
        EXPECT_FALSE(Utf8ToUtf16(bad).has_value()) << bad;
    }
    // This direction has no failure result: a lone surrogate becomes U+FFFD (EF BF BD) and the
    // text after it is kept.
    EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

TEST(Utf8, ValidationAgreesWithConversion) {
    // Long ASCII runs around each sequence take the eight- and sixteen-byte paths too.
    for (const std::string& pad : {std::string(13, 'a'), std::string(37, 'a')})
    for (const char* piece : {"", "Я", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF",
                              "\xC0\x80", "\xE0\x80\x80", "\xE0\xA0\x80", "\xED\xA0\x80",
                              "\xED\x9F\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xC3",
                              "\x80", "\xFF", "\xE2\x82", "\xF5\x80\x80\x80"}) {
        // The piece stands alone, at the very end, and between pads. A truncated piece thus meets
        // both the end of the string and a following "a". Pads of 13 and 37 bytes both make it
        // start 5 bytes past a multiple of eight.
        for (const std::string& s : {std::string(piece), pad + piece, pad + piece + pad}) {
            EXPECT_EQ(IsValidUtf8(s), Utf8ToUtf16(s).has_value()) << s;
        }
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 24);
    const char bias[] = {'\x80', '\xBF', '\xC2', '\xE0', '\xED', '\xF0', '\xF4', 'a'};
    for (int round = 0; round < 50000; ++round) {
        std::string s;
        for (int k = length(random); k > 0; --k) {
            const int b = byte(random);
            // Draws below 128 pick from the bias table, so about half the bytes are ones near the
            // edges of the UTF-8 rules: 10 gives bias[2], 0xC2. Draws from 128 up are used as they
            // are, so "a" is the only ASCII byte that occurs.
            s.push_back(b < 128 ? bias[b % 8] : static_cast<char>(b));
        }
        // ASSERT ends the test at the first disagreement instead of reporting up to 50000 of them.
        ASSERT_EQ(IsValidUtf8(s), Utf8ToUtf16(s).has_value()) << s;
    }
}

TEST(CharacterReferences, DecodesNumericAndNamedOnes) {
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"&#97;&#64;&#98;", u"a@b"},
        {u"&#x61;&#X41;&#x1F600;", u"aA\U0001F600"},
        {u"&#1071; &amp; &lt;b&gt; &quot;x&quot; &apos;", u"Я & <b> \"x\" '"},
        {u"&amp;amp;", u"&amp;"},
        {u"a&b=c&", u"a&b=c&"},
        {u"&#97", u"a"},
        {u"&#;&#x;&#xG;", u"&#;&#x;&#xG;"},
        {u"&#0;&#xD800;&#1114112;&#99999999999999999999;", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {u"&#1114111;", u"\U0010FFFF"},
        {u"&nbsp;&AMP;&ampx;", u"\u00A0&&x;"},
        {u"&&#38;#97;", u"&&#97;"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        // No context is passed, and the default reads references as in text: "&ampx;" becomes
        // "&x;". Decoding is a single pass, so "&amp;amp;" stops at "&amp;".
        EXPECT_EQ(Utf16ToUtf8(DecodeCharacterReferences(c.in)), Utf16ToUtf8(c.out))
            << Utf16ToUtf8(c.in);
    }
}

TEST(Search, FirstOccurrenceAtOrAfterStart) {
    struct Case {
        std::u16string_view hay, needle;
        std::size_t start;
        Compare mode;
        std::size_t expected;
    } cases[] = {
        {u"abcabc", u"bc", 1, Compare::Exact, 2},
        {u"abcabc", u"bc", 3, Compare::Exact, 5},
        {u"abcabc", u"bc", 6, Compare::Exact, 0},
        {u"abcabc", u"BC", 1, Compare::Exact, 0},
        {u"abcabc", u"BC", 1, Compare::IgnoreCase, 2},
        {u"x <A href", u"<a", 1, Compare::IgnoreCase, 3},
        {u"ПРИВЕТ", u"вет", 1, Compare::IgnoreCase, 4},
        {u"ЁЖ", u"ё", 1, Compare::IgnoreCase, 1},
        {u"abc", u"abcd", 1, Compare::Exact, 0},
        {u"abc", u"c", 0, Compare::Exact, 3},
        {u"abc", u"c", 99, Compare::Exact, 0},
        {u"", u"a", 1, Compare::Exact, 0},
        {u"abc", u"", 2, Compare::Exact, 2},
    };
    for (const auto& c : cases) {
        // Positions count from 1 and 0 means not found. A start of 0 acts like 1, a start past the
        // end finds nothing, and an empty needle is found at the start itself (2 in the last row).
        EXPECT_EQ(Find(c.hay, c.needle, c.start, c.mode), c.expected)
            << Utf16ToUtf8(c.hay) << " / " << Utf16ToUtf8(c.needle) << " from " << c.start;
    }
}

// Each row is one character's upper and lower form; a non-letter stands in both columns.
TEST(LetterCase, UpperAndLowerFormsAgree) {
    struct Case {
        char16_t upper, lower;
    } cases[] = {
        {u'A', u'a'}, {u'Z', u'z'}, {u'É', u'é'}, {u'Ä', u'ä'}, {u'Þ', u'þ'},
        {u'Ґ', u'ґ'}, {u'Ё', u'ё'}, {u'Я', u'я'}, {u'А', u'а'}, {u'Ђ', u'ђ'},
        {u'Џ', u'џ'}, {u'7', u'7'}, {u'&', u'&'}, {u'×', u'×'}, {u'÷', u'÷'},
        {u'ß', u'ß'}, {u'@', u'@'}, {u'[', u'['}, {u'`', u'`'}, {u'№', u'№'},
        {u'€', u'€'}, {u'中', u'中'},
    };
    for (const auto& c : cases) {
        const std::u16string upper(1, c.upper), lower(1, c.lower);
        EXPECT_EQ(ToLower(c.upper), c.lower) << Utf16ToUtf8(upper);
        EXPECT_EQ(ToLower(c.lower), c.lower) << Utf16ToUtf8(lower);
        EXPECT_EQ(ToUpper(c.lower), c.upper) << Utf16ToUtf8(lower);
        EXPECT_EQ(ToUpper(c.upper), c.upper) << Utf16ToUtf8(upper);
        EXPECT_TRUE(EqualsIgnoreCase(upper, lower)) << Utf16ToUtf8(upper);
        // The leading "x" puts the match at 2, so a search that wrongly stopped at the first
        // character would show. The rows × (0xD7) and ÷ (0xF7) differ by 0x20 just as letter pairs
        // do, yet must not fold together.
        EXPECT_EQ(FindIgnoreCase(u"x" + lower, upper), 2u) << Utf16ToUtf8(upper);
        EXPECT_EQ(FindIgnoreCase(u"x" + upper, lower), 2u) << Utf16ToUtf8(lower);
    }
}

TEST(LetterCase, EqualsIgnoreCaseNeedsTheSameLetters) {
    EXPECT_TRUE(EqualsIgnoreCase(u"InitPlugin", u"INITPLUGIN"));
    EXPECT_TRUE(EqualsIgnoreCase(u"Ґанок", u"ҐАНОК"));
    EXPECT_TRUE(EqualsIgnoreCase(u"", u""));
    EXPECT_FALSE(EqualsIgnoreCase(u"Plugin", u"Plugins"));
    // Folding joins only the cases of one letter; Е and Ё remain different letters.
    EXPECT_FALSE(EqualsIgnoreCase(u"Е", u"Ё"));
    EXPECT_FALSE(EqualsIgnoreCase(u"[", u"{"));  // 0x5B and 0x7B differ by the case bit only
}

TEST(LetterCase, AsciiFoldingChangesOnlyAsciiLetters) {
    EXPECT_EQ(AsciiToUpper("reg_sz /Ve 09"), "REG_SZ /VE 09");
    EXPECT_EQ(AsciiToUpper('{'), '{');  // just past "z"
    EXPECT_EQ(AsciiToUpper('`'), '`');  // just before "a"
    EXPECT_TRUE(EqualsIgnoreAsciiCase("Reg_Dword", "REG_DWORD"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("REG_SZ", "REG_SZZ"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("[", "{"));  // 0x5B and 0x7B are no letters
    // Bytes above ASCII are compared as they are: Windows-1251 "а" (0xE0) is not "А" (0xC0).
    EXPECT_EQ(AsciiToUpper("\xE0\xD0\xB0"), "\xE0\xD0\xB0");
    EXPECT_FALSE(EqualsIgnoreAsciiCase("\xE0", "\xC0"));
}

TEST(OneLine, EscapesControlsAndBrokenUtf8AndKeepsWellFormedCharacters) {
    struct Case {
        std::string text;
        std::string line;
    };
    // Newline, carriage return and tab get short escapes; other controls and bytes outside
    // well-formed UTF-8 become \x with two uppercase hex digits, byte by byte. The NUL is appended
    // as a string of its own because a literal would end there.
    const Case cases[] = {
        {"plain ~ ASCII", "plain ~ ASCII"},
        {"two\nlines\r\ttab", "two\\nlines\\r\\ttab"},
        {"esc\x1B del\x7F nul" + std::string(1, '\0'), "esc\\x1B del\\x7F nul\\x00"},
        {"\xD0\x9F\xD0\xBB\xD0\xB0\xD0\xB3\xD0\xB8\xD0\xBD\xD1\x8B", "\xD0\x9F\xD0\xBB\xD0\xB0\xD0\xB3\xD0\xB8\xD0\xBD\xD1\x8B"},  // Плагины
        {"\xF0\x9F\x93\xA7 mail", "\xF0\x9F\x93\xA7 mail"},
        {"latin-1 \xE9t\xE9", "latin-1 \\xE9t\\xE9"},
        {"cut short \xD0", "cut short \\xD0"},
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(OneLine(c.text), c.line) << c.line;
}

TEST(Decimal, DigitsWithASignForNegativeNumbers) {
    EXPECT_EQ(Decimal(0), u"0");
    EXPECT_EQ(Decimal(32), u"32");
    EXPECT_EQ(Decimal(65535), u"65535");
    EXPECT_EQ(Decimal(-13), u"-13");
}

TEST(Search, MidNeverReadsOutside) {
    EXPECT_EQ(Mid(u"hello", 2, 3), u"ell");
    // A count reaching past the end is cut to what is left. Unlike Find, Mid does not treat a
    // start of 0 as 1 but returns nothing.
    EXPECT_EQ(Mid(u"hello", 4, 10), u"lo");
    EXPECT_EQ(Mid(u"hello", 6, 1), u"");
    EXPECT_EQ(Mid(u"hello", 0, 2), u"");
    EXPECT_EQ(MidToEnd(u"hello", 3), u"llo");
}

TEST(Rounding, HalfGoesToEven) {
    struct Case {
        double in, out;
    } cases[] = {{2.5, 2},   {3.5, 4}, {0.5, 0},   {-0.5, -0.0}, {-2.5, -2}, {-3.5, -4},
                 {2.4999, 2}, {2.501, 3}, {-12.5, -12}, {1e300, 1e300}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
    EXPECT_EQ(RoundHalfEvenToInt32(2147483647.4), 2147483647);
    // The range is judged after rounding: -2147483648.5 is a tie that goes to the even -2147483648
    // and fits, while 2147483647.5 goes to 2147483648, one above the maximum, and gives no value.
    EXPECT_EQ(RoundHalfEvenToInt32(-2147483648.5), -2147483648);
    EXPECT_FALSE(RoundHalfEvenToInt32(2147483647.5).has_value());
    EXPECT_FALSE(RoundHalfEvenToInt32(-2147483649.0).has_value());
    EXPECT_FALSE(RoundHalfEvenToInt32(std::nan("")).has_value());
}
