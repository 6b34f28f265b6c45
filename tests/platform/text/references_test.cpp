#include "platform/text/references.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "tests/support/requirement.h"

namespace qbx::text {
namespace {

constexpr ReferenceContext kText = ReferenceContext::kText;
constexpr ReferenceContext kAttribute = ReferenceContext::kAttributeValue;

std::string U8(std::u16string_view s) { return Utf16ToUtf8(s); }

std::u16string FromCodes(const std::vector<char32_t>& codes) {
    std::u16string out;
    for (const char32_t c : codes) AppendUtf16(out, c);
    return out;
}

struct ReferenceCase {
    std::string reference;  // "&name;", "&#128;", ...
    std::vector<char32_t> codes;
};

// The cases Python wrote from its own tables when the tests were built.
std::vector<ReferenceCase> ReadCases() {
    std::vector<ReferenceCase> cases;
#ifdef QBX_REFERENCE_CASES
    std::ifstream in(QBX_REFERENCE_CASES);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        ReferenceCase c{line.substr(0, tab), {}};
        std::istringstream codes(line.substr(tab + 1));
        for (unsigned long code; codes >> std::hex >> code;) c.codes.push_back(code);
        cases.push_back(std::move(c));
    }
#endif
    return cases;
}

TEST(CharacterReferenceTable, EveryNameAndC1NumberDecodesAsPythonsTablesSay) {
    const std::vector<ReferenceCase> cases = ReadCases();
    QBX_REQUIRE_INSTALLED(!cases.empty(), "python3 (at configure time, to write the cases)");
    std::size_t names = 0;
    for (const ReferenceCase& c : cases) {
        const std::u16string expected = FromCodes(c.codes);
        const std::u16string reference(c.reference.begin(), c.reference.end());
        EXPECT_EQ(U8(DecodeCharacterReferences(reference, kText)), U8(expected)) << c.reference;
        EXPECT_EQ(DecodeCharacterReferences(c.reference, kAttribute), U8(expected)) << c.reference;
        const auto read = ReadCharacterReference(std::string_view(c.reference), kText);
        ASSERT_TRUE(read.has_value()) << c.reference;
        EXPECT_EQ(read->length, c.reference.size()) << c.reference;
        EXPECT_EQ(std::vector<char32_t>(read->codes, read->codes + read->count), c.codes)
            << c.reference;
        if (c.reference[1] == '#') continue;
        ++names;
        if (c.reference.back() == ';') continue;
        // A legacy name without ";": before "=" or a letter or digit it stays in an attribute
        // value, and is read in text.
        for (const char* next : {"=", "x", "Z", "5"}) {
            const std::string followed = c.reference + next;
            EXPECT_EQ(DecodeCharacterReferences(followed, kAttribute), followed);
            EXPECT_EQ(DecodeCharacterReferences(followed, kText), U8(expected) + next);
        }
        EXPECT_EQ(DecodeCharacterReferences(c.reference + "-", kAttribute), U8(expected) + "-");
    }
    EXPECT_EQ(names, 2231u);
}

TEST(CharacterReferences, LongestNameOfTheList) {
    const struct {
        std::string in, text, attribute;
    } cases[] = {
        // Only legacy names stand without ";": the longest such name that the text begins with.
        {"&notit;", "\u00ACit;", "&notit;"},
        {"&notin;", "\u2209", "\u2209"},
        {"&notin", "\u00ACin", "&notin"},
        {"&not;x", "\u00ACx", "\u00ACx"},
        {"&ampx;", "&x;", "&ampx;"},
        {"&amp;amp;", "&amp;", "&amp;"},
        {"&AMP;&AMP", "&&", "&&"},
        {"&Amp;", "&Amp;", "&Amp;"},  // names keep their case
        {"&nbsp&nbsp;", "\u00A0\u00A0", "\u00A0\u00A0"},  // "&" is neither "=" nor alphanumeric
        {"&copy=2", "\u00A9=2", "&copy=2"},
        {"&copy;=2", "\u00A9=2", "\u00A9=2"},
        {"&lt&gt", "<>", "<>"},
        {"&ltx", "<x", "&ltx"},
        // A name that is not in the list, or a part of one, stands for itself.
        {"&eacut;", "&eacut;", "&eacut;"},
        {"&apos", "&apos", "&apos"},  // "&apos;" is no legacy name
        {"&nosuch;&;& amp;&", "&nosuch;&;& amp;&", "&nosuch;&;& amp;&"},
        // Two characters, and characters beyond the BMP.
        {"&nGt;", "\u226B\u20D2", "\u226B\u20D2"},
        {"&Afr;", "\U0001D504", "\U0001D504"},
        {"&CounterClockwiseContourIntegral;", "\u2233", "\u2233"},
        {"&CounterClockwiseContourIntegralX;", "&CounterClockwiseContourIntegralX;",
         "&CounterClockwiseContourIntegralX;"},
        // Text that is not ASCII ends a name.
        {"&not\u00E9", "\u00AC\u00E9", "\u00AC\u00E9"},
        {"&\u00E9;", "&\u00E9;", "&\u00E9;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeCharacterReferences(c.in, kText), c.text) << c.in;
        EXPECT_EQ(DecodeCharacterReferences(c.in, kAttribute), c.attribute) << c.in;
        const std::u16string in16 = *Utf8ToUtf16(c.in);
        EXPECT_EQ(U8(DecodeCharacterReferences(in16, kText)), c.text) << c.in;
        EXPECT_EQ(U8(DecodeCharacterReferences(in16, kAttribute)), c.attribute) << c.in;
    }
}

TEST(CharacterReferences, NumericForms) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"&#97;&#x61;&#X41;&#x1F600;", "aaA\U0001F600"},
        {"&#97&#x62c", "a\u062C"},        // ";" may be missing; "c" is a hexadecimal digit
        {"&#x62g", "bg"},
        {"&#00000065;&#x0000041", "AA"},  // leading zeros
        {"&#1114111;&#x10FFFF", "\U0010FFFF\U0010FFFF"},
        {"&#0;&#x0;&#00", "\uFFFD\uFFFD\uFFFD"},
        {"&#xD800;&#55296;&#xDFFF;", "\uFFFD\uFFFD\uFFFD"},
        {"&#1114112;&#x110000;&#99999999999999999999;&#xFFFFFFFFFFFFFFFF1", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        // 0x80-0x9F as the windows-1252 bytes; the ones it leaves unassigned stay.
        {"&#128;&#x9f;&#150;", "\u20AC\u0178\u2013"},
        {"&#129;&#x8D;&#143;&#144;&#157;", "\u0081\u008D\u008F\u0090\u009D"},
        {"&#127;&#160;&#13;&#xFFFF;", "\u007F\u00A0\r\uFFFF"},  // other numbers as they are
        // "&#" and "&#x" without digits stand for themselves.
        {"&#;&#x;&#xG;&#-1;&# 1;&#", "&#;&#x;&#xG;&#-1;&# 1;&#"},
        {"&&#38;#97;", "&&#97;"},
    };
    for (const auto& c : cases) {
        // Numbers read the same in text and in attribute values, before "=" too.
        EXPECT_EQ(DecodeCharacterReferences(c.in, kText), c.out) << c.in;
        EXPECT_EQ(DecodeCharacterReferences(c.in, kAttribute), c.out) << c.in;
        EXPECT_EQ(U8(DecodeCharacterReferences(*Utf8ToUtf16(c.in), kText)), c.out) << c.in;
    }
    EXPECT_EQ(DecodeCharacterReferences("&#97=&#98x", kAttribute), "a=bx");
}

TEST(CharacterReferences, ReadReportsTheUnitsItTook) {
    const struct {
        std::string_view text;
        std::size_t length;  // 0: no reference
        char32_t first;
    } cases[] = {
        {"&amp;rest", 5, U'&'}, {"&amp rest", 4, U'&'}, {"&#38;;", 5, U'&'}, {"&#x26x", 5, U'&'},
        {"&#38", 4, U'&'},      {"&", 0, 0},            {"&;", 0, 0},        {"&#", 0, 0},
        {"x&amp;", 0, 0},       {"&notin;", 7, 0x2209}, {"&notit;", 4, 0xAC},
    };
    for (const auto& c : cases) {
        const auto read = ReadCharacterReference(c.text, kText);
        if (c.length == 0) {
            EXPECT_FALSE(read.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(read.has_value()) << c.text;
        EXPECT_EQ(read->length, c.length) << c.text;
        EXPECT_EQ(read->count, 1u) << c.text;
        EXPECT_EQ(read->codes[0], c.first) << c.text;
    }
    // The attribute rule looks only as far as the range it is given: the value ends after "&not".
    const std::string_view value = "&not=";
    EXPECT_FALSE(ReadCharacterReference(value, kAttribute).has_value());
    EXPECT_TRUE(ReadCharacterReference(value.substr(0, 4), kAttribute).has_value());
}

TEST(CharacterReferences, AppendKeepsWhatIsThereAndBytesThatAreNotReferences) {
    std::string out = "head:";
    AppendDecodedCharacterReferences(out, "caf&eacute; \xD0\xAF &copy=1 \xFF", kText);
    EXPECT_EQ(out, "head:caf\u00E9 \xD0\xAF \u00A9=1 \xFF");
}

}  // namespace
}  // namespace qbx::text
