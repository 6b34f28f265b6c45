// The tree simulator's cases: a page, the links and texts it holds as a browser reads them, and
// who judges that reading. tree_shape_test.cpp reads each page with qbx_html (and gumbo);
// chromium_dom_test.cpp reads those gumbo cannot judge with Chromium.
#pragma once

#include <string>
#include <vector>

#include "html/tree_shape.h"

namespace qbx::html {

// Who judges a case: gumbo (tree_shape_test.cpp reads each such page with it too), or, where
// gumbo does not follow the rule the case is about, Chromium (chromium_dom_test.cpp reads the
// page there); none for the places the reader is unsure of, which protect refuses.
enum class Judge { kGumbo, kChromium, kNone };

// The rows fill these fields by position, so a row that sets scripting has to spell out its judge
// as well, as NoscriptIsAnElementWithScriptingOff does. A row with three values is judged by gumbo
// and read with scripting on. A new field belongs at the end with a default; anywhere else it
// would shift the values of the existing rows.
struct ShapeCase {
    // The struct does not own this text. The rows point it at string literals, which last as long
    // as the program; a name taken from a temporary string would be left dangling.
    const char* name;
    // The markup is broken on purpose, and its exact end can matter: NamesNearTheEnd and
    // NamesFarFromTheEnd differ only in trailing spaces, and CdataAtThePagesEndPutsTheLinkBack
    // stops inside its section. Closing the open tags or padding a page would therefore test
    // something else. Rows written as plain literals end at the first zero byte, so a page that
    // holds one needs a string built with an explicit length.
    std::string page;
    // The entries follow page order. "link:m" is an HTML link or area with href m, "svglink:m" an
    // SVG one, and nothing follows the colon when there is no href. A text is its kind, a colon
    // and its source characters, with references left undecoded, then "@m" if it lies in the link
    // m. So "data:@@n" is the text "@" in the link n. A final "^" marks text directly after a pre
    // or textarea start tag, where a browser drops a leading line feed; a comment in between
    // removes the mark. "unsure" stands where the reader gives up certainty.
    std::vector<std::string> seen;
    // Leaving this out claims that gumbo agrees with the expected entries, so a rule gumbo reads
    // differently, such as markup inside a select, has to name Chromium. The rows with kNone are
    // exactly those whose entries contain "unsure": they record what the reader reports, not what
    // a browser is known to do, and so cannot serve as evidence of the right tree.
    Judge judge = Judge::kGumbo;
    // This decides how noscript is read. For the same link inside it, scripting on gives a single
    // rawtext entry holding the markup as characters and no link at all, while scripting off gives
    // "link:m" and "data:x@m". A reading made with the other setting is no check of the row.
    Scripting scripting = Scripting::kOn;
};

// The entries follow from two structures of the HTML standard, the stack of open elements and the
// list of active formatting elements, not from how the tags nest. In
// LinkCarriedOverAClosedParagraph the end of the paragraph takes the link off the stack but not
// off the list, so the text y opens it again and reads "data:y@m"; the link's own end tag then
// leaves z bare. In LinkEndsWithItsCell the cell has put a marker into the list, and closing the
// cell clears the list back to it, so y in the next cell is outside the link.
inline const std::vector<ShapeCase>& ShapeCases() {
    // Two limits in the standard's handling of misnested end tags explain the first unsure rows.
    // The outer loop runs at most eight times, and LinkAcrossEightBlocksIsUnsure has eight div
    // elements in the link. The inner loop takes formatting elements off the list after the third:
    // from the div in FormattingFarBelowABlockIsUnsure it meets s, u, i and then the link, the
    // fourth. A page without a doctype is in quirks mode, where a table leaves an open paragraph
    // open. That alone separates QuirksTableStaysInAParagraph, with "data:x@m", from
    // NoQuirksTableClosesTheParagraph, with "data:x".
    static const std::vector<ShapeCase> cases = {
        {"LinkText", "<a href=m>x<b>y</b></a>z", {"link:m", "data:x@m", "data:y@m", "data:z"}},
        {"AreaIsALink", "<map><area href=m></map>", {"link:m"}},
        {"RawTextElements",
         "<title>a<a href=m>b</title><style>c</style><xmp>d</xmp><iframe>e</iframe>"
         "<noembed>f</noembed><noframes>g</noframes><textarea>h</textarea>",
         {"rcdata:a<a href=m>b", "rawtext:c", "rawtext:d", "rawtext:e", "rawtext:f", "rawtext:g",
          "rcdata:h^"}},
        {"NoscriptIsRawTextWithScriptingOn", "<noscript><a href=m>x</a></noscript>y",
         {"rawtext:<a href=m>x</a>", "data:y"}, Judge::kChromium},
        {"NoscriptIsAnElementWithScriptingOff", "<noscript><a href=m>x</a></noscript>y<noscript>z",
         {"link:m", "data:x@m", "data:y", "data:z"}, Judge::kChromium, Scripting::kOff},
        {"EscapedScriptEndsAtTheArrow", "<script><!--><script></script>t<a href=m>x</a>",
         {"script:<!--><script>", "data:t", "link:m", "data:x@m"}},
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
         {"data:a", "svglink:m", "data:b@m", "rawtext:c"}},
        {"SvgLinks", "<svg><a href=1>a</a><a xlink:href=2>b<desc>c</desc></a><a/>d</svg>",
         {"svglink:1", "data:a@1", "svglink:2", "data:b@2", "data:c@2", "svglink:", "data:d"}},
        {"MathLinkIsNoLink", "<math><a href=m>x</a></math>", {"data:x"}},
        {"HtmlLinkInsideAnSvgLink", "<svg><a href=1><desc><a href=2>x</a>y</desc></a></svg>",
         {"svglink:1", "link:2", "data:x@2", "data:y@1"}},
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
        {"FontWithFaceOrSizeLeavesSvg",
         "<svg><font face=x><a href=1>a</a></svg><p><svg><font SIZE=2><a href=2>b</a></svg><p>"
         "<svg><font x=y><a href=3>c</a>",
         {"link:1", "data:a@1", "link:2", "data:b@2", "svglink:3", "data:c@3"}},
        {"AnnotationXmlEncodings",
         "<math><annotation-xml encoding=\"application/xhtml+xml\"><a href=1>a</a></annotation-xml></math>"
         "<math><annotation-xml encoding=TEXT/HTML><a href=2>b</a></annotation-xml></math>"
         "<math><annotation-xml encoding=text/plain><a href=3>c</a>",
         {"link:1", "data:a@1", "link:2", "data:b@2", "data:c"}},
        {"EndTagOfTheRootLeavesSvg", "<svg><g><rect></svg><style>x</style>", {"rawtext:x"}, Judge::kChromium},
        {"LinkAcrossABlockTakesSvgWithIt", "<a><h1><svg></a><a href=m>", {"link:", "link:m"}},
        {"SvgLinkClosedAcrossARemovedHtmlLink", "<svg><a><desc><a><svg><desc><a></a></a><a href=m>",
         {"svglink:", "link:", "link:", "svglink:m"}},
        {"EndTagOfARawTextElementClosesOnlyIt", "<svg><title><title>x</title><a href=m>",
         {"rcdata:x", "link:m"}},
        {"FormattingEndTagClosesSvgAboveIt", "<b><svg></b><a href=m>", {"link:m"}},
        {"ReconstructedFormattingIsHtmlInsideSvg", "<svg><title><a><b><a></a></title><a href=m>",
         {"link:", "link:", "link:m"}},
        {"TableTagsInATemplatesBodyAreIgnored", "<template><p></p><tr><a href=m>x</tr><script>y</script></template>",
         {"link:m", "data:x@m", "script:y@m"}},
        {"CellsInATemplatesBodyAreIgnored", "<template><p></p><td><a href=m>x</td>y</template>",
         {"link:m", "data:x@m", "data:y@m"}},
        {"TemplateRowsAndCells", "<template><tr><td><a href=m>x</td><td>y</td></tr></template>",
         {"link:m", "data:x@m", "data:y"}},
        {"TemplateReadAsABodyIgnoresRows", "<template><w></w><tr><svg></tr><a href=m>", {"svglink:m"}},
        {"CellInATemplateRowClosesWhatStandsInFront", "<template><tr><a href=m><td>e", {"link:m", "data:e"}},
        {"TableEndTagClosesTemplateRows", "<template><tr><a href=m><object></table>b", {"link:m", "data:b"},
         Judge::kChromium},
        {"ColumnsInATemplateTableCloseWhatStandsInFront", "<template><thead><col><a href=m><math><mi><a><col></a>x",
         {"link:m", "link:", "data:x"}, Judge::kChromium},
        {"FormInATemplateTableIsDropped", "<template><tbody><a href=m>]<math><mi><form></mi><td>n",
         {"link:m", "data:]@m", "data:n@m"}},
        {"TemplateOfColumnsDropsTheRest", "<template><col>p<a href=m>x</template>y", {"data:y"}},
        {"TableInATemplateRowIsDropped", "<template><tr> <a href=m><table></a>t", {"data: ", "link:m", "data:t"}},
        {"EndTagOfAnElementAroundMathClosesIt", "<mi><math></mi><a href=m>", {"link:m"}},
        {"AdoptionAgencyPopsWhatIsAboveItsLastBlock", "<b><div><span></b><svg></span><a href=m>", {"svglink:m"}},
        {"EndTagsBelowAnIntegrationPointAreIgnored",
         "<svg><desc><span><svg><title/a></span></desc><a href=m>", {"link:m"}, Judge::kChromium},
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
         {"rawtext:a", "rawtext:b", "rawtext:c", "rcdata:d"}, Judge::kChromium},
        {"TableInATableClosesItAcrossMath", "<table><a href=m><table><math></a><script>s</script><xmp>x</xmp>",
         {"link:m", "script:s", "rawtext:x"}},
        {"TableInATableClosesItAcrossFormattingAndMath", "<table><b><table><math></b><style>y</style>",
         {"rawtext:y"}},
        {"TableInATableClosesItAcrossSvg", "<table><a href=m><table><svg></a><style>z</style>",
         {"link:m", "rawtext:z"}},
        {"QuirksTableStaysInAParagraph", "<p><a href=m><table><td>x", {"link:m", "data:x@m"}},
        {"NoQuirksTableClosesTheParagraph", "<!DOCTYPE html><p><a href=m><table><td>x", {"link:m", "data:x"}},
        {"OldDoctypeIsQuirks",
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p><a href=m><table><td>x",
         {"link:m", "data:x@m"}, Judge::kChromium},
        {"WhiteSpacePutsTheLinkBack", "<p><a href=m></p> <script>s</script>", {"link:m", "data: @m", "script:s@m"}},
        {"HeadElementsPutNoLinkBack", "<p><a href=m></p><meta><script>s</script>", {"link:m", "script:s"}},
        {"MarkerOutlivesAnObjectClosedWithItsTable", "<p><a href=m></p><table><object></table>x",
         {"link:m", "data:x"}, Judge::kChromium},
        {"ColumnInACellClosesIt", "<table><td><a href=m><col>d", {"link:m", "data:d"}},
        {"FormEndsAloneLeavingWhatIsInsideOpen", "<form><a href=m><div>x</form>y", {"link:m", "data:x@m", "data:y@m"}},
        {"SecondFormIsDropped", "<form><a href=m><form></a>x", {"link:m", "data:x"}},
        {"LinkTakenOffTheStackAloneStaysAround", "<a href=1><svg><desc><a href=2></a>b",
         {"link:1", "link:2", "data:b@1"}, Judge::kChromium},
        {"BlockMovedOutOfALinkTakenOffAlone", "<b><a href=m><h1><svg><desc><a></a></desc></b>a",
         {"link:m", "link:", "data:a"}, Judge::kChromium},
        {"CopiesInListOrder", "<p><a href=m><u><h1/><math><mi><a></a></mi><p>s", {"link:m", "link:", "data:s@m"}},
        {"TextBeforeCdataIsReadFirst", "<svg><desc><p><a href=m></p>\n<![CDATA[x]]>", {"link:m", "data:\n@m"},
         Judge::kChromium},
        {"LinkAcrossEightBlocksIsUnsure", "<a href=m><div><div><div><div><div><div><div><div>x</a>y",
         {"link:m", "data:x@m", "unsure", "data:y@m"}, Judge::kNone},
        {"FormattingFarBelowABlockIsUnsure", "<b><a href=m><i><u><s><div>x</b>y",
         {"link:m", "data:x@m", "unsure", "data:y@m"}, Judge::kNone},
        {"BlockMovedOutOfALinkAroundItsTextIsUnsure", "<a href=m><font><math><mi><a></a></mi><p>x</font>",
         {"link:m", "link:", "data:x@m", "unsure"}, Judge::kNone},
        {"BlockMovedOutOfALinkAcrossFormattingIsUnsure", "<b><a href=m><w><math><mi><a></a></mi><h2>W</b>",
         {"link:m", "link:", "data:W@m", "unsure"}, Judge::kNone},
        {"LineFeedThatPreDropsPutsNoLinkBack", "<p><a href=m><pre>\n<script>t</script>\nx",
         {"link:m", "data:\n^", "script:t", "data:\nx@m"}},
        {"TextInDescInATableIsNoTableText", "<table><svg><desc><p><a href=m></p>a </.o",
         {"link:m", "data:a @m"}, Judge::kChromium},
        // </form> implies the end of a paragraph opened in it: the table after it is no child of
        // the paragraph (nor of the link around that).
        {"FormEndTagEndsAParagraphInIt", "<form><a href=m><p></form><table><a href=n><table></a>x",
         {"link:m", "link:n", "data:x"}},
        {"TextAfterATableInAFormInALink", "<a href=m><form><table>.<a href=n>@</a>></table>></form>",
         {"link:m", "data:.@m", "link:n", "data:@@n", "data:>@m", "data:>@m"}, Judge::kChromium},
        // A CDATA section's text is characters: at an integration point it puts the link back.
        {"CdataAtAnIntegrationPointPutsTheLinkBack", "<svg><desc><desc><a href=m></desc><![CDATA[x]]><g>",
         {"link:m", "cdata:x@m"}, Judge::kChromium},
        {"CdataAtThePagesEndPutsTheLinkBack", "<svg><desc><desc><a href=m></desc><![CDATA[r",
         {"link:m", "cdata:r@m"}, Judge::kChromium},
        {"TextAtAnIntegrationPointInATablePutsTheLinkBack", "<table><svg><foreignObject><p><a href=m></p>f</svg>",
         {"link:m", "data:f@m"}, Judge::kChromium},
        {"ModeResetSeesOnlyHtmlTableParts", "<svg><tr><desc><a href=m><table><table> </a>x",
         {"link:m", "data: @m", "data:x@m"}, Judge::kChromium},
        {"FormEndTagInATemplateClosesItsForm", "<template><form><a href=m><svg></form><a></a>b",
         {"link:m", "link:", "data:b"}, Judge::kChromium},
        // A select holds markup as any element does (an <input> in it closes it, leaving the
        // link to be put back); gumbo still reads the older rules that dropped it.
        {"LinksAndTextInASelect", "<a href=1><select><option>a<a href=2>b<input>c</select><i>d</i>",
         {"link:1", "data:a@1", "link:2", "data:b@2", "data:c@2", "data:d@2"}, Judge::kChromium},
        {"RawTextAndSvgInASelect",
         "<select><option><b><a href=m>x<textarea>y</textarea><svg><style>z</style></svg></b></option></select>w",
         {"link:m", "data:x@m", "rcdata:y@m^", "data:z@m", "data:w@m"}, Judge::kChromium},
        // <main> is special: a list item's start tag does not close the one below it.
        {"MainKeepsTheListItemBelowOpen", "<a href=m><dt><math><mi><a href=n></a></mi><s><main><dt>x",
         {"link:m", "link:n", "data:x@m"}, Judge::kChromium},
        {"LineFeedReferenceAfterTextareaIsDropped", "<textarea>&#xa;x</textarea><a href=m>y</a><textarea>&#10",
         {"rcdata:&#xa;x^", "link:m", "data:y@m", "rcdata:&#10^"}},
        // The outer <b> is closed with the link below it already off the stack: what follows
        // is outside the link.
        {"FormattingClosedAboveALinkTakenOffAlone",
         "<a href=m>nt<b><svg><desc><a href=n>s</a>c</svg><b>s<b><b><font>x</b>x</b>p</b>y</b>z",
         {"link:m", "data:nt@m", "link:n", "data:s@n", "data:c@m", "data:s@m", "data:x@m", "data:x@m", "data:p@m",
          "data:y@m", "data:z"},
         Judge::kChromium},
        {"LeadingLineFeedOfPreAndTextarea", "<pre>\nx</pre><textarea>\ny</textarea><pre><!---->\nz",
         {"data:\nx^", "rcdata:\ny^", "data:\nz"}},
    };
    // The table is built at the first call and lives until the program ends, so callers may keep
    // references to its rows. Being local to the function, it is also ready for a caller that runs
    // while other static objects are still being set up. As the function is inline, source files
    // of one program that include this header share one table.
    return cases;
}

}  // namespace qbx::html
