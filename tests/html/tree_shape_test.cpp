#include "html/tree_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/html/text_kind_name.h"

namespace qbx::html {
namespace {

// Links as "link:HREF"; texts as "KIND:TEXT", followed by "@HREF" of the link they are in and
// "^" when a leading line feed is dropped.
class Recorder final : public PageVisitor {
public:
    explicit Recorder(std::string_view page) : page_(page) {}
    void Link(const Tag& tag) override {
        const Attribute* href = tag.Find("href");
        out.push_back("link:" + (href ? std::string(tag.Source(href->value)) : std::string()));
    }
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

struct ShapeCase {
    const char* name;
    std::string page;
    std::vector<std::string> seen;
};

class TreeShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(TreeShapeTest, TextTypesAndLinksAsABrowserReadsThem) {
    const ShapeCase& c = GetParam();
    Recorder recorder(c.page);
    ReadPage(c.page, recorder);
    EXPECT_EQ(recorder.out, c.seen);
}

const ShapeCase kShapeCases[] = {
    {"LinkText", "<a href=m>x<b>y</b></a>z", {"link:m", "data:x@m", "data:y@m", "data:z"}},
    {"AreaIsALink", "<map><area href=m></map>", {"link:m"}},
    {"RawTextElements",
     "<title>a<a href=m>b</title><style>c</style><xmp>d</xmp><iframe>e</iframe>"
     "<noembed>f</noembed><noframes>g</noframes><textarea>h</textarea>",
     {"rcdata:a<a href=m>b", "rawtext:c", "rawtext:d", "rawtext:e", "rawtext:f", "rawtext:g",
      "rcdata:h^"}},
    {"NoscriptIsRawTextWithScriptingOn", "<noscript><a href=m>x</a></noscript>y",
     {"rawtext:<a href=m>x</a>", "data:y"}},
    {"ScriptSelfClosedStillOpensScriptData", "<script/>a</script>b", {"script:a", "data:b"}},
    {"ANewLinkClosesTheOpenOne", "<a href=1>x<a href=2>y</a>z",
     {"link:1", "data:x@1", "link:2", "data:y@2", "data:z"}},
    {"LinkCarriedOverAClosedParagraph", "<p><a href=m>x</p>y</a>z",
     {"link:m", "data:x@m", "data:y@m", "data:z"}},
    {"LinkAroundATable", "<a href=m><table><tr><td>x</td></tr></table></a>y",
     {"link:m", "data:x@m", "data:y"}},
    {"LinkEndsWithItsCell", "<table><tr><td><a href=m>x</td><td>y</td></tr></table>z",
     {"link:m", "data:x@m", "data:y", "data:z"}},
    {"LinkEndsWithItsObject", "<object><a href=m>x</object>y", {"link:m", "data:x@m", "data:y"}},
    {"EndTagAcrossABlockClosesTheLink", "<a href=m><div>x</a>y</div>z",
     {"link:m", "data:x@m", "data:y", "data:z"}},
    {"TemplateContentIsNotLinkText", "<a href=m><template>x</template>y</a>",
     {"link:m", "data:x", "data:y@m"}},
    {"SvgStyleIsNotRawText", "<svg><style>a<a href=m>b</a></style></svg><style>c</style>",
     {"data:a", "data:b", "rawtext:c"}},
    {"CdataOnlyInForeignContent", "<svg><![CDATA[<a href=m>x]]></svg><p><![CDATA[y]]>z",
     {"cdata:<a href=m>x", "data:z"}},
    {"HtmlIntegrationPoint", "<svg><desc><a href=m>x</a><title>y</title></desc></svg>",
     {"link:m", "data:x@m", "rcdata:y"}},
    {"HtmlInsideAnIntegrationPointHasNoCdata", "<svg><desc><span><![CDATA[x]]>y</span><![CDATA[z]]>",
     {"data:y", "cdata:z"}},
    {"MathTextIntegrationPoint", "<math><mi><title>x</title></mi><title>y</title></math>",
     {"rcdata:x", "data:y"}},
    {"AnnotationXmlAsHtml",
     "<math><annotation-xml encoding=text/html><style>x</style></annotation-xml><style>y</style>",
     {"rawtext:x", "data:y"}},
    {"BreakoutLeavesSvg", "<svg><g><p><style>x</style>", {"rawtext:x"}},
    {"FontWithColorLeavesSvg", "<svg><font color=red><style>x</style></svg><svg><font><style>y</style>",
     {"rawtext:x", "data:y"}},
    {"EndTagOfTheRootLeavesSvg", "<svg><g><rect></svg><style>x</style>", {"rawtext:x"}},
    {"LinkAcrossABlockTakesSvgWithIt", "<a><h1><svg></a><a href=m>", {"link:", "link:m"}},
    {"SvgLinkClosedAcrossARemovedHtmlLink", "<svg><a><desc><a><svg><desc><a></a></a><a href=m>",
     {"link:", "link:"}},
    {"EndTagOfARawTextElementClosesOnlyIt", "<svg><title><title>x</title><a href=m>",
     {"rcdata:x", "link:m"}},
    {"FormattingEndTagClosesSvgAboveIt", "<b><svg></b><a href=m>", {"link:m"}},
    {"ReconstructedFormattingIsHtmlInsideSvg", "<svg><title><a><b><a></a></title><a href=m>",
     {"link:", "link:", "link:m"}},
    {"TableTagInsideATemplatesBodyIsIgnored", "<template><math><mi><tr><![CDATA[<a href=m>]]>",
     {"cdata:<a href=m>"}},
    {"TemplateRowsAndCells", "<template><tr><td><a href=m>x</td><td>y</td></tr></template>",
     {"link:m", "data:x@m", "data:y"}},
    {"TemplateReadAsABodyIgnoresRows", "<template><w><tr><svg></tr><a href=m>", {}},
    {"EndTagOfAnElementAroundMathClosesIt", "<mi><math></mi><a href=m>", {"link:m"}},
    {"AdoptionAgencyPopsWhatIsAboveItsLastBlock", "<b><div><span></b><svg></span><a href=m>", {}},
    {"EndTagsBelowAnIntegrationPointAreIgnored",
     "<svg><desc><span><svg><title/a></span></desc><a href=m>", {"link:m"}},
    // Element names in any letter case, near the end of the page and far from it, and names
    // that only begin like one of the names the tree builder knows.
    {"NamesInAnyLetterCase", "<SVG><DeSc><A href=m>x</A></dEsC></SvG><TiTlE>y</tItLe>",
     {"link:m", "data:x@m", "rcdata:y"}},
    {"NamesNearTheEnd", "<svg><desc></DESC><style>x", {"data:x"}},
    {"NamesFarFromTheEnd", "<svg><desc></DESC><style>x                ", {"data:x                "}},
    {"LongNamesNearTheEnd", "<math><annotation-xml encoding=text/html></ANNOTATION-XML><style>x",
     {"data:x"}},
    {"NamesThatAreOthers", "<svgx><style>a</style><svg\x01><style>b</style><SVG\x7F><style>c</style>"
     "<annotation-xml-><math><mi></mi\x01><title>d</title>",
     {"rawtext:a", "rawtext:b", "rawtext:c", "rcdata:d"}},
    {"LeadingLineFeedOfPreAndTextarea", "<pre>\nx</pre><textarea>\ny</textarea><pre><!---->\nz",
     {"data:\nx^", "rcdata:\ny^", "data:\nz"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TreeShapeTest, ::testing::ValuesIn(kShapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Nesting deeper than any stack of calls could hold: read in one pass, without recursion.
TEST(TreeShape, DeepNesting) {
    struct Count final : PageVisitor {
        void Link(const Tag&) override { ++links; }
        void Text(const TextPiece& piece) override {
            if (piece.link != kNoLink) ++linked;
        }
        int links = 0, linked = 0;
    };
    for (const char* element : {"span", "div", "b", "table", "svg", "object"}) {
        SCOPED_TRACE(element);
        const int depth = std::string_view(element) == "span" ? 300000 : 200000;
        std::string page = "<a href=m>";
        for (int i = 0; i < depth; ++i) page += std::string("<") + element + ">";
        page += "x";
        for (int i = 0; i < depth; ++i) page += std::string("</") + element + ">";
        page += "</a>y";
        Count count;
        ReadPage(page, count);
        EXPECT_EQ(count.links, 1);
        EXPECT_EQ(count.linked, 1);  // "x", and not "y"
    }
}

}  // namespace
}  // namespace qbx::html
