/*
 * Checks how a page's encoding is found, and how the page is decoded, edited and written back in
 * its own bytes. Labels map to encoding names, the prescan looks for a declaration near the page's
 * start, and DeterminePageEncoding weighs byte order mark, declaration and fallback to give a
 * PageEncoding. DecodePage turns page and encoding into UTF-8 text with a map back to source
 * offsets, and SpliceIntoOriginal uses that map to put ASCII replacements into the original. Page,
 * encoding and decoded text must belong together, because the offsets count from the page's first
 * byte, mark included.
 */
#include "html/page_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qbx::html {
namespace {

using Source = PageEncoding::Source;

// Letter case and HTML white space around a label do not matter, but white space inside it does:
// "latin 1" is no label. Several labels lead to a wider encoding than they name, as latin1 does to
// windows-1252.
TEST(EncodingLabels, MapAsTheEncodingStandardDoes) {
    const struct {
        std::string_view label;
        std::optional<std::string_view> encoding;
    } cases[] = {
        {"utf-8", "UTF-8"},           {"UTF8", "UTF-8"},
        {" \t\nlatin1\f\r", "windows-1252"},
        {"iso-8859-1", "windows-1252"}, {"US-ASCII", "windows-1252"},
        {"cp1251", "windows-1251"},   {"x-cp1251", "windows-1251"},
        {"koi8-r", "KOI8-R"},         {"koi", "KOI8-R"},
        {"koi8-ru", "KOI8-U"},        {"iso-8859-9", "windows-1254"},
        {"tis-620", "windows-874"},   {"utf-16", "UTF-16LE"},
        {"unicodefffe", "UTF-16BE"},  {"iso-2022-kr", "replacement"},
        {"x-user-defined", "x-user-defined"}, {"sjis", "Shift_JIS"},
        {"latin 1", std::nullopt},    {"utf-7", std::nullopt},
        {"", std::nullopt},           {"iso-8859-1\v", std::nullopt},  // \v is no HTML space
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodingForLabel(c.label), c.encoding) << c.label;
    }
}

// A declaration that could be read as ASCII cannot stand in a UTF-16 page, so a UTF-16 label found
// here yields UTF-8. An empty optional means that nothing usable was declared.
TEST(Prescan, FindsWhatABrowserFinds) {
    // The prescan sees 1024 bytes, and the meta tag used with this padding is 21 bytes long. After
    // 1000 spaces it ends at 1021 and is found; with ten more it would end at 1031 and is not.
    // EndsAtByte1024 uses 1003 spaces to end exactly on the limit.
    const std::string padding(1000, ' ');
    const struct {
        const char* name;
        std::string page;
        std::optional<std::string_view> encoding;
    } cases[] = {
        {"MetaCharset", "<meta charset=\"windows-1251\">", "windows-1251"},
        {"Unquoted", "<META CHARSET=koi8-r>", "KOI8-R"},
        {"SingleQuotedWithSpaces", "<meta charset = ' cp1251 ' >", "windows-1251"},
        {"SlashBeforeAttribute", "<meta/charset=latin1>", "windows-1252"},
        {"HttpEquiv",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=KOI8-R\">", "KOI8-R"},
        {"HttpEquivAfterContent",
         "<meta content='text/html;charset=\"iso-8859-5\"' http-equiv=content-type>",
         "ISO-8859-5"},
        {"ContentWithoutPragmaIgnored", "<meta content=\"text/html; charset=koi8-r\">",
         std::nullopt},
        {"ContentSkipsCharsetWithoutEquals",
         "<meta http-equiv=content-type content=\"charsetx; charset=cp1251\">", "windows-1251"},
        {"UnknownLabelThenGoodMeta", "<meta charset=bogus><meta charset=cp1251>", "windows-1251"},
        {"FirstAttributeOfANameWins", "<meta charset=koi8-r charset=cp1251>", "KOI8-R"},
        {"CharsetBeatsContent",
         "<meta http-equiv=content-type content=\"charset=koi8-r\" charset=cp1251>",
         "windows-1251"},
        {"Utf16ReadsAsUtf8", "<meta charset=utf-16le>", "UTF-8"},
        {"UserDefinedReadsAsWindows1252", "<meta charset=x-user-defined>", "windows-1252"},
        {"InAComment", "<!-- <meta charset=koi8-r> --><meta charset=cp1251>", "windows-1251"},
        {"ShortestComment", "<!--><meta charset=cp1251>-->", "windows-1251"},
        {"InAnAttributeOfAnotherTag", "<div title='<meta charset=koi8-r>'><meta charset=cp1251>",
         "windows-1251"},
        {"InAnEndTag", "</p <meta charset=koi8-r>", std::nullopt},
        {"InADoctypeLikeTag", "<!doctype <meta charset=koi8-r>><meta charset=cp1251>",
         "windows-1251"},
        {"MetaNeedsASeparator", "<metacharset=koi8-r><meta\tcharset=cp1251>", "windows-1251"},
        {"Within1024Bytes", padding + "<meta charset=cp1251>", "windows-1251"},
        {"Beyond1024Bytes", padding + "          <meta charset=cp1251>", std::nullopt},
        {"EndsAtByte1024", std::string(1003, ' ') + "<meta charset=koi8-r>", "KOI8-R"},
        {"NothingDeclared", "<html><head><title>x</title>", std::nullopt},
        {"UnclosedComment", "<!-- <meta charset=cp1251>", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrescanForEncoding(c.page), c.encoding) << c.name;
    }
}

// A head whose first 1024 bytes declare nothing.
const std::string kLong = "<html><head><title>t</title><!-- " + std::string(1100, 'x') + " -->";

// A mark wins even over a contradicting declaration: Utf8Bom declares cp1251 and is still UTF-8.
TEST(DeterminePageEncoding, ByteOrderMarkThenMetaThenFallback) {
    const struct {
        const char* name;
        std::string page;
        // This is a label, not an encoding name, so "koi8-r" has to come back as "KOI8-R".
        std::string_view fallback;
        std::string_view encoding;
        Source source;
        // The length of the mark in bytes, 3 for UTF-8 and 2 for UTF-16, and 0 whenever something
        // else decided.
        std::size_t bom;
    } cases[] = {
        {"Utf8Bom", "\xEF\xBB\xBF<meta charset=cp1251>", "UTF-8", "UTF-8", Source::kByteOrderMark,
         3},
        {"Utf16LeBom", "\xFF\xFE<\0", "UTF-8", "UTF-16LE", Source::kByteOrderMark, 2},
        {"Utf16BeBom", "\xFE\xFF\0<", "UTF-8", "UTF-16BE", Source::kByteOrderMark, 2},
        {"Meta", "<meta charset=cp1251>", "koi8-r", "windows-1251", Source::kMeta, 0},
        {"Fallback", "<p>x", "koi8-r", "KOI8-R", Source::kFallback, 0},
        {"DefaultFallback", "<p>x", "UTF-8", "UTF-8", Source::kFallback, 0},
        // Past the first 1024 bytes a <meta> in the head still decides; one after what ends the
        // head, or inside a title, a style or a script, does not.
        {"LateMetaInTheHead", kLong + "<meta charset=koi8-r>", "UTF-8", "KOI8-R", Source::kMeta, 0},
        {"LatePragmaInTheHead", kLong + "<link rel=x><meta http-equiv=Content-Type content='text/html; charset=cp1251'>",
         "UTF-8", "windows-1251", Source::kMeta, 0},
        {"LateUtf16ReadsAsUtf8", kLong + "<meta charset=utf-16le>", "koi8-r", "UTF-8", Source::kMeta, 0},
        {"LateMetaAfterTheBody", kLong + "</head><body><meta charset=koi8-r>", "UTF-8", "UTF-8", Source::kFallback, 0},
        {"LateMetaAfterText", kLong + "<p>x<meta charset=koi8-r>", "UTF-8", "UTF-8", Source::kFallback, 0},
        {"LateMetaAfterAnElementOfTheBody", kLong + "<div><meta charset=koi8-r>", "UTF-8", "UTF-8", Source::kFallback, 0},
        {"LateMetaInATitle", kLong + "<title><meta charset=koi8-r></title>", "UTF-8", "UTF-8", Source::kFallback, 0},
        {"LateMetaInAScript", kLong + "<script>'<meta charset=koi8-r>'</script>", "UTF-8", "UTF-8", Source::kFallback, 0},
        {"FirstLateMetaDecides", kLong + "<meta charset=koi8-r><meta charset=cp1251>", "UTF-8", "KOI8-R", Source::kMeta, 0},
    };
    for (const auto& c : cases) {
        const PageEncoding e = DeterminePageEncoding(c.page, c.fallback);
        EXPECT_EQ(e.name, c.encoding) << c.name;
        EXPECT_EQ(e.source, c.source) << c.name;
        EXPECT_EQ(e.byteOrderMark, c.bom) << c.name;
    }
    // The page declares nothing, so the fallback is needed, and a label that names no encoding is
    // an error rather than a guess.
    EXPECT_THROW(DeterminePageEncoding("<p>", "no-such-encoding"), PageEncodingError);
}

// A page in its own encoding, what it reads as, and what the link's text becomes.
struct PageCase {
    const char* name;
    std::string page;
    std::string utf8;       // the page decoded, byte order mark dropped
    // The first occurrence is the one replaced. In the Utf8 case the same letter follows the link
    // too, and must stay.
    std::string linkText;   // in `utf8`, to be replaced
    std::string ascii;      // the replacement
    // Bytes outside the link text are the original ones, not a fresh encoding of the decoded text.
    std::string expected;   // the page afterwards
};

// Right for ASCII alone, where the high byte is zero: "<" becomes 3C 00.
std::string Utf16Le(std::string_view ascii) {
    std::string out;
    for (const char c : ascii) out += {c, '\0'};
    return out;
}

// The non-ASCII bytes after the links show that a splice leaves what follows it untouched. In the
// UTF-16 page, 2F 04 is U+042F and 3D D8 00 DE is the surrogate pair of U+1F600, so one character
// there takes four bytes.
std::vector<PageCase> PageCases() {
    return {
        // "Привет" in windows-1251 and in KOI8-R.
        {"Windows1251", "<meta charset=\"windows-1251\"><a href=x>\xCF\xF0\xE8\xE2\xE5\xF2</a>\xB9",
         "<meta charset=\"windows-1251\"><a href=x>Привет</a>№", "Привет", "&#1055;",
         "<meta charset=\"windows-1251\"><a href=x>&#1055;</a>\xB9"},
        {"Koi8R", "<meta http-equiv=content-type content='text/html; charset=koi8-r'>"
                  "<a href=x>\xF0\xD2\xC9\xD7\xC5\xD4</a>\xE1",
         "<meta http-equiv=content-type content='text/html; charset=koi8-r'><a href=x>Привет</a>А",
         "Привет", "&#1055;&#1088;",
         "<meta http-equiv=content-type content='text/html; charset=koi8-r'>"
         "<a href=x>&#1055;&#1088;</a>\xE1"},
        // ISO-8859-1 is read as windows-1252, where 0x80 is the euro sign.
        {"Iso88591", "<meta charset=iso-8859-1>\xE9<a href=x>caf\xE9 \x80</a>\xFF",
         "<meta charset=iso-8859-1>é<a href=x>café €</a>ÿ", "café €", "&#99;",
         "<meta charset=iso-8859-1>\xE9<a href=x>&#99;</a>\xFF"},
        {"Utf16LeWithBom",
         "\xFF\xFE" + Utf16Le("<a href=x>") + std::string("\x2F\x04\x3D\xD8\x00\xDE", 6) +
             Utf16Le("</a>") + std::string("\x2F\x04", 2),
         "<a href=x>Я😀</a>Я", "Я😀", "&#1071;",
         "\xFF\xFE" + Utf16Le("<a href=x>&#1071;</a>") + std::string("\x2F\x04", 2)},
        {"Utf8", "<a href=x>Я</a>Я", "<a href=x>Я</a>Я", "Я", "&#1071;", "<a href=x>&#1071;</a>Я"},
    };
}

TEST(DecodePage, ReadsThePageAndSplicesIntoItsOwnBytes) {
    for (const PageCase& c : PageCases()) {
        // The Utf8 page has neither mark nor declaration and relies on the default fallback.
        const PageEncoding encoding = DeterminePageEncoding(c.page);
        const DecodedPage decoded = DecodePage(c.page, encoding);
        EXPECT_EQ(decoded.utf8(), c.utf8) << c.name;
        const std::size_t at = decoded.utf8().find(c.linkText);
        ASSERT_NE(at, std::string::npos) << c.name;
        // The range is half open and counts UTF-8 bytes, not source bytes: "café €" is 9 bytes
        // here but 6 in the windows-1252 page, so the splice has to go through the map.
        const Replacement replacement{at, at + c.linkText.size(), c.ascii};
        EXPECT_EQ(SpliceIntoOriginal(c.page, decoded, encoding, {&replacement, 1}), c.expected)
            << c.name;
        // The mark is not part of the text, so offset 0 maps to the first byte behind it, 2 in the
        // UTF-16 page.
        EXPECT_EQ(decoded.SourceOffset(0), encoding.byteOrderMark) << c.name;
        // The offset one past the text must map too, or a replacement reaching the end would have
        // no end in the source.
        EXPECT_EQ(decoded.SourceOffset(decoded.utf8().size()), c.page.size()) << c.name;
    }
}

TEST(DecodePage, EveryCharacterMapsBackToItsBytes) {
    // Each character's bytes in the original, read back through the map, decode to it alone.
    for (const PageCase& c : PageCases()) {
        const PageEncoding encoding = DeterminePageEncoding(c.page);
        const DecodedPage decoded = DecodePage(c.page, encoding);
        const std::string& text = decoded.utf8();
        for (std::size_t i = 0; i < text.size();) {
            std::size_t next = i + 1;
            // Steps over UTF-8 continuation bytes, whose top bits are 10: for D0 AF it moves next
            // from i + 1 to i + 2.
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
                ++next;
            }
            const std::size_t from = decoded.SourceOffset(i), to = decoded.SourceOffset(next);
            // An empty source range would mean that two characters share a position, and the slice
            // below would hold nothing.
            ASSERT_LT(from, to) << c.name << " at " << i;
            PageEncoding alone = encoding;
            // The slice starts at a character, not at the page's mark, so no bytes may be taken
            // for one.
            alone.byteOrderMark = 0;
            EXPECT_EQ(DecodePage(std::string_view(c.page).substr(from, to - from), alone).utf8(),
                      text.substr(i, next - i))
                << c.name << " at " << i;
            i = next;
        }
    }
}

TEST(DecodePage, SeveralReplacementsKeepEveryOtherByte) {
    const std::string page = "<meta charset=koi8-r>\xF0 a@b \xF0\xD2 c@d \xF0";
    const PageEncoding encoding = DeterminePageEncoding(page);
    const DecodedPage decoded = DecodePage(page, encoding);
    const std::string& text = decoded.utf8();
    // Both ranges refer to the text before any edit, in ascending order, so the first one growing
    // from 3 to 15 bytes does not move the second. The KOI8-R letter in front is one byte in the
    // page but two in UTF-8, which puts "a@b" at 24 here and at 23 in the source.
    const std::vector<Replacement> replacements = {
        {text.find("a@b"), text.find("a@b") + 3, "&#97;&#64;&#98;"},
        {text.find("c@d"), text.find("c@d") + 3, "X"},
    };
    EXPECT_EQ(SpliceIntoOriginal(page, decoded, encoding, replacements),
              "<meta charset=koi8-r>\xF0 &#97;&#64;&#98; \xF0\xD2 X \xF0");
}

// The UTF-16 pages are given with their length because a plain literal would end at its first zero
// byte. In the first, D800 is followed by an ordinary x; in the second, three bytes remain after
// the mark, which is no whole number of units.
TEST(DecodePage, WhatDoesNotDecodeIsRefused) {
    const struct {
        const char* name;
        std::string page;
        std::string_view fallback;
    } cases[] = {
        {"InvalidUtf8", "<p>\xC3(", "UTF-8"},
        {"ByteWindows1253LeavesUndefined", "<meta charset=windows-1253><p>\xAA", "UTF-8"},
        {"LoneSurrogateInUtf16", std::string("\xFF\xFE<\0\x00\xD8x\0", 8), "UTF-8"},
        {"OddUtf16", std::string("\xFE\xFF\0<\0", 5), "UTF-8"},
        {"EastAsianMultiByte", "<meta charset=shift_jis><p>\x82\xA0", "UTF-8"},
        {"Replacement", "<p>x", "iso-2022-kr"},
    };
    for (const auto& c : cases) {
        // Finding the encoding must succeed even for these pages; the refusal comes from decoding
        // alone.
        const PageEncoding encoding = DeterminePageEncoding(c.page, c.fallback);
        EXPECT_THROW(DecodePage(c.page, encoding), PageEncodingError) << c.name;
    }
}

// Bytes that windows-1252 leaves unassigned read as the control character of the same number, 0x81
// as U+0081. In x-user-defined the upper half moves to U+F780 and up, so 0xFF becomes U+F7FF.
TEST(DecodePage, BytesWhereBrowsersReadOtherwiseThanGlibc) {
    const struct {
        std::string_view label;
        std::string page;
        std::string utf8;
    } cases[] = {
        {"windows-1251", "\x98", "\u0098"},
        {"windows-1252", "\x81\x8D\x8F\x90\x9D\x80", "\u0081\u008D\u008F\u0090\u009D€"},
        {"koi8-u", "\xAE\xBE", "ўЎ"},
        {"macintosh", "\xC6\xF0\xDB", "\u2206\uF8FF€"},
        {"x-mac-cyrillic", "\xFF", "€"},
        {"windows-1255", "\xCA", "\u05BA"},
        // Every byte alone: glibc would join the letter with the combining accent behind it.
        {"windows-1258", "A\xEC", "A\u0301"},
        {"x-user-defined", "a\x80\xFF", "a\uF780\uF7FF"},
    };
    for (const auto& c : cases) {
        // The label goes in as the fallback since the pages declare nothing. For x-user-defined
        // this is also needed, because a meta declaration of it reads as windows-1252.
        const PageEncoding encoding = DeterminePageEncoding(c.page, c.label);
        EXPECT_EQ(DecodePage(c.page, encoding).utf8(), c.utf8) << c.label;
    }
}

// Four characters become eight bytes in UTF-16, with the zero byte second in little endian and
// first in big endian, and stay four bytes in KOI8-R. In the literals \0001 is a zero byte
// followed by the digit 1, as an octal escape takes at most three digits.
TEST(EncodeAscii, InThePagesByteOrder) {
    EXPECT_EQ(EncodeAscii("&#1;", {"UTF-16LE"}), std::string("&\0#\0001\0;\0", 8));
    EXPECT_EQ(EncodeAscii("&#1;", {"UTF-16BE"}), std::string("\0&\0#\0001\0;", 8));
    EXPECT_EQ(EncodeAscii("&#1;", {"KOI8-R"}), "&#1;");
}

}  // namespace
}  // namespace qbx::html
