#include "site/html_protect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/address_scan.h"
#include "tests/support/iconv_text.h"
#include "site/mailto_rule.h"

namespace glyphveil {
namespace {

struct ProtectCase {
    const char* name;
    std::string html;
    std::string expected;
    int links;
};

class ProtectHtmlTest : public ::testing::TestWithParam<ProtectCase> {};

TEST_P(ProtectHtmlTest, ProtectsTheLinksAndKeepsEveryOtherByte) {
    const ProtectCase& c = GetParam();
    const ProtectedHtml once = ProtectHtml(c.html, false);
    EXPECT_EQ(once.html, c.expected);
    EXPECT_EQ(once.links, c.links);
    EXPECT_EQ(once.addresses, 0);
    // A second run finds nothing left to do.
    const ProtectedHtml twice = ProtectHtml(once.html, false);
    EXPECT_EQ(twice.html, once.html);
    EXPECT_FALSE(twice.Changed());
}

// "a@b.ru" and "Mail" as references.
const std::string kAddress = "&#97;&#64;&#98;&#46;&#114;&#117;";
const std::string kMail = "&#77;&#97;&#105;&#108;";

const ProtectCase kProtectCases[] = {
    {"DoubleQuoted", R"(<p><a href="mailto:a@b.ru">Mail</a></p>)",
     R"(<p><a href="mailto:)" + kAddress + R"(">)" + kMail + "</a></p>", 1},
    {"QuotingAndOtherAttributesStay", R"(<a class=x HREF='MAILTO:a@b.ru' title="a@b.ru">Mail</a>)",
     R"(<a class=x HREF='MAILTO:)" + kAddress + R"(' title="a@b.ru">)" + kMail + "</a>", 1},
    {"Unquoted", "<a href=mailto:a@b.ru>Mail</a>", "<a href=mailto:" + kAddress + ">" + kMail + "</a>",
     1},
    {"WhiteSpaceAroundTheHref", "<a href=\" mailto:a@b.ru\n\">Mail</a>",
     "<a href=\" mailto:" + kAddress + "\n\">" + kMail + "</a>", 1},
    {"ReferencesInTheHrefAreRead", R"(<a href="mailto&#58;a&#x40;b.ru">Mail</a>)",
     R"(<a href="mailto&#58;)" + kAddress + R"(">)" + kMail + "</a>", 1},
    {"SchemeWrittenAsReferences", R"(<a href="&#109;&#x61;ilto:a@b.ru">Mail</a>)",
     R"(<a href="&#109;&#x61;ilto:)" + kAddress + R"(">)" + kMail + "</a>", 1},
    {"MarkupInsideTheLinkStays", "<a href=mailto:a@b.ru>Hi <b>you</b><!-- a@b.ru --></a>",
     "<a href=mailto:" + kAddress + ">&#72;&#105;&#32;<b>&#121;&#111;&#117;</b><!-- a@b.ru --></a>",
     1},
    {"TextReferencesAreRead", "<a href=mailto:a@b.ru>&amp;&lt;</a>",
     "<a href=mailto:" + kAddress + ">&#38;&#60;</a>", 1},
    {"WhiteSpaceTextStays", "<a href=mailto:a@b.ru>\n  <img src=x.png>\n</a>",
     "<a href=mailto:" + kAddress + ">\n  <img src=x.png>\n</a>", 1},
    {"StrayEndTagInTheTextStays", "<a href=mailto:a@b.ru>x</b>y</a>",
     "<a href=mailto:" + kAddress + ">&#120;</b>&#121;</a>", 1},
    {"QueryAndEscapes", R"(<a href="mailto:a@b.ru?subject=Hi%20there">x</a>)",
     R"(<a href="mailto:)" + kAddress +
         R"(&#63;&#115;&#117;&#98;&#106;&#101;&#99;&#116;&#61;&#72;&#105;%20&#116;&#104;&#101;&#114;&#101;">&#120;</a>)",
     1},
    {"OtherLinksStay", R"(<a href="/contact">a@b.ru</a><a href="http://x">y</a>)",
     R"(<a href="/contact">a@b.ru</a><a href="http://x">y</a>)", 0},
    {"EmptyAddressStaysItsTextIsProtected", R"(<a href="mailto:">x</a>)",
     R"(<a href="mailto:">&#120;</a>)", 1},
    {"NoHref", R"(<a name="mailto:a@b.ru">x</a>)", R"(<a name="mailto:a@b.ru">x</a>)", 0},
    {"ScriptsAndCommentsStay", "<script>x='<a href=mailto:a@b.ru>'</script><!--<a href=mailto:a@b.ru>-->",
     "<script>x='<a href=mailto:a@b.ru>'</script><!--<a href=mailto:a@b.ru>-->", 0},
    {"TwoLinks", "<a href=mailto:a@b.ru>Mail</a> and <a href='mailto:a@b.ru'>Mail</a>",
     "<a href=mailto:" + kAddress + ">" + kMail + "</a> and <a href='mailto:" + kAddress + "'>" +
         kMail + "</a>",
     2},
    {"AreaOfAnImageMap", R"(<map><area shape=rect href="mailto:a@b.ru" alt="a@b.ru"></map>)",
     R"(<map><area shape=rect href="mailto:)" + kAddress + R"(" alt="a@b.ru"></map>)", 1},
    {"SchemeCaseAndSpacesAroundStay", R"(<A HREF="  MAILTO:a@b.ru  ">Mail</A>)",
     R"(<A HREF="  MAILTO:)" + kAddress + R"(  ">)" + kMail + "</A>", 1},
    {"TabInTheSchemeIsStillAMailtoUrl", "<a href=\"ma\tilto:a@b.ru\">Mail</a>",
     "<a href=\"ma\tilto:" + kAddress + "\">" + kMail + "</a>", 1},
    {"NoscriptInAnyLetterCaseAfterOtherTags",
     R"(<p>A <b>first</b> paragraph.</p><NoScript><a href="mailto:a@b.ru">Mail</a></NOSCRIPT>)",
     R"(<p>A <b>first</b> paragraph.</p><NoScript><a href="mailto:)" + kAddress + R"(">)" + kMail +
         "</a></NOSCRIPT>",
     1},
    {"NoscriptLinkAsABrowserWithoutScriptsReadsIt", R"(<noscript><a href="mailto:a@b.ru">Mail</a></noscript>)",
     R"(<noscript><a href="mailto:)" + kAddress + R"(">)" + kMail + "</a></noscript>", 1},
    {"SvgLinks", R"(<svg><a href="mailto:a@b.ru"><text>Mail</text></a><a xlink:href="mailto:a@b.ru">Mail</a></svg>)",
     R"(<svg><a href="mailto:)" + kAddress + R"("><text>)" + kMail + R"(</text></a><a xlink:href="mailto:)" + kAddress +
         R"(">)" + kMail + "</a></svg>",
     2},
    {"LinkCarriedOverAClosedParagraph", "<p><a href=mailto:a@b.ru>Mail</p>Mail</a>",
     "<p><a href=mailto:" + kAddress + ">" + kMail + "</p>" + kMail + "</a>", 1},
    {"LineBreaksOfTheTextAsTheBrowserReadsThem", "<a href=mailto:a@b.ru>a\r\nb\rc</a>",
     "<a href=mailto:" + kAddress + ">&#97;&#10;&#98;&#10;&#99;</a>", 1},
    {"LineFeedThatPreDropsStays", "<a href=mailto:a@b.ru><pre>\r\nMail</pre></a>",
     "<a href=mailto:" + kAddress + "><pre>\r\n" + kMail + "</pre></a>", 1},
    {"RawTextAndCdataInTheLinkStay",
     "<a href=mailto:a@b.ru><script>a@b.ru</script><svg><![CDATA[a@b.ru]]></svg></a>",
     "<a href=mailto:" + kAddress + "><script>a@b.ru</script><svg><![CDATA[a@b.ru]]></svg></a>", 1},
    {"FirstHrefCounts", "<a href=/x href=mailto:a@b.ru>Mail</a>",
     "<a href=/x href=mailto:a@b.ru>Mail</a>", 0},
    {"MailtoLinkInATableCell", "<a href=mailto:a@b.ru><table><tr><td>Mail</td></tr></table></a>",
     "<a href=mailto:" + kAddress + "><table><tr><td>" + kMail + "</td></tr></table></a>", 1},
    {"CellEndsTheLink", "<table><tr><td><a href=mailto:a@b.ru>Mail</td><td>Mail</td></tr></table>",
     "<table><tr><td><a href=mailto:" + kAddress + ">" + kMail + "</td><td>Mail</td></tr></table>", 1},
    {"NothingToDo", "<p>Hello</p>", "<p>Hello</p>", 0},
    {"Empty", "", "", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProtectHtmlTest, ::testing::ValuesIn(kProtectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pages are read only where "mailto" may stand; every way a browser reads the word as the
// scheme still gets its link protected, and other references do not hide it.
TEST(ProtectHtml, TheSchemeIsFoundHoweverItIsWritten) {
    for (const std::string scheme :
         {"mailto", "MailTo", "&#109;ailto", "&#77;AILTO", "&#x6d;ailto", "&#X4D;ailto",
          "&#0000109;ailto", "&#109ailto", "m&#x61;&#105;&#108;&#116;&#111;", "ma&#9;ilto",
          "ma&#x0A;il&#13;to", "ma&Tab;il&NewLine;to", "ma\tilto", "m\na\r\nilto",
          "&#109;&#97;&#105;&#108;&#116;&#111"}) {
        SCOPED_TRACE(scheme);
        // Pages with other references before and after, and the word as a whole nowhere.
        const std::string page = "<p>caf&#233; &#8212; &amp;</p><a href=\"" + scheme +
                                 ":a@b.ru\">Mail</a><p>&#x2014;</p>";
        const ProtectedHtml result = ProtectHtml(page, false);
        EXPECT_EQ(result.links, 1);
        EXPECT_EQ(result.html.find("a@b.ru"), std::string::npos) << result.html;
    }
}

// The look that spares protect reading a page: true for every way an href can be a mailto URL
// (and for look-alikes that are not), false only where no attribute named href has a mailto
// value, though the word stands elsewhere.
TEST(MayHoldMailto, FalseOnlyWhereNoHrefCanBeAMailtoUrl) {
    const struct {
        std::string page;
        bool may;
    } cases[] = {
        {"<a href=\"mailto:a@b.ru\">", true},
        {"<a HREF = 'MailTo:a@b.ru'>", true},
        {"<a\nhref\n=\nmailto:a@b.ru>", true},
        {"<area title=x href=\"\t \x01mailto:a@b.ru\">", true},
        {"<a href=\"&#32;&#x9;&Tab;&NewLine;&#109;a&#9;il&#x74;o:a\">", true},
        {"<a href=' m\r\na\tilto:'>", true},
        {"<a title='href=mailto:x' href=x>", true},   // not an attribute, but it reads as one
        {"<!-- <a href=mailto:a@b.ru> -->", true},    // in a comment: read whole to find out
        {"<p>mailto:a@b.ru</p><a href=\"https://x.ru/\">x</a>", false},
        {"<code>{iodef: 'mailto:a@b.ru'}</code><a href=/mailto/>", false},
        {"<a hrefs=mailto:a@b.ru>", false},
        {"<a href=x mailto:a@b.ru>", false},
        {"<a href=\"x\" title=\"mailto:a@b.ru\">", false},
        {"<a href=\"ma ilto:a@b.ru\">", false},
        {"<a href=\"&#109;&#97;&#105;&#108;&#116;&#111;\">", false},  // no ":"
        {"<a href=\"mailto", false},
        {"<a href=mailto:a@b.ru>", true},
        {"<svg><a xlink:href='mailto:a@b.ru'>", true},  // an SVG link
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(MayHoldMailto(c.page), c.may);
        // A page it clears has nothing to protect.
        if (!c.may) {
            EXPECT_FALSE(ProtectHtml(c.page, false).Changed());
        }
    }
}

TEST(ProtectHtml, PlainAddressesInTextOnlyWithTheOption) {
    const std::string html =
        "<title>me@x.ru</title><p title='t@x.ru'>Write: me@x.ru.</p><script>s='me@x.ru'</script>"
        "<!-- me@x.ru -->";
    EXPECT_FALSE(ProtectHtml(html, false).Changed());
    const ProtectedHtml result = ProtectHtml(html, true);
    const std::string me = "&#109;&#101;&#64;&#120;&#46;&#114;&#117;";
    EXPECT_EQ(result.html, "<title>" + me + "</title><p title='t@x.ru'>Write: " + me +
                               ".</p><script>s='me@x.ru'</script><!-- me@x.ru -->");
    EXPECT_EQ(result.addresses, 2);
    EXPECT_FALSE(ProtectHtml(result.html, true).Changed());
}

// A browser reads "&#128;" to "&#159;" as the windows-1252 characters of those bytes, so a C1
// control keeps its own bytes (text) or leaves its href or address as it is; a second run then
// changes nothing. Every code point of the range, and U+00A0 after it, which is encoded.
TEST(ProtectHtml, COneControlsKeepTheirBytes) {
    for (char32_t c = 0x80; c <= 0xA0; ++c) {
        const bool c1 = c <= 0x9F;
        const std::string utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        const std::string reference = "&#" + std::to_string(c) + ";";
        SCOPED_TRACE(reference);
        const std::string html = "<a href=\"mailto:a@b.ru\">x" + utf8 + "y</a><a href=\"mailto:c" +
                                 utf8 + "@d.ru\">z</a><p>e" + utf8 + "f@g.ru</p>";
        const ProtectedHtml result = ProtectHtml(html, true);
        const std::string text = "&#120;" + (c1 ? utf8 : reference) + "&#121;";
        const std::string href = c1 ? "c" + utf8 + "@d.ru" : "&#99;" + reference + "&#64;&#100;&#46;&#114;&#117;";
        const std::string plain = c1 ? "e" + utf8 + "f@g.ru" : "&#101;" + reference + "&#102;&#64;&#103;&#46;&#114;&#117;";
        EXPECT_EQ(result.html, "<a href=\"mailto:&#97;&#64;&#98;&#46;&#114;&#117;\">" + text +
                                   "</a><a href=\"mailto:" + href + "\">&#122;</a><p>" + plain + "</p>");
        EXPECT_FALSE(ProtectHtml(result.html, true).Changed());
        // In a page in another encoding the C1 control keeps its own bytes too, and the rest of
        // the text is rewritten around it.
        const std::string utf16 = "\xFF\xFE" + qbx::testing::Iconv(html, "UTF-16LE", "UTF-8");
        const ProtectedHtml inUtf16 = ProtectPage(utf16, "UTF-8", true);
        EXPECT_EQ(inUtf16.html, "\xFF\xFE" + qbx::testing::Iconv(result.html, "UTF-16LE", "UTF-8"));
    }
}

// The five C1 controls that a reference still stands for (the others read as windows-1252
// characters) keep their reference as it is written, in UTF-8 and in UTF-16.
TEST(ProtectHtml, COneControlsWrittenAsReferencesKeepThem) {
    for (const char* reference : {"&#x81;", "&#141;", "&#x8f", "&#144;", "&#X9D;"}) {
        SCOPED_TRACE(reference);
        const std::string html = std::string("<a href=\"mailto:a@b.ru\">x") + reference + "y</a>";
        const std::string expected = std::string("<a href=\"mailto:&#97;&#64;&#98;&#46;&#114;&#117;\">&#120;") +
                                     reference + "&#121;</a>";
        EXPECT_EQ(ProtectHtml(html, false).html, expected);
        const std::string utf16 = "\xFF\xFE" + qbx::testing::Iconv(html, "UTF-16LE", "UTF-8");
        EXPECT_EQ(ProtectPage(utf16, "UTF-8", false).html,
                  "\xFF\xFE" + qbx::testing::Iconv(expected, "UTF-16LE", "UTF-8"));
    }
    // A reference to a windows-1252 character is that character, written as its own reference.
    EXPECT_EQ(ProtectHtml("<a href=\"mailto:a@b.ru\">&#x80;</a>", false).html,
              "<a href=\"mailto:&#97;&#64;&#98;&#46;&#114;&#117;\">&#8364;</a>");
}

// Pages a browser may read otherwise than the reader: refused, saying where.
TEST(ProtectHtml, RefusesWhereTheReaderIsUnsure) {
    const std::string eightBlocks = "x\n<a href=mailto:a@b.ru>\u00E9<div><div><div><div><div><div><div><div>a</a>b";
    // The place in characters: "é" is two bytes.
    const std::string column = std::to_string(eightBlocks.find("</a>") - eightBlocks.find('\n') - 1);
    const struct {
        std::string html;
        std::string said;
    } cases[] = {
        // A link across eight blocks: a browser leaves a copy of it open.
        {eightBlocks, "unsure how a browser reads it from line 2, column " + column + " on"},
        // Outside the <noscript>, a browser without scripts reads "x" as the link's text.
        {"<noscript><a href=mailto:a@b.ru></noscript>x</a>", "a browser without scripts reads it differently from line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        try {
            ProtectHtml(c.html, false);
            ADD_FAILURE() << "not refused";
        } catch (const HtmlRefusal& refusal) {
            EXPECT_NE(refusal.message.find(c.said), std::string::npos) << refusal.message;
        }
    }
}

// After a table closed across MathML or SVG, a browser reads HTML again: the script's string
// stays as it is (it was rewritten into references while the reader believed it was MathML).
TEST(ProtectHtml, TableClosedAcrossForeignContent) {
    for (const std::string opening : {"<table><a><table><math></a>", "<table><b><table><math></b>",
                                      "<table><a><table><svg></a>"}) {
        const std::string html = opening + "<script>var m=\"ivan@example.ru\";document.title=m</script>"
                                           "<xmp>ivan@example.ru</xmp><a href=mailto:ivan@example.ru>ivan</a>";
        const ProtectedHtml result = ProtectHtml(html, true);
        EXPECT_NE(result.html.find("<script>var m=\"ivan@example.ru\";"), std::string::npos) << result.html;
        EXPECT_NE(result.html.find("<xmp>ivan@example.ru</xmp>"), std::string::npos) << result.html;
        EXPECT_EQ(result.links, 1) << result.html;
    }
}

// Nesting far deeper than a recursive walk survives, read in one pass.
TEST(ProtectHtml, DeepNesting) {
    for (const auto& [element, depth] : {std::pair{"span", 300000}, std::pair{"div", 200000}}) {
        SCOPED_TRACE(element);
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += std::string("<") + element + ">";
            close += std::string("</") + element + ">";
        }
        const ProtectedHtml result = ProtectHtml("<a href=mailto:a@b.ru>" + open + "Mail" + close + "</a>", false);
        EXPECT_EQ(result.html, "<a href=mailto:" + kAddress + ">" + open + kMail + close + "</a>");
        EXPECT_EQ(result.links, 1);
    }
}

TEST(ProtectHtml, PlainAddressesInTheTextOfOtherLinks) {
    const ProtectedHtml result = ProtectHtml("<a href=\"/contact\">me@x.ru</a>", true);
    EXPECT_EQ(result.html, "<a href=\"/contact\">&#109;&#101;&#64;&#120;&#46;&#114;&#117;</a>");
    EXPECT_EQ(result.addresses, 1);
    EXPECT_EQ(result.links, 0);
}

TEST(ProtectHtml, RefusesWhatIsNotHtml) {
    for (const std::string& bad : {std::string("<a href=mailto:a@b.ru>\xC3</a>"),
                                   std::string("<a href=mailto:a@b.ru>x\0y</a>", 27)}) {
        EXPECT_THROW(ProtectHtml(bad, false), HtmlRefusal);
    }
}

struct ScanCase {
    std::string text;
    std::vector<std::string> found;  // "line:column:address"
};

TEST(FindAddresses, FindsWhatAHarvesterWould) {
    const ScanCase cases[] = {
        {"a@b.ru", {"1:1:a@b.ru"}},
        {"<a href=\"mailto:ivan.petrov+list@mail.example.ru\">", {"1:17:ivan.petrov+list@mail.example.ru"}},
        {"Пишите: ivan@пример.рф\nи x_y@a-b.com.", {"1:9:ivan@пример.рф", "2:3:x_y@a-b.com"}},
        {"..a@b.ru a@b.r a@b x@-b.ru x@b-.ru @b.ru a@.ru", {"1:3:a@b.ru"}},
        {"name [at] host.ru, a&#64;b.ru, &#97;&#64;&#98;", {}},
        {"one@a.ru,two@b.ru", {"1:1:one@a.ru", "1:10:two@b.ru"}},
        {"user@[10.0.0.1] a@b@c.ru", {"1:19:b@c.ru"}},
        {"\n\n   x@y.io\r\n", {"3:4:x@y.io"}},
        {"Ёлки, ёжик и ещё\nдлинная строка, а в ней x@y.ru и z@w.ru", {"2:25:x@y.ru", "2:34:z@w.ru"}},
    };
    for (const ScanCase& c : cases) {
        std::vector<std::string> found;
        for (const FoundAddress& a : FindAddresses(c.text)) {
            found.push_back(std::to_string(a.line) + ":" + std::to_string(a.column) + ":" +
                            c.text.substr(a.offset, a.length));
        }
        EXPECT_EQ(found, c.found) << c.text;
    }
}

}  // namespace
}  // namespace glyphveil
