/*
 * Checks how the first link in a piece of HTML is read, replaced and copied into two text boxes,
 * and that its bounds come out the same when the text arrives in pieces. Most cases are table
 * rows: a parameterised test takes one row, calls the function under test and compares the texts
 * as UTF-8, so that a failure prints readable text. The random test near the end has no expected
 * values of its own; it takes LocateAnchor's answer on the whole text as the measure for
 * AnchorLocator, which sees one window at a time.
 */
#include "anchor/selection_anchor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/codepage.h"

namespace qbx::anchor {
namespace {

// The quotes keep an empty text apart from a missing one: the first prints as a pair of quotes,
// the second as (none). Comparing plain texts would let one pass for the other.
std::string U8(const std::optional<std::u16string>& s) {
    return s ? "\"" + text::Utf16ToUtf8(*s) + "\"" : "(none)";
}

// One selection and what must be read from it. `found` tells whether there is a link at all; a
// link may be found and still lack an address, a text or both. In a row with `found` false the
// last two fields are not compared.
struct ReadCase {
    const char* name;
    std::u16string selection;
    bool found;
    std::optional<std::u16string> address;
    std::optional<std::u16string> linkText;
};

class ReadSelectionAnchorTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadSelectionAnchorTest, ReadsTheFirstAnchor) {
    const ReadCase& c = GetParam();
    const std::optional<AnchorReading> reading = ReadSelectionAnchor(c.selection);
    // ASSERT rather than EXPECT: it leaves the test on a mismatch, so the lines below do not look
    // into an empty reading.
    ASSERT_EQ(reading.has_value(), c.found);
    if (!reading) return;
    EXPECT_EQ(U8(reading->address), U8(c.address));
    EXPECT_EQ(U8(reading->linkText), U8(c.linkText));
}

const std::nullopt_t none = std::nullopt;

// The rows fix the order of the steps for the target. The value runs up to the next ">", so
// attributes behind it are part of it. Then one quote mark is taken off each end, whatever its
// kind, which is why 'mailto:a@b' title='t' becomes mailto:a@b' title='t. Character references are
// decoded after that, so a quote written as a reference stays. The decoded value counts as an
// address if it contains "@" or begins with "mailto:" in any letter case; page.htm does neither
// and gives none.
const ReadCase kReadCases[] = {
    {"NoAnchor", u"write to me", false, none, none},
    {"SingleQuotedMailto", u"<a href='mailto:a@b'>Mail me</a>", true, u"mailto:a@b", u"Mail me"},
    {"UpperCaseUnquoted", u"<A HREF=a@b>x</A>", true, u"a@b", u"x"},
    {"NotAnAddress", u"<a href=page.htm>a@b</a>", true, none, u"a@b"},
    {"PrefixAloneQualifies", u"<a href=MAILTO:x>y</a>", true, u"MAILTO:x", u"y"},
    {"MixedMarks", u"<a href='a@b\">y</a>", true, u"a@b", u"y"},
    {"DoubleQuoted", u"<a href=\"mailto:a@b\">y</a>", true, u"mailto:a@b", u"y"},
    {"AttributesBehindTarget", u"<a href='mailto:a@b' title='t'>x</a>", true,
     u"mailto:a@b' title='t", u"x"},
    {"OnlyOpeningMark", u"<a href='a@b>y</a>", true, u"a@b", u"y"},
    {"OnlyClosingMark", u"<a href=a@b'>y</a>", true, u"a@b", u"y"},
    {"SingleMarkValue", u"<a href='>y</a>", true, none, u"y"},
    {"TwoMarksValue", u"<a href=''>y</a>", true, none, u"y"},
    {"EmptyValue", u"<a href=>y</a>", true, none, u"y"},
    {"PrefixAfterMarkCounts", u"<a href=\"mailto:\">y</a>", true, u"mailto:", u"y"},
    {"AtSearchIsExact", u"<a href=x＠y>z</a>", true, none, u"z"},
    {"TextAroundAnchor", u"Hi <a href=a@b>old</a>, bye", true, u"a@b", u"old"},
    {"EmptyLinkText", u"<a href=a@b></a>", true, u"a@b", u""},
    {"CyrillicText", u"<a href=a@b>Напишите</A>", true, u"a@b", u"Напишите"},
    {"OnlyFirstAnchor", u"<a href=a@b>1</a><a href=c@d>2</a>", true, u"a@b", u"1"},
    {"NestedTagsInText", u"<a href=a@b><b>bold</b></a>", true, u"a@b", u"<b>bold</b>"},
    // Only "<a" followed by white space or ">" opens a link.
    {"OtherElementsAreNoAnchor", u"<abbr>x</abbr> <aside>n</aside> <area href=c@d> <a href=a@b>y</a>",
     true, u"a@b", u"y"},
    {"OtherElementAlone", u"<abbr>x href=a@b>y</a>", false, none, none},
    {"AnchorThenLineBreak", u"<a\nhref=a@b>y</a>", true, u"a@b", u"y"},
    {"AnchorThenTab", u"<A\tHREF=a@b>y</A>", true, u"a@b", u"y"},
    {"AnchorWithoutAttributes", u"<a>x</a>", true, none, u"x"},
    {"AnchorAtTheVeryEnd", u"x <a", false, none, none},
    // "href=" may stand anywhere after "<a", not only inside its tag.
    {"HrefFoundInLaterText", u"<a name=n>x href=a@b>y</a>", true, u"a@b", u"y"},
    // Character references are read as the characters they stand for.
    {"ReferencesInBoth", u"<a href=\"mailto:&#97;&#64;&#x62;\">&#72;&#105; &amp; &lt;3</a>", true,
     u"mailto:a@b", u"Hi & <3"},
    {"AmpersandInQuery", u"<a href='mailto:a@b?subject=x&amp;body=y'>z</a>", true,
     u"mailto:a@b?subject=x&body=y", u"z"},
    {"PrefixWrittenAsReferences", u"<a href=mailto&#58;x>y</a>", true, u"mailto:x", u"y"},
    {"AtWrittenAsReference", u"<a href=x&#64;y>z</a>", true, u"x@y", u"z"},
    {"QuoteReferenceIsNoMark", u"<a href=&quot;a@b&quot;>z</a>", true, u"\"a@b\"", u"z"},
    {"NamedAndZeroReferences", u"<a href=a@b>&nbsp;&#0;</a>", true, u"a@b", u"\u00A0\uFFFD"},
    {"UnknownReferencesStay", u"<a href=a@b>&nosuch; &#xZ;</a>", true, u"a@b", u"&nosuch; &#xZ;"},
    // Read as a browser reads them: every named reference, the legacy names without ";" too,
    // except in the target before "=" or a letter or digit.
    {"NamedReferenceInText", u"<a href=\"mailto:a@b\">caf&eacute;</a>", true, u"mailto:a@b",
     u"caf\u00E9"},
    {"NamedReferenceInTarget", u"<a href='mailto:a@b?subject=caf&eacute;'>z</a>", true,
     u"mailto:a@b?subject=caf\u00E9", u"z"},
    {"LegacyNameBeforeEqualsInTarget", u"<a href='mailto:a@b?x=1&copy=2&not;&amp'>&copy=2</a>",
     true, u"mailto:a@b?x=1&copy=2\u00AC&", u"\u00A9=2"},
    {"LegacyNameBeforeLetterInTarget", u"<a href=mailto:a@b?s=&notit;>&notit;</a>", true,
     u"mailto:a@b?s=&notit;", u"\u00ACit;"},
    {"NumericWithoutSemicolon", u"<a href=mailto:&#97&#64b>&#X41z&#128;</a>", true,
     u"mailto:a@b", u"Az\u20AC"},
    // Readings chosen for incomplete links.
    {"NoHrefGivesNoAddress", u"<a name=top>Top</a>", true, none, u"Top"},
    {"NoHrefNoTagEnd", u"<a name=top", true, none, none},
    {"BareOpening", u"<A ", true, none, none},
    {"NoTagEndAfterValue", u"<a href='mailto:a@b'", true, u"mailto:a@b", none},
    {"NoTagEndValueNotAddress", u"<a href=page", true, none, none},
    {"HrefAtTheVeryEnd", u"<a href=", true, none, none},
    // A link that never closes has no text: what follows its tag stays in the selection.
    {"NoClosingTag", u"<a href=a@b>text to the end", true, u"a@b", none},
    {"NoClosingTagEmpty", u"<a href=a@b>", true, u"a@b", none},
    {"GreaterThanBeforeHrefIsIgnored", u"<a>x href=a@b>y</a>", true, u"a@b", u"y"},
};

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique within the
// table and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ReadSelectionAnchorTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SpliceCase {
    const char* name;
    std::u16string selection;
    std::u16string expected;  // with L standing for the link
};

class SpliceIntoSelectionTest : public ::testing::TestWithParam<SpliceCase> {};

// The link is the single letter L, so the expected texts show at once which part of the selection
// was replaced.
TEST_P(SpliceIntoSelectionTest, ReplacesTheFirstLink) {
    const SpliceCase& c = GetParam();
    EXPECT_EQ(text::Utf16ToUtf8(SpliceIntoSelection(c.selection, u"L")),
              text::Utf16ToUtf8(c.expected));
}

// How much is replaced depends on what the link has. A closed link goes from its opening through
// its closing tag. Without a closing tag only the opening tag goes, so "rest" stays. Without even
// a ">" everything from the opening on goes. With no link at all the whole selection is replaced,
// also when a stray closing tag stands in it. Closing tags before the opening one do not count.
const SpliceCase kSpliceCases[] = {
    {"Empty", u"", u"L"},
    {"NoAnchor", u"write to me", u"L"},
    {"TextAround", u"Hi <a href=x>old</a>, bye", u"Hi L, bye"},
    {"LaterLinksKept", u"<a href=x>1</a> <a href=y>2</a>", u"L <a href=y>2</a>"},
    {"NoClosingTagKeepsWhatFollowsTheTag", u"before <A href=x>rest</b>", u"before Lrest</b>"},
    {"NoTagEndKeepsNothingOfTheTag", u"before <a href=x", u"before L"},
    {"OtherElementsBeforeTheLinkStay", u"<aside>note</aside> <a href=a@b>x</a> tail",
     u"<aside>note</aside> L tail"},
    {"UpperCaseClosingTag", u"<A HREF=x>y</A>!", u"L!"},
    {"AbbrIsNoLink", u"x <abbr>y</abbr> z</a> w", u"L"},
    {"ClosingTagAtEnd", u"a<a>b</a>", u"aL"},
    {"ClosingTagBeforeAnchorIgnored", u"</a>x<a>y</a>z", u"</a>xLz"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SpliceIntoSelectionTest, ::testing::ValuesIn(kSpliceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The link must arrive character for character: its references &#97; and &#98; are not decoded on
// the way in, unlike those of a selection that is being read. The empty selection takes the other
// path, where the link is the whole result.
TEST(SpliceIntoSelection, KeepsTheWholeLink) {
    const std::u16string link = u"<A HREF=\"mailto:&#97;\">&#98;</A>";
    EXPECT_EQ(SpliceIntoSelection(u"Hi <a href=x>old</a>, bye", link), u"Hi " + link + u", bye");
    EXPECT_EQ(SpliceIntoSelection(u"", link), link);
}

// Stands in for the dialog's boxes and keeps the last text set in each.
class RecordingBoxes : public SelectionBoxes {
public:
    // Both start with a text of their own, so a box that was left alone can be told from one that
    // was set to an empty text.
    std::u16string address = u"old address";
    std::u16string linkText = u"old text";
    void SetAddressText(std::u16string_view text) override { address = text; }
    void SetLinkText(std::u16string_view text) override { linkText = text; }
};

// The texts that the boxes must hold afterwards; "old address" and "old text" mean that the box
// was not touched.
struct FillCase {
    const char* name;
    std::u16string selection;
    std::u16string address;
    std::u16string linkText;
};

class FillBoxesTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillBoxesTest, FillsOnlyWhatTheAnchorGives) {
    const FillCase& c = GetParam();
    RecordingBoxes boxes;
    FillBoxesFromSelection(c.selection, boxes);
    EXPECT_EQ(text::Utf16ToUtf8(boxes.address), text::Utf16ToUtf8(c.address));
    EXPECT_EQ(text::Utf16ToUtf8(boxes.linkText), text::Utf16ToUtf8(c.linkText));
}

// EmptyText and NeverClosed mark the boundary: a closed link with nothing in it empties the text
// box, while a link that never closes has no text and leaves the box as it was. In TextOnly the
// "@" stands in the link's text, not in its target, so the address box stays.
const FillCase kFillCases[] = {
    {"EmptySelection", u"", u"old address", u"old text"},
    {"NoAnchor", u"write to me", u"old address", u"old text"},
    {"Both", u"<a href='mailto:a@b'>Mail me</a>", u"mailto:a@b", u"Mail me"},
    {"TextOnly", u"<a href=page.htm>a@b</a>", u"old address", u"a@b"},
    {"EmptyText", u"<a href=a@b></a>", u"a@b", u""},
    {"AddressOnly", u"<a href=a@b", u"a@b", u"old text"},
    {"NeverClosed", u"<a href=a@b>x", u"a@b", u"old text"},
    {"Decoded", u"<a href=&#97;&#64;&#98;>&#120;</a>", u"a@b", u"x"},
    {"Nothing", u"<a name", u"old address", u"old text"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FillBoxesTest, ::testing::ValuesIn(kFillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The bounds as one string, to compare the locators' answers.
std::string Describe(const std::optional<AnchorBounds>& b) {
    if (!b) return "none";
    // All six values go into one string, so a single comparison covers them and a failure shows
    // both sets side by side.
    return std::to_string(b->open) + " href " + std::to_string(b->hasHref) + " " +
           std::to_string(b->valueBegin) + "-" + std::to_string(b->valueEnd) + " tag " +
           std::to_string(b->tagEnd) + " close " + std::to_string(b->close);
}

// Feeds `selection` to an AnchorLocator in pieces of the given sizes (cycled), each window
// reaching back kLookBack bytes, as a reader of a stream does.
std::optional<AnchorBounds> LocateInPieces(std::string_view selection,
                                           const std::vector<std::size_t>& sizes) {
    AnchorLocator locator;
    std::size_t read = 0;
    for (std::size_t k = 0;; ++k) {
        // Each size must be at least 1, because a piece of 0 bytes is taken for the end of the
        // text below.
        const std::size_t got = std::min(sizes[k % sizes.size()], selection.size() - read);
        // Worked out before `read` moves on, so the window holds the new piece and up to kLookBack
        // bytes before it. The inner min keeps the unsigned subtraction from wrapping while less
        // than that has been read; the first window starts at 0.
        const std::size_t base = read - std::min(read, AnchorLocator::kLookBack);
        read += got;
        // The end shows only as an empty read, as with a real stream. The last Feed therefore
        // brings no new bytes, just the look-back ones with atEnd set.
        const bool atEnd = got == 0;
        // A decided locator gets no further windows, so its result must already be final at that
        // point.
        if (!locator.Decided()) locator.Feed(selection.substr(base, read - base), base, atEnd);
        if (atEnd) break;
    }
    return locator.Result(selection.size());
}

// Selections made of the pieces that the locator looks for (and near misses), read in pieces of
// every small size: the streaming locator finds what LocateAnchor finds in the whole.
TEST(AnchorLocatorTest, FindsWhatLocateAnchorFindsInPiecesOfAnySize) {
    // Many parts are fragments that only make a tag or an "href=" together with a neighbour: "<"
    // and "/a>", or "href" and "=". Others, such as "<abbr>" and "ref=", come close without being
    // one. The last is a two-byte UTF-8 character, which a small piece can cut in half.
    const char* const parts[] = {"<a", "<A", " ", "\t", ">", "<", "href", "HrEf", "=", "href=",
                                 "</a>", "</A", "/a>", "x", "\"", "<abbr>", "<a>", "</a",
                                 "a", "ref=", "\xD0\x98"};
    // A fixed seed, and the generator's numbers used directly with %, give the same selections on
    // every run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        std::string selection;
        // From 0 to 23 parts, so the empty selection can come up as well.
        const int count = static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i) selection += parts[random() % std::size(parts)];
        std::vector<std::size_t> sizes;
        // Three sizes from 1 to 9 used in turn, so that the cuts fall at changing places within
        // the markers.
        for (int i = 0; i < 3; ++i) sizes.push_back(1 + random() % 9);
        const std::string expected = Describe(LocateAnchor(selection));
        ASSERT_EQ(Describe(LocateInPieces(selection, sizes)), expected)
            << "\"" << selection << "\" in pieces of " << sizes[0] << ", " << sizes[1] << ", "
            << sizes[2];
        // The same text in one piece. The 1 added keeps the size above zero for an empty
        // selection, as LocateInPieces needs.
        ASSERT_EQ(Describe(LocateInPieces(selection, {selection.size() + 1})), expected)
            << selection;
    }
}

// Neither Feed sets atEnd, so the decision must come from the bytes alone. The first text has an
// opening tag with its target and a closing tag, so later bytes cannot change the answer. The
// second is closed too but has no target yet, and the locator has to go on reading.
TEST(AnchorLocatorTest, IsDecidedOnceTheLinkWithAnHrefIsClosed) {
    AnchorLocator locator;
    const std::string_view head = "text <a href=a@b>x</a> ";
    locator.Feed(head, 0, false);
    EXPECT_TRUE(locator.Decided());
    AnchorLocator open;
    open.Feed("<a name=x>text</a>", 0, false);  // an "href=" may still come
    EXPECT_FALSE(open.Decided());
}

}  // namespace
}  // namespace qbx::anchor
