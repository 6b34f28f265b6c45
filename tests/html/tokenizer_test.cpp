/*
 * Runs the tokenizer over small pages and compares what it reports, written as strings, with a
 * list of expected lines. Tokenizer::Run calls the handler's methods in page order, and Recorder
 * turns each call into one line. Control also flows back: from inside OnTag the recorder tells the
 * same tokenizer how to read the text that follows, so the two objects work on each other during
 * Run. Both read the page held by the test case, which outlives them. A separate test looks up a
 * repeated attribute through Tag::Find.
 */
#include "html/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/html/text_kind_name.h"

namespace qbx::html {
namespace {

// Writes every token as one line, and switches the text type after the start tags a tree
// builder switches it for (as in HTML content).
class Recorder final : public TokenHandler {
public:
    // Keeps a view of the page and a reference to the tokenizer, so both must outlive the
    // recorder.
    Recorder(std::string_view page, Tokenizer& tokenizer, bool cdata)
        : page_(page), tokenizer_(tokenizer), cdata_(cdata) {}

    // The text is cut from the page by offsets, so an expected line shows the source as written:
    // `a&amp;b` stays `data:a&amp;b`.
    void Text(Range r, TextKind kind) override {
        out.push_back(std::string(KindName(kind)) + ":" + std::string(page_.substr(r.begin, r.size())));
    }
    // An attribute is written as its name in brackets, its quote character once, then "=" and the
    // value: `b='1'` gives ` [b]'=1`. A bare `d` gives ` [d]=`, the same as an empty unquoted
    // value.
    void OnTag(const Tag& tag) override {
        std::string line = (tag.end ? "</" : "<") + std::string(tag.Source(tag.name));
        for (const Attribute& a : tag.attributes) {
            line += " [" + std::string(tag.Source(a.name)) + "]";
            // A zero quote stands for an unquoted or bare attribute and adds nothing, so `c=2`
            // gives ` [c]=2`.
            if (a.quote) line += a.quote;
            line += "=" + std::string(tag.Source(a.value));
        }
        if (tag.selfClosing) line += " /";
        out.push_back(line + ">");
        // End tags must not switch: after `</title>c` the text has to be data again, and without
        // this return it would be read as rcdata.
        if (tag.end) return;
        // The switch is made inside the callback because the text right after this tag is already
        // affected by it.
        if (tag.NameIs("title") || tag.NameIs("textarea")) tokenizer_.SwitchTo(TextKind::kRcdata);
        if (tag.NameIs("style") || tag.NameIs("xmp")) tokenizer_.SwitchTo(TextKind::kRawtext);
        if (tag.NameIs("script")) tokenizer_.SwitchTo(TextKind::kScriptData);
        if (tag.NameIs("plaintext")) tokenizer_.SwitchTo(TextKind::kPlaintext);
    }
    void Comment(Range r) override { out.push_back("comment:" + std::string(page_.substr(r.begin, r.size()))); }
    void Doctype(Range r) override { out.push_back("doctype:" + std::string(page_.substr(r.begin, r.size()))); }
    // One answer for the whole page: a case is read either as if all of it were in foreign content
    // or as if none were.
    bool CdataAllowed() override { return cdata_; }

    std::vector<std::string> out;

private:
    std::string_view page_;
    Tokenizer& tokenizer_;
    bool cdata_;
};

// The name becomes the last part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores only.
struct TokenCase {
    const char* name;
    std::string page;
    std::vector<std::string> tokens;
    bool cdata = false;
};

class TokenizerTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerTest, TokensAsTheStatesRead) {
    const TokenCase& c = GetParam();
    // Built before the recorder, which needs a reference to it; the recorder is then handed to
    // Run, which closes the circle.
    Tokenizer tokenizer(c.page);
    Recorder recorder(c.page, tokenizer, c.cdata);
    tokenizer.Run(recorder);
    // Comparing whole vectors checks number and order too, so a text reported in two pieces
    // instead of one fails.
    EXPECT_EQ(recorder.out, c.tokens);
}

// A "<" before a space, a digit or the end opens nothing, so `1 < 2 <3 <` stays one text, while
// the dropped `</>` in `a</>b` still splits the text in two. In `<!--<script>x</script></script>t`
// the first end tag only ends the double escape and is script text; the second one closes the
// element, and `t` is data.
const TokenCase kTokenCases[] = {
    {"TextAndTags", "a<b>c</b>d", {"data:a", "<b>", "data:c", "</b>", "data:d"}},
    {"LessThanThatOpensNothing", "1 < 2 <3 <", {"data:1 < 2 <3 <"}},
    {"EmptyEndTagIsDropped", "a</>b", {"data:a", "data:b"}},
    {"EndTagOpenAtTheEnd", "a</", {"data:a</"}},
    {"EndTagWithoutALetterIsABogusComment", "a</ x>b", {"data:a", "comment:</ x>", "data:b"}},
    {"ProcessingInstructionIsABogusComment", "<?xml x?>t", {"comment:<?xml x?>", "data:t"}},
    {"TagCutShortByTheEndIsDropped", "x<a href='y", {"data:x"}},
    {"AttributesQuotedUnquotedAndBare",
     "<a href=\"x y\" b='1' c=2 d e = \"f\">",
     {"<a [href]\"=x y [b]'=1 [c]=2 [d]= [e]\"=f>"}},
    {"UnquotedValueKeepsSlashAndQuotes", "<a href=x/y\"z>", {"<a [href]=x/y\"z>"}},
    {"SelfClosing", "<br/><img src=x />", {"<br />", "<img [src]=x />"}},
    {"SlashBetweenAttributes", "<a / href=x>", {"<a [href]=x>"}},
    {"EqualsSignStartsAName", "<a =x>", {"<a [=x]=>"}},
    {"MissingValueEndsTheTag", "<a href=>t", {"<a [href]=>", "data:t"}},
    {"GreaterThanInsideQuotes", "<a title='>'>t", {"<a [title]'=>>", "data:t"}},
    {"NoSpaceAfterQuotedValue", "<a b='1'c=2>", {"<a [b]'=1 [c]=2>"}},
    {"LineBreaksAreWhiteSpace", "<a\r\nhref\n=\r'x'>", {"<a [href]'=x>"}},
    {"Comment", "a<!-- x -->b", {"data:a", "comment:<!-- x -->", "data:b"}},
    {"AbruptComments", "<!-->a<!--->b", {"comment:<!-->", "data:a", "comment:<!--->", "data:b"}},
    {"CommentEndedByBang", "<!-- x --!>y", {"comment:<!-- x --!>", "data:y"}},
    {"CommentIsNotEndedByOneDash", "<!-- a -> b ->-->c", {"comment:<!-- a -> b ->-->", "data:c"}},
    {"NestedCommentOpener", "<!-- <!-- x -->y", {"comment:<!-- <!-- x -->", "data:y"}},
    {"CommentToTheEnd", "<!-- x", {"comment:<!-- x"}},
    {"ShortDeclarationIsBogus", "<!-x>y", {"comment:<!-x>", "data:y"}},
    {"Doctype", "<!doctype html PUBLIC \"a>b\">x", {"doctype:<!doctype html PUBLIC \"a>", "data:b\">x"}},
    {"CdataOutsideForeignContentIsABogusComment", "<![CDATA[a>b]]>", {"comment:<![CDATA[a>", "data:b]]>"}},
    {"CdataInForeignContent", "<![CDATA[a<b>]]>c", {"cdata:a<b>", "data:c"}, true},
    {"RcdataReadsTagsAsText", "<title>a<b>&amp;</titlex></title>c",
     {"<title>", "rcdata:a<b>&amp;</titlex>", "</title>", "data:c"}},
    {"EndTagOfTheRawElementInAnyCase", "<style>a</STYLE >b", {"<style>", "rawtext:a", "</STYLE>", "data:b"}},
    {"EndTagWithAttributesEndsAtItsRealEnd", "<textarea>x</textarea a='>'>y",
     {"<textarea>", "rcdata:x", "</textarea [a]'=>>", "data:y"}},
    {"RawTextToTheEnd", "<xmp>a</xmp", {"<xmp>", "rawtext:a</xmp"}},
    {"Script", "<script>if (a<b) x='</p>'</script>t",
     {"<script>", "script:if (a<b) x='</p>'", "</script>", "data:t"}},
    {"ScriptEscapedStillEndsAtTheEndTag", "<script><!-- x </script>t",
     {"<script>", "script:<!-- x ", "</script>", "data:t"}},
    {"ScriptDoubleEscapedHidesTheEndTag",
     "<script><!--<script></script>--></script>t",
     {"<script>", "script:<!--<script></script>-->", "</script>", "data:t"}},
    {"DoubleEscapeEndsAtTheInnerEndTag",
     "<script><!--<script>x</script></script>t",
     {"<script>", "script:<!--<script>x</script>", "</script>", "data:t"}},
    {"EscapeEndedByDashDashGreaterThan", "<script><!-- a --><script></script>t",
     {"<script>", "script:<!-- a --><script>", "</script>", "data:t"}},
    {"ScriptWordNeedsAnEnd", "<script><!--<scripts></script>t",
     {"<script>", "script:<!--<scripts>", "</script>", "data:t"}},
    {"ShortEscapeOpenerIsNotOne", "<script><!-<script></script>t",
     {"<script>", "script:<!-<script>", "</script>", "data:t"}},
    {"Plaintext", "<plaintext></plaintext><b>", {"<plaintext>", "plaintext:</plaintext><b>"}},
    {"ReferencesStayInTheText", "a&amp;b&#60;c<a title='&quot;'>",
     {"data:a&amp;b&#60;c", "<a [title]'=&quot;>"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TokenizerTest, ::testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Tokenizer, FirstOfDuplicateAttributesWins) {
    const std::string page = "<a HREF=one href=two>";
    // Comment and Doctype are not overridden, so they have bodies in TokenHandler; the page holds
    // neither.
    struct Finder final : TokenHandler {
        void Text(Range, TextKind) override {}
        void OnTag(const Tag& tag) override {
            // Searching for the lower-case name must also find `HREF`, which comes first, so the
            // value is "one".
            const Attribute* a = tag.Find("href");
            // A failed ASSERT leaves only this callback; value then stays empty and the comparison
            // after Run fails as well.
            ASSERT_NE(a, nullptr);
            value = std::string(tag.Source(a->value));
        }
        bool CdataAllowed() override { return false; }
        std::string value;
    } finder;
    Tokenizer tokenizer(page);
    tokenizer.Run(finder);
    EXPECT_EQ(finder.value, "one");
}

}  // namespace
}  // namespace qbx::html
