#include "html/tree_shape.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/html/gumbo_oracle.h"
#include "tests/html/tree_shape_cases.h"
#include "tests/html/text_kind_name.h"

namespace qbx::html {
namespace {

// Links as "link:HREF" (SVG links "svglink:HREF"); texts as "KIND:TEXT", followed by "@HREF" of
// the link they are in and "^" when a leading line feed is dropped; places the reader is unsure
// of as "unsure".
class Recorder final : public PageVisitor {
public:
    explicit Recorder(std::string_view page) : page_(page) {}
    void Link(const Tag& tag) override {
        const Attribute* href = tag.Find("href");
        out.push_back("link:" + (href ? std::string(tag.Source(href->value)) : std::string()));
    }
    void SvgLink(const Tag& tag) override {
        const Attribute* href = tag.Find("href");
        if (!href) href = tag.Find("xlink:href");
        out.push_back("svglink:" + (href ? std::string(tag.Source(href->value)) : std::string()));
    }
    void Unsure(std::size_t, std::string_view) override { out.push_back("unsure"); }
    void Text(const TextPiece& piece) override {
        std::string line = std::string(KindName(piece.kind)) + ":" +
                           std::string(page_.substr(piece.range.begin, piece.range.size()));
        if (piece.link != kNoLink) {
            const std::size_t at = page_.find("href=", piece.link) + 5;
            line += "@" + std::string(page_.substr(at, page_.find_first_of(" >", at) - at));
        }
        if (piece.dropsLeadingLineFeed) line += "^";
        out.push_back(line);
    }
    std::vector<std::string> out;

private:
    std::string_view page_;
};


class TreeShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(TreeShapeTest, TextTypesAndLinksAsABrowserReadsThem) {
    const ShapeCase& c = GetParam();
    Recorder recorder(c.page);
    ReadPage(c.page, recorder, c.scripting);
    EXPECT_EQ(recorder.out, c.seen);
}

// The oracle reads the case's page as qbx_html does: every text as text of the same kind in the
// same link, and the same links (mailto or not, here by their start tags). The cases gumbo reads
// otherwise are Chromium's to judge (ChromiumDom.ReadsTheTreeCasesGumboCannotJudgeAsQbxHtml).
class GumboJudgedShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(GumboJudgedShape, GumboReadsItSo) {
    const ShapeCase& c = GetParam();
    ASSERT_TRUE(oracle::Comparable(c.page));
    const std::optional<oracle::TextDivergence> divergence = oracle::FirstTextDivergence(c.page);
    EXPECT_FALSE(divergence) << divergence->offset << ": " << divergence->what;
    EXPECT_EQ(oracle::OurLinkStarts(c.page), oracle::GumboLinkStarts(c.page));
}

std::vector<ShapeCase> GumboJudgedCases() {
    std::vector<ShapeCase> cases;
    for (const ShapeCase& c : ShapeCases())
        if (c.judge == Judge::kGumbo) cases.push_back(c);
    return cases;
}

// Where Chromium reads a case as qbx_html, the oracle reports no divergence: gumbo reads it the
// same way, or the page is kept from gumbo (so that the fuzz target does not report gumbo's
// reading). So are pages gumbo fails an assertion or overflows on.
TEST(GumboOracle, KeepsFromGumboWhatItReadsOtherwise) {
    for (const ShapeCase& c : ShapeCases()) {
        if (c.judge != Judge::kChromium || c.scripting != Scripting::kOn || !oracle::Comparable(c.page)) continue;
        EXPECT_FALSE(oracle::FirstTextDivergence(c.page)) << c.name;
        EXPECT_EQ(oracle::OurLinkStarts(c.page), oracle::GumboLinkStarts(c.page)) << c.name;
    }
    for (const char* page : {"<a href=mailto:&#4204839366>x</a>", "<template><tr><math><mi/y><![CDATA[o]]>t>",
                             "<table><svg><![CDATA[x]]>"}) {
        EXPECT_FALSE(oracle::Comparable(page)) << page;
    }
    EXPECT_TRUE(oracle::Comparable("<template><tr><math><mi/y>o</mi>t"));
    EXPECT_TRUE(oracle::Comparable("<svg><![CDATA[x]]><a href=mailto:&#1114111;>x</a>"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeShapeTest, ::testing::ValuesIn(ShapeCases()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Cases, GumboJudgedShape, ::testing::ValuesIn(GumboJudgedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Nesting deeper than any stack of calls could hold: read in one pass, without recursion.
TEST(TreeShape, DeepNesting) {
    // Counts instead of recording, since no text needs to be compared here.
    struct Count final : PageVisitor {
        void Link(const Tag&) override { ++links; }
        void Text(const TextPiece& piece) override {
            if (piece.link != kNoLink) ++linked;
        }
        int links = 0, linked = 0;
    };
    // Plain, block, formatting, table, foreign and object elements follow different rules for
    // opening and closing, so each gets its own page.
    for (const char* element : {"span", "div", "b", "table", "svg", "object"}) {
        // The assertions below are shared by all turns of the loop, so a failure needs the
        // element's name to be told apart.
        SCOPED_TRACE(element);
        // The element is a plain char pointer; the view makes this compare the characters and not
        // the addresses.
        const int depth = std::string_view(element) == "span" ? 300000 : 200000;
        // For "span" the page comes to 300000 * (6 + 7) + 16 = 3900016 characters. No time limit
        // is checked, so work that grows with the depth at each tag would show only as a very slow
        // run.
        std::string page = "<a href=m>";
        for (int i = 0; i < depth; ++i) page += std::string("<") + element + ">";
        page += "x";
        for (int i = 0; i < depth; ++i) page += std::string("</") + element + ">";
        page += "</a>y";
        Count count;
        ReadPage(page, count);
        // Stays 1 even where the link has to be carried into the elements opened after it.
        EXPECT_EQ(count.links, 1);
        EXPECT_EQ(count.linked, 1);  // "x", and not "y"
    }
}

}  // namespace
}  // namespace qbx::html
