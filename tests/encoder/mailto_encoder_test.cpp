/*
 * Checks that EncodeMailtoLink writes the address and the text as decimal character references,
 * while percent escapes in the address stay as they are. The table gives both encoded halves and
 * the number of callback steps for each input, and Link puts the halves into the fixed markup for
 * comparison. Further tests encode again from inside the callback, decode random addresses back
 * from the finished link, and decode a mixed text by hand.
 */
#include "encoder/mailto_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "tests/support/decoded_link.h"

namespace qbx::encoder {
namespace {

// Inserts both parts unchanged, so callers pass them already encoded. There is no "mailto:" in
// `encodedAddress`, since the markup adds it.
std::u16string Link(std::u16string_view encodedAddress, std::u16string_view encodedText) {
    return u"<A HREF=\"mailto:" + std::u16string(encodedAddress) + u"\">" +
           std::u16string(encodedText) + u"</A>";
}

struct EncodeCase {
    const char* name;
    std::u16string address;
    std::u16string text;
    std::u16string encodedAddress;
    std::u16string encodedText;
    // Counted after the leading "mailto:" is dropped, over address and text together. A kept
    // escape or a surrogate pair is one step: "a%20b" takes 3.
    int steps;  // callback calls expected
};

class EncodeMailtoLinkTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeMailtoLinkTest, BuildsTheLinkAndStepsOncePerCharacter) {
    const EncodeCase& c = GetParam();
    int steps = 0;
    const std::u16string link = EncodeMailtoLink(c.address, c.text, [&] { ++steps; });
    // Compared as UTF-8 so that a mismatch prints as readable text.
    EXPECT_EQ(text::Utf16ToUtf8(link), text::Utf16ToUtf8(Link(c.encodedAddress, c.encodedText)));
    EXPECT_EQ(steps, c.steps);
    // The callback changes nothing about the result.
    EXPECT_EQ(EncodeMailtoLink(c.address, c.text), link);
}

// An escape survives only if the number read after "%" matches the digits standing there. "%2.5x"
// rounds to 2, so "%2" stays and ".5x" is encoded; "%3.5x" rounds to 4, which is not the "3"
// written, so even the "%" is encoded. "%1e3" reads as 1000 and fails likewise. Strings with a NUL
// need the explicit length, as in "Controls", or they would end at it.
const EncodeCase kEncodeCases[] = {
    {"Plain", u"a@b", u"Hi", u"&#97;&#64;&#98;", u"&#72;&#105;", 5},
    {"PrefixAnyCase", u"MAILTO:a@b", u"Hi", u"&#97;&#64;&#98;", u"&#72;&#105;", 5},
    {"PrefixMixedCase", u"MaIlTo:a@b", u"", u"&#97;&#64;&#98;", u"", 3},
    {"OnlyPrefix", u"mailto:", u"", u"", u"", 0},
    {"SecondPrefixIsText", u"mailto:mailto:x", u"",
     u"&#109;&#97;&#105;&#108;&#116;&#111;&#58;&#120;", u"", 8},
    {"PrefixNotAtStart", u" mailto:", u"", u"&#32;&#109;&#97;&#105;&#108;&#116;&#111;&#58;", u"",
     8},
    {"ShortAddress", u"mail", u"", u"&#109;&#97;&#105;&#108;", u"", 4},
    {"UrlEscape", u"a%20b", u"", u"&#97;%20&#98;", u"", 3},
    {"OnlyDigitsRead", u"%3A", u"", u"%3&#65;", u"", 2},
    // A "%" whose number was read from other characters than its digits is a plain character.
    {"LeadingZeros", u"%007", u"", u"&#37;&#48;&#48;&#55;", u"", 4},
    {"PercentLast", u"a%", u"", u"&#97;&#37;", u"", 2},
    {"PercentAlone", u"%", u"", u"&#37;", u"", 1},
    {"ZeroIsNotPositive", u"%0A", u"", u"&#37;&#48;&#65;", u"", 3},
    // The neighbours of "%0": a zero read from one or more digits is no escape, and a positive
    // number read past a leading zero is none either, since "0" is not its first digit.
    {"ZeroLast", u"%0", u"", u"&#37;&#48;", u"", 2},
    {"TwoZeros", u"%00", u"", u"&#37;&#48;&#48;", u"", 3},
    {"ZeroThenLetterX", u"%0x", u"", u"&#37;&#48;&#120;", u"", 3},
    {"ZeroThenOne", u"%01", u"", u"&#37;&#48;&#49;", u"", 3},
    {"ZeroPointNineRoundsToOne", u"%0.9", u"", u"&#37;&#48;&#46;&#57;", u"", 4},
    {"ZeroAfterADigitBelongsToTheNumber", u"%10", u"", u"%10", u"", 1},
    {"ZerosInsideTheNumber", u"%100x", u"", u"%100&#120;", u"", 2},
    {"NegativeIsNotPositive", u"%-5", u"", u"&#37;&#45;&#53;", u"", 3},
    {"HalfDown", u"%2.5x", u"", u"%2&#46;&#53;&#120;", u"", 4},
    {"RoundedUp", u"%3.5x", u"", u"&#37;&#51;&#46;&#53;&#120;", u"", 5},
    {"BlankInsideNumber", u"%2 0", u"", u"&#37;&#50;&#32;&#48;", u"", 4},
    {"Exponent", u"%1e3", u"", u"&#37;&#49;&#101;&#51;", u"", 4},
    {"ExponentTwoDigits", u"%201E2", u"", u"&#37;&#50;&#48;&#49;&#69;&#50;", u"", 6},
    {"ExponentAfterText", u"x%1e3", u"y", u"&#120;&#37;&#49;&#101;&#51;", u"&#121;", 6},
    {"Sign", u"%+5", u"", u"&#37;&#43;&#53;", u"", 3},
    {"ExponentLetterD", u"%2D1", u"", u"&#37;&#50;&#68;&#49;", u"", 4},
    {"HexForm", u"%&H1F", u"", u"&#37;&#38;&#72;&#49;&#70;", u"", 5},
    {"OctalForm", u"%&O17", u"", u"&#37;&#38;&#79;&#49;&#55;", u"", 5},
    {"DigitsCutShort", u"%1.9", u"", u"&#37;&#49;&#46;&#57;", u"", 4},
    {"AmpersandDigitsIsNoNumber", u"%&17", u"", u"&#37;&#38;&#49;&#55;", u"", 4},
    {"TwoEscapes", u"%41%42", u"", u"%41%42", u"", 2},
    {"PercentAfterPercent", u"%%20", u"", u"&#37;%20", u"", 2},
    {"BeyondInt32", u"%2147483648", u"",
     u"&#37;&#50;&#49;&#52;&#55;&#52;&#56;&#51;&#54;&#52;&#56;", u"", 11},
    {"Int32Max", u"%2147483647z", u"", u"%2147483647&#122;", u"", 2},
    {"TooLargeToRead", u"%1e999", u"", u"&#37;&#49;&#101;&#57;&#57;&#57;", u"", 6},
    {"PercentInTextIsEncoded", u"a", u"50%", u"&#97;", u"&#53;&#48;&#37;", 4},
    {"EscapeInTextIsEncoded", u"a", u"%20", u"&#97;", u"&#37;&#50;&#48;", 4},
    {"Cyrillic", u"a", u"Я", u"&#97;", u"&#1071;", 2},
    {"SurrogatePairInText", u"a", u"\U0001F600", u"&#97;", u"&#128512;", 2},
    {"SurrogatePairInAddress", u"\U0001F600@b", u"", u"&#128512;&#64;&#98;", u"", 3},
    {"LoneHighSurrogate", u"a", std::u16string(u"\xD83Dx", 2), u"&#97;", u"&#55357;&#120;", 3},
    {"LoneLowSurrogate", u"a", std::u16string(u"\xDE00\xD83D", 2), u"&#97;",
     u"&#56832;&#55357;", 3},
    {"HighSurrogateLast", std::u16string(u"a\xDBFF", 2), u"", u"&#97;&#56319;", u"", 2},
    {"EscapeBeforePair", u"%41\U0001F600", u"", u"%41&#128512;", u"", 2},
    {"Controls", std::u16string(u"\0\t", 2), u"\n", u"&#0;&#9;", u"&#10;", 3},
    {"HighestUnit", u"\uFFFF", u"", u"&#65535;", u"", 1},
};

// GoogleTest makes these names part of the test names, so each `name` must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EncodeMailtoLinkTest, ::testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Passes an empty callback outright, whereas the table test leaves the argument out; both ways
// must work.
TEST(EncodeMailtoLink, WorksWithoutACallback) {
    EXPECT_EQ(EncodeMailtoLink(u"a@b", u"Hi", {}), Link(u"&#97;&#64;&#98;", u"&#72;&#105;"));
}

TEST(EncodeMailtoLink, NestedEncodesFromTheCallbackLeaveTheOuterRunIntact) {
    // Each step of the outer run starts a full encode of other inputs, as a second press of the
    // encode button does while the window processes its messages.
    std::vector<std::u16string> inner;
    int depth = 0;
    const std::u16string outer = EncodeMailtoLink(u"a%20b", u"Hi", [&] {
        if (depth > 0) return;
        ++depth;
        inner.push_back(EncodeMailtoLink(u"mailto:x%41", u"%", [] {}));
        --depth;
    });
    EXPECT_EQ(outer, Link(u"&#97;%20&#98;", u"&#72;&#105;"));
    // One inner link for each outer step: "a", "%20" and "b" from the address, then "H" and "i".
    // Every inner link must also be whole, with its prefix gone and "%41" kept.
    ASSERT_EQ(inner.size(), 5u);
    for (const auto& link : inner) EXPECT_EQ(link, Link(u"&#120;%41", u"&#37;"));
}

// Escapes stay in the decoded address too, because only character references are decoded. The
// expected value is therefore the address itself, less one prefix, however its "%" signs were
// treated.
TEST(EncodeMailtoLink, DecodedHrefIsTheAddressForRandomAddresses) {
    // Pieces that exercise the number after "%": digits, signs, points, exponents, radix forms,
    // ignored blanks; and characters beyond ASCII.
    const std::u16string pieces[] = {u"%", u"%", u"%", u"0", u"1", u"2", u"5", u"9", u".", u"e",
                                     u"D", u"+", u"-", u"&", u"H", u"O", u"F", u" ", u"\t",
                                     u"\n", u"a", u"@", u"Я", u"\U0001F600", u"mailto:"};
    // The fixed seed makes a failing round come back on the next run of the same build.
    std::mt19937 random(20261224);
    // Both bounds are inclusive, hence the - 1. "%" fills three of the 25 slots, so it comes up
    // more often than the other pieces.
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 20000; ++round) {
        std::u16string address = round % 3 == 0 ? u"MailTo:" : u"";
        // The length may be 0, so empty addresses and a bare "MailTo:" are covered as well.
        for (int k = length(random); k > 0; --k) address += pieces[piece(random)];
        const std::u16string link = EncodeMailtoLink(address, u"t");
        // The prefix goes once, whether it was put in front or came from the pieces.
        const bool prefixed = address.size() >= 7 && (address.compare(0, 7, u"MailTo:") == 0 ||
                                                      address.compare(0, 7, u"mailto:") == 0);
        const std::u16string expected = prefixed ? address.substr(7) : address;
        ASSERT_EQ(text::Utf16ToUtf8(qbx::testing::DecodedHref(link)), text::Utf16ToUtf8(expected))
            << text::Utf16ToUtf8(address);
    }
}

TEST(EncodeMailtoLink, ReferencesDecodeBackToTheInput) {
    // Every character of a mixed input appears once as its code point, in order.
    const std::u16string text = u"Привет, \U0001F600 <b>&amp;</b> 100%";
    const std::u16string link = EncodeMailtoLink(u"ivan@example.ru", text);
    const std::u16string open = u"\">";
    // The first "\">" closes the tag, because a quote inside the address would have been encoded.
    // The text likewise holds no raw "<", so the last "</A>" is the closing tag.
    const std::size_t start = link.find(open) + open.size();
    const std::size_t end = link.rfind(u"</A>");
    std::u32string decoded;
    for (std::size_t i = start; i < end;) {
        // Each pass must start right at a reference, so a character left raw in the text fails
        // here, the "%" of "100%" included.
        ASSERT_EQ(link.substr(i, 2), u"&#");
        const std::size_t semi = link.find(u';', i);
        std::u32string::value_type code = 0;
        // Builds the decimal value digit by digit: "&#1055;" goes 1, 10, 105, 1055, the code point
        // of "П".
        for (std::size_t k = i + 2; k < semi; ++k) code = code * 10 + (link[k] - u'0');
        decoded.push_back(code);
        i = semi + 1;
    }
    // UTF-32 holds one element per reference, so the emoji must have been written as a single code
    // point and not as two surrogates.
    EXPECT_EQ(decoded, U"Привет, \U0001F600 <b>&amp;</b> 100%");
}

}  // namespace
}  // namespace qbx::encoder
