// glyphveil as its users run it: each test runs the built program.
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "site/html_protect.h"
#include "encoder/mailto_encoder.h"
#include "platform/text/codepage.h"
#include "platform/text/references.h"
#include "resources/version_note.h"
#include "tests/cli/glyphveil/run_glyphveil.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/requirement.h"

namespace {

using namespace std::string_literals;

using glyphveil_test::kBinary;
using glyphveil_test::Outcome;
using glyphveil_test::RunGlyphveil;

// Builds the expected link by calling the encoder library in this process and turning its UTF-16
// result into UTF-8. Tests that use it check that the program passes the right address and text
// on; the form of the link itself is pinned by the tests with literal output.
std::string Encoded(std::u16string_view address, std::u16string_view text) {
    return qbx::text::Utf16ToUtf8(qbx::encoder::EncodeMailtoLink(address, text));
}

// A refused call: exit 2, one line on standard error, nothing on standard output.
void ExpectRefused(const Outcome& o) {
    // Status 2 stands apart from status 1, which the tests below expect when files fail, when the
    // output cannot be written or when check finds addresses.
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    // This must be an assertion that leaves the helper. For an empty string, size() - 1 wraps
    // around to npos, which is also what find returns, so the next check would pass on no message
    // at all.
    ASSERT_FALSE(o.err.empty());
    // The first line break is also the last character, so the message is exactly one finished
    // line.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(o.err.rfind("glyphveil: ", 0), 0u) << o.err;
}

using qbx::testing::ReadAll;
using qbx::testing::TempFile;

TEST(GlyphveilEncode, PrintsTheLinkAndOneNewline) {
    const Outcome o = RunGlyphveil({"encode", "a@b", "Hi"});
    EXPECT_EQ(o.status, 0);
    // Written out by hand, not through Encoded, so that a change in the library's format shows
    // here: 97, 64 and 98 are a, @ and b, and 72 and 105 are H and i.
    EXPECT_EQ(o.out, "<A HREF=\"mailto:&#97;&#64;&#98;\">&#72;&#105;</A>\n");
    EXPECT_EQ(o.err, "");
}

// A printed link taken apart: its tags' case, and its href and text with the references decoded.
struct PrintedLink {
    bool lowerCase = false;
    std::string href, text;
};

// Returns empty href and text when the output is not one whole link with a line break after it, so
// a malformed output fails the caller's comparisons and needs no error path of its own.
PrintedLink Parse(const std::string& out) {
    PrintedLink link;
    // Each prefix is matched in one case throughout, so a tag of mixed case counts as neither and
    // is rejected below.
    const bool upper = out.rfind("<A HREF=\"", 0) == 0;
    link.lowerCase = out.rfind("<a href=\"", 0) == 0;
    if (!upper && !link.lowerCase) return link;
    const std::size_t open = out.find("\">");
    const std::size_t close = out.rfind(upper ? "</A>\n" : "</a>\n");
    // Both closing strings are 5 bytes long, so this demands that the output ends right after the
    // closing tag and its line break.
    if (open == std::string::npos || close == std::string::npos || close + 5 != out.size()) return link;
    // Goes to UTF-16 to decode the references and back to UTF-8, so that the tables can hold
    // expected values as readable text.
    auto decoded = [](std::string_view s) {
        return qbx::text::Utf16ToUtf8(
            qbx::text::DecodeCharacterReferences(*qbx::text::Utf8ToUtf16(s)));
    };
    // 9 is the length of the opening up to the quote. In <A HREF="x">y</A> the "> is found at 10,
    // giving an href of 10 - 9 = 1 character; the text starts at 12 and, with the closing tag at
    // 13, is 13 - 10 - 2 = 1 character long.
    link.href = decoded(std::string_view(out).substr(9, open - 9));
    link.text = decoded(std::string_view(out).substr(open + 2, close - open - 2));
    return link;
}

// One call of encode and the link it should print. Both href and text are given decoded, as Parse
// returns them.
struct UrlCase {
    const char* name;
    std::vector<std::string> args;  // after "encode"
    std::string href;
    std::string text;
};

class GlyphveilEncodeUrl : public ::testing::TestWithParam<UrlCase> {};

// Compares the decoded parts, so a failure here points at how the URL was put together and not at
// how its characters were written as references.
TEST_P(GlyphveilEncodeUrl, BuildsTheMailtoUrl) {
    const UrlCase& c = GetParam();
    std::vector<std::string> args = {"encode"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = RunGlyphveil(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    const PrintedLink link = Parse(o.out);
    EXPECT_EQ(link.href, c.href) << o.out;
    EXPECT_EQ(link.text, c.text);
    // Nothing readable is left in the markup: every letter is a reference.
    EXPECT_EQ(o.out.find("@"), std::string::npos);
}

// The rows fix the URL rules. Fields come out as cc, bcc, subject, body whatever the order of the
// options, and repeated copies are joined by a comma. Each kind of line break becomes %0D%0A. A
// percent sign that begins an escape is kept (a%20b), while a bare one is escaped (50% gives
// 50%25). A query already in the address comes first, and further fields follow it after an
// ampersand.
const UrlCase kUrlCases[] = {
    {"Plain", {"a@b", "Hi"}, "mailto:a@b", "Hi"},
    {"TextDefaultsToTheAddress", {"mailto:ivan@example.ru?subject=x"},
     "mailto:ivan@example.ru?subject=x", "ivan@example.ru"},
    {"PlusInTheLocalPartStays", {"ivan+list@example.ru"}, "mailto:ivan+list@example.ru",
     "ivan+list@example.ru"},
    {"SubjectOfSpecialCharacters", {"--subject", "Hi & = # % ? + ok", "a@b", "t"},
     "mailto:a@b?subject=Hi%20%26%20%3D%20%23%20%25%20%3F%20%2B%20ok", "t"},
    {"SubjectEqualsForm", {"--subject=Привет", "a@b", "t"},
     "mailto:a@b?subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82", "t"},
    {"BodyLineBreaks", {"--body", "one\ntwo\r\nthree\rfour", "a@b", "t"},
     "mailto:a@b?body=one%0D%0Atwo%0D%0Athree%0D%0Afour", "t"},
    {"CopiesRepeat", {"--cc", "x@y", "--cc", "z w@v", "--bcc", "q@r", "a@b", "t"},
     "mailto:a@b?cc=x@y,z%20w@v&bcc=q@r", "t"},
    {"AllFieldsInOrder", {"--body", "b", "--subject", "s", "--bcc", "c@d", "a@b", "t"},
     "mailto:a@b?bcc=c@d&subject=s&body=b", "t"},
    {"InternationalDomain", {"ivan@пример.рф"},
     "mailto:ivan@%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80.%D1%80%D1%84", "ivan@пример.рф"},
    {"EscapesOfTheAddressStay", {"a%20b@c", "t"}, "mailto:a%20b@c", "t"},
    {"PercentWithoutEscape", {"50%@c", "t"}, "mailto:50%25@c", "t"},
    {"DelimitersInTheAddress", {"a/b#c[d]@e.f", "t"}, "mailto:a%2Fb%23c%5Bd%5D@e.f", "t"},
    {"QueryOfTheAddressComesFirst", {"--subject", "s", "a@b?cc=c@d", "t"},
     "mailto:a@b?cc=c@d&subject=s", "t"},
    {"NumberAfterPercentKept", {"%007@b", "t"}, "mailto:%007@b", "t"},
    {"AddressBeginningWithADash", {"--", "-a@b"}, "mailto:-a@b", "-a@b"},
};

// The row's name becomes the end of the test's name, so GoogleTest needs it to be unique in the
// table and made of letters and digits, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Cases, GlyphveilEncodeUrl, ::testing::ValuesIn(kUrlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GlyphveilEncode, LowercaseTags) {
    const Outcome o = RunGlyphveil({"encode", "--lowercase", "a@b", "Hi"});
    EXPECT_EQ(o.status, 0);
    // The option changes the case of the tags and the attribute name; the references are the same
    // as in the upper-case link.
    EXPECT_EQ(o.out, "<a href=\"mailto:&#97;&#64;&#98;\">&#72;&#105;</a>\n");
}

TEST(GlyphveilEncode, AnEmptyTextWarnsAndStillGivesTheLink) {
    const Outcome o = RunGlyphveil({"encode", "a@b", ""});
    EXPECT_EQ(o.status, 0);
    // The link has nothing to click on, which is worth a warning but is not an error: the status
    // stays 0 and the output is still usable.
    EXPECT_EQ(o.out, "<A HREF=\"mailto:&#97;&#64;&#98;\"></A>\n");
    EXPECT_NE(o.err.find("warning"), std::string::npos);
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1);
}

TEST(GlyphveilEncode, ReadsUtf8Arguments) {
    // The four bytes are U+1F600, which lies above U+FFFF and so takes two units in UTF-16.
    const Outcome o = RunGlyphveil({"encode", "ivan@example.ru", "Я \xF0\x9F\x98\x80"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, Encoded(u"ivan@example.ru", u"Я \U0001F600") + "\n");
    // Checked by hand as well, since Encoded uses the same library: the character must be one
    // reference, 128512 (0x1F600), not one for each half of its surrogate pair.
    EXPECT_NE(o.out.find("&#1071;&#32;&#128512;</A>"), std::string::npos);
}

TEST(GlyphveilEncode, DoubleDashLetsTheAddressBeginWithADash) {
    // The first -- ends the options. The second is then an ordinary argument and becomes the
    // link's text.
    const Outcome o = RunGlyphveil({"encode", "--", "-a@b", "--"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, Encoded(u"-a@b", u"--") + "\n");
}

TEST(GlyphveilEncode, RefusesBadUsage) {
    // Covers an address that is missing, empty or empty after its mailto: prefix in either case,
    // options that are repeated, unknown or given a value they do not take, too many arguments,
    // and broken UTF-8. There, 0xC3 is a lead byte with nothing after it, and ED A0 80 encodes a
    // surrogate. An abbreviated --versio is not accepted either.
    const std::vector<std::vector<std::string>> cases = {
        {"encode"},
        {"encode", ""},
        {"encode", "--"},
        {"encode", "mailto:"},
        {"encode", "MAILTO:", "text"},
        {"encode", "--lowercase", "--lowercase", "a@b"},
        {"encode", "--lowercase=yes", "a@b"},
        {"encode", "-a@b"},
        {"encode", "--bogus", "a@b"},
        {"encode", "a", "b", "c"},
        {"encode", "a\xC3", "b"},
        {"encode", "a@b", "\xED\xA0\x80"},
        {},
        {"decode", "a@b"},
        {"--versio"},
        // Echoed arguments with line breaks still make one line.
        {"encode", "--bo\ngus", "a@b"},
        {"de\r\ncode"},
    };
    for (const auto& args : cases) {
        // back() must not be called on an empty vector, so the call without arguments gets a label
        // of its own.
        SCOPED_TRACE(args.empty() ? std::string("(no arguments)") : args.back());
        ExpectRefused(RunGlyphveil(args));
    }
}

TEST(Glyphveil, VersionAndHelp) {
    const Outcome version = RunGlyphveil({"--version"});
    EXPECT_EQ(version.status, 0);
    // The number is spelled out here, and VersionMatchesTheModulesVersionNote ties the same output
    // to the built module, so a new version has to change both the program and this line.
    EXPECT_EQ(version.out, "glyphveil 1.0.32\n");
    // Asking for help wins over the rest of the call: encode a@b -h prints the usage and not a
    // link.
    const struct {
        std::vector<std::string> args;
        std::string begins;
    } helps[] = {
        {{"--help"}, "Usage: glyphveil encode"},
        {{"-h"}, "Usage: glyphveil encode"},
        {{"help"}, "Usage: glyphveil encode"},
        {{"help", "encode"}, "Usage: glyphveil encode [--subject S]"},
        {{"encode", "--help"}, "Usage: glyphveil encode [--subject S]"},
        {{"encode", "a@b", "-h"}, "Usage: glyphveil encode [--subject S]"},
        {{"help", "relink"}, "Usage: glyphveil relink"},
        {{"relink", "--help"}, "Usage: glyphveil relink"},
        {{"help", "protect"}, "Usage: glyphveil protect"},
        {{"protect", "--help"}, "Usage: glyphveil protect"},
        {{"help", "check"}, "Usage: glyphveil check"},
        {{"check", "-h"}, "Usage: glyphveil check"},
    };
    for (const auto& h : helps) {
        SCOPED_TRACE(h.args.back());
        const Outcome help = RunGlyphveil(h.args);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(h.begins, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
    }
    // The general help must mention each command and --version by name; the table above looks just
    // at how it begins.
    const Outcome all = RunGlyphveil({"help"});
    for (const char* command : {"encode", "relink", "protect", "check", "--version"}) {
        EXPECT_NE(all.out.find(command), std::string::npos) << command;
    }
    // A wrong topic, or an extra argument after --version, is refused and not ignored.
    ExpectRefused(RunGlyphveil({"help", "bogus"}));
    ExpectRefused(RunGlyphveil({"--version", "x"}));
}

// "glyphveil help" sums up every command: each option that a command's own usage names is in
// the summary too, so that neither is changed without the other.
TEST(Glyphveil, TheSummaryNamesEveryOptionOfEachCommand) {
    // The words starting with "--" of the text before its first empty line.
    const auto usage_options = [](const std::string& help) {
        // Cuts off the explanations below the usage, so an option mentioned only there does not
        // count. Without an empty line, find gives npos and the whole text is taken.
        const std::string usage = help.substr(0, help.find("\n\n"));
        std::vector<std::string> options;
        // Each round resumes where the last word ended. In "[--subject S]" the word starts at the
        // dashes and stops at the space, giving "--subject".
        for (std::size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at)) {
            std::size_t end = at + 2;
            while (end < usage.size() && (std::isalnum(static_cast<unsigned char>(usage[end])) || usage[end] == '-')) ++end;
            // A bare "--" has no letters after it, so end is still at + 2 and it is not taken for
            // an option.
            if (end > at + 2) options.push_back(usage.substr(at, end - at));
            at = end;
        }
        return options;
    };
    const Outcome summary = RunGlyphveil({"help"});
    ASSERT_EQ(summary.status, 0);
    const std::string summary_usage = summary.out.substr(0, summary.out.find("\n\n"));
    for (const char* command : {"encode", "relink", "protect", "check"}) {
        SCOPED_TRACE(command);
        const Outcome own = RunGlyphveil({command, "--help"});
        ASSERT_EQ(own.status, 0);
        const std::vector<std::string> options = usage_options(own.out);
        // With an empty list the loop below would check nothing and pass, so finding no option is
        // itself a failure.
        EXPECT_FALSE(options.empty()) << own.out;
        // The command's line of the summary, with the lines that continue it.
        const std::size_t line = summary_usage.find("glyphveil " + std::string(command) + " ");
        ASSERT_NE(line, std::string::npos) << summary_usage;
        // The usage lines after the first are indented by seven spaces, the width of "Usage: ".
        // The next such line starts another command, while continuation lines do not match and
        // stay in this entry.
        const std::size_t next = summary_usage.find("       glyphveil ", line + 1);
        // The last command has no entry after it, so its text runs to the end of the usage.
        const std::string entry = summary_usage.substr(line, next == std::string::npos ? std::string::npos : next - line);
        const std::vector<std::string> summed_up = usage_options(entry);
        for (const std::string& option : options) {
            EXPECT_NE(std::find(summed_up.begin(), summed_up.end(), option), summed_up.end())
                << option << " is not in: " << entry;
        }
    }
}

TEST(Glyphveil, VersionMatchesTheModulesVersionNote) {
    // Reads the note from the module in the build directory, so glyvel.qbx has to be built before
    // this test runs.
    const auto note = qbx::resources::ReadVersionNote(std::string(QBX_BINARY_DIR) + "/bin/glyvel.qbx");
    // Leaves the test when the note cannot be read, since it is dereferenced below.
    ASSERT_TRUE(note);
    EXPECT_EQ(RunGlyphveil({"--version"}).out, "glyphveil " + std::to_string(note->major) + "." +
                                                   std::to_string(note->minor) + "." +
                                                   std::to_string(note->revision) + "\n");
}

// One selection and what relink should make of it. The address goes to Encoded as written; the
// rows give it with or without mailto: for links that have the prefix, so they rely on the encoder
// giving the same link for both.
struct RelinkCase {
    const char* name;
    std::vector<std::string> options;
    std::string input;
    std::string before;  // the output is before + link + after
    std::u16string address;
    std::u16string text;
    std::string after;
};

class GlyphveilRelink : public ::testing::TestWithParam<RelinkCase> {};

TEST_P(GlyphveilRelink, SplicesTheEncodedLinkByteForByte) {
    const RelinkCase& c = GetParam();
    std::vector<std::string> args = {"relink"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome o = RunGlyphveil(args, c.input);
    // Also holds for the rows with an empty text (--text= and the empty input): relink prints no
    // warning there, unlike encode.
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, c.before + Encoded(c.address, c.text) + c.after);
}

// Options win over what the link holds, and --address also rescues a link whose href is no
// address. With no link in the input, the whole selection is replaced, apart from a final line
// break when the selection itself is the text. The s suffix in LaterLinksAndBytesKept keeps the
// NUL byte and what follows it; a plain literal would end there.
const RelinkCase kRelinkCases[] = {
    {"AnchorGivesBoth", {}, "Hi <a href='mailto:a@b'>Mail me</a>, bye", "Hi ", u"mailto:a@b",
     u"Mail me", ", bye"},
    {"NonQualifyingValueWithAddressOption", {"--address", "c@d"},
     "<a href=page.htm>a@b</a>", "", u"c@d", u"a@b", ""},
    {"AddressOptionWins", {"--address", "c@d"}, "<a href=a@b>x</a>", "", u"c@d", u"x", ""},
    {"TextOptionWins", {"--text", "новый"}, "<a href=a@b>x</a>!", "", u"a@b", u"новый", "!"},
    {"EqualsForms", {"--address=e@f", "--text="}, "<a href=a@b>x</a>", "", u"e@f", u"", ""},
    {"NoAnchorWithText", {"--address", "a@b", "--text", "t"}, "plain text", "", u"a@b", u"t", ""},
    {"EmptyInput", {"--address", "a@b"}, "", "", u"a@b", u"", ""},
    // A link never closed: what follows its tag stays, and the link shows its address.
    {"NoClosingTag", {}, "x <A HREF=mailto:a@b?subject=s>rest", "x ", u"mailto:a@b?subject=s",
     u"a@b", "rest"},
    {"OtherElementsBeforeTheLinkStay", {}, "<aside>note</aside> <a href=mailto:a@b>x</a> tail",
     "<aside>note</aside> ", u"mailto:a@b", u"x", " tail"},
    {"ReferencesAreReadBack", {}, "<a href=\"mailto:&#97;&#64;&#98;?a=1&amp;b=2\">&#72;i &lt;3</a>",
     "", u"a@b?a=1&b=2", u"Hi <3", ""},
    // Without a link the selection is the link's text; a final line break stays after it.
    {"SelectionBecomesTheText", {"--address", "a@b.ru"}, "Write to me\n", "", u"a@b.ru",
     u"Write to me", "\n"},
    {"SelectionBecomesTheTextCrLf", {"--address=a@b.ru"}, "Пишите\r\n", "", u"a@b.ru",
     u"Пишите", "\r\n"},
    {"SelectionWithReferencesBecomesTheText", {"--address=a@b"}, "Tom &amp; Jerry", "", u"a@b",
     u"Tom & Jerry", ""},
    {"LaterLinksAndBytesKept", {},
     "\xEF\xBB\xBF\r\n<a href=a@b>1</a>\t<a href=c@d>2</a>\r\n\0end"s,
     "\xEF\xBB\xBF\r\n", u"a@b", u"1", "\t<a href=c@d>2</a>\r\n\0end"s},
    {"NoTrailingNewlineAdded", {}, "<a href=a@b>x</a>\n", "", u"a@b", u"x", "\n"},
    {"DashFileIsStandardInput", {"-"}, "<a href=a@b>x</a>", "", u"a@b", u"x", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, GlyphveilRelink, ::testing::ValuesIn(kRelinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GlyphveilRelinkFile, ReadsTheSelectionFromAFile) {
    const TempFile file("<p><a href=\"mailto:ivan@example.ru\">Иван</a></p>");
    // Standard input gets other text on purpose, so that reading the wrong source would show in
    // the output.
    const Outcome o = RunGlyphveil({"relink", "--text", "Пишите", file.path()}, "ignored stdin");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "<p>" + Encoded(u"mailto:ivan@example.ru", u"Пишите") + "</p>");
}

TEST(GlyphveilRelinkFile, DoubleDashAllowsAFileNamedLikeAnOption) {
    const qbx::testing::TempDir dir("glyphveil_test_dir");
    dir.Write("-sel.html", "<a href=a@b>x</a>");
    // The directory is passed as the third argument so that the bare name -sel.html can be used; a
    // full path would begin with a slash and could not be mistaken for an option.
    const Outcome withDashes = RunGlyphveil({"relink", "--", "-sel.html"}, "", dir.path());
    const Outcome withoutDashes = RunGlyphveil({"relink", "-sel.html"}, "", dir.path());
    EXPECT_EQ(withDashes.status, 0);
    EXPECT_EQ(withDashes.out, Encoded(u"a@b", u"x"));
    ExpectRefused(withoutDashes);  // an unknown option
}

// These calls get a selection that could be relinked, yet ExpectRefused demands an empty output. A
// mistake in the arguments is thus told apart from a selection that cannot be relinked, which is
// handed back.
TEST(GlyphveilRelink, RefusesBadUsageBeforeReading) {
    const std::vector<std::vector<std::string>> cases = {
        {"relink", "--address", ""},
        {"relink", "--address="},
        {"relink", "--address"},  // option without its value
        {"relink", "--text"},
        {"relink", "--bogus"},
        {"relink", "--address", "a@b", "--address", "c@d"},
        {"relink", "--text=x", "--text=x"},
        {"relink", "/nonexistent/glyphveil/file"},
        {"relink", "a", "b"},
        {"relink", "--address", "\xFF"},
        {"relink", "/nonexistent/glyphveil\nfile"},  // the name is echoed in the message
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        ExpectRefused(RunGlyphveil(args, "<a href=a@b>x</a>"));
    }
    // The loop checks only the shape of the message; these two look at the reason it gives.
    EXPECT_NE(RunGlyphveil({"relink", "--address="}).err.find("--address is empty"),
              std::string::npos);
    EXPECT_NE(RunGlyphveil({"relink", "--text=a", "--text=b"}).err.find("more than once"),
              std::string::npos);
}

// An editor puts a filter's output in place of the selection, even when it fails: the input
// comes back unchanged, the reason goes to standard error, and the status is 2.
TEST(GlyphveilRelink, HandsTheInputBackWhenItCannotRelink) {
    // An --address of "mailto:" belongs here, although an empty --address is refused above with no
    // output: the one hands the input back, the other does not. Broken bytes are refused even in a
    // link text that --text would replace.
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string reason;
    } cases[] = {
        {{"relink"}, "<a href=page.htm>x</a>", "the first link's href is not an e-mail address"},
        {{"relink"}, "no link here\n", "no link"},
        {{"relink"}, "", "no link"},
        {{"relink"}, "<a name=top>x</a>", "no href"},
        {{"relink"}, "<a href=mailto:>x</a>", "empty after \"mailto:\""},
        {{"relink", "--address", "mailto:"}, "x", "empty after \"mailto:\""},
        {{"relink"}, "<a href=a@b>\xC0\x80</a>", "not valid UTF-8"},      // overlong form
        {{"relink"}, "<a href=a@b>\xED\xB0\x80</a>", "not valid UTF-8"},  // encoded surrogate
        {{"relink", "--text", "t"}, "<a href=a@b>\xE2\x82</a>\r\n\0", "not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const Outcome o = RunGlyphveil(c.args, c.input);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, c.input);
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
    }
}

TEST(GlyphveilRelink, RelinkingItsOwnOutputChangesNothing) {
    const std::string once = RunGlyphveil({"relink"}, "Hi <a href='mailto:a%20b@c?x=1'>Я & you</a>!").out;
    // An assertion, because a first run that failed would hand its input back, the second would do
    // the same, and the comparison below would pass without any link having been encoded.
    ASSERT_EQ(once, "Hi " + Encoded(u"a%20b@c?x=1", u"Я & you") + "!");
    // The second run has to decode the references before encoding them, and leave %20 as it is, or
    // each pass would escape the link once more.
    EXPECT_EQ(RunGlyphveil({"relink"}, once).out, once);
}

TEST(GlyphveilRelink, HandlesALargeSelection) {
    std::string input = "<a href=a@b>x</a>";
    // 4 MiB with no white space and no markup after the link, all of which must come through
    // unchanged.
    std::string tail(4 * 1024 * 1024, 'z');
    input += tail;
    const Outcome o = RunGlyphveil({"relink"}, input);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, Encoded(u"a@b", u"x") + tail);
}

// The input is read whole before anything is written, so the hand-back holds for an input of
// any size, with the fault at its very end too.
TEST(GlyphveilRelink, HandsALargeInputBackWhole) {
    std::string body;
    while (body.size() < 3 * 1024 * 1024) body += "Напишите мне, please write! ";
    // In the first two rows a good link stands at the very start and the fault is the last byte,
    // so a program that wrote as it read would already have sent out the new link. 0xD0 begins a
    // two-byte character that never ends. The third row has the fault in the middle, and the last
    // two have no usable link.
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string reason;
    } cases[] = {
        {{"relink"}, "<a href=a@b>x</a>" + body + "\xFF", "not valid UTF-8"},
        {{"relink"}, "<a href=a@b>x</a>" + body + "\xD0", "not valid UTF-8"},  // cut short
        {{"relink", "--address", "a@b"}, body + "\xC0\x80" + body, "not valid UTF-8"},
        {{"relink"}, body + "\n", "no link"},
        {{"relink"}, body + "<a name=x>" + body + "</a>", "no href"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const Outcome o = RunGlyphveil(c.args, c.input);
        EXPECT_EQ(o.status, 2);
        // Compared inside EXPECT_TRUE so that a failure prints two sizes and not megabytes of
        // text.
        EXPECT_TRUE(o.out == c.input) << o.out.size() << " bytes of " << c.input.size();
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
    }
}

// The link and its text are found and encoded wherever they stand in a large input, and the
// references of a long text decode as they do in the whole, however the text is cut to be read.
TEST(GlyphveilRelink, ALargeSelectionIsSplicedAsAWhole) {
    std::string before, dense;
    while (before.size() < 3 * 1024 * 1024) before += "Текст before the link. ";
    // References with no white space between them, so the places to cut are few; a reference
    // with a long run of zeros, longer than a piece.
    while (dense.size() < 2 * 1024 * 1024) {
        // Mixes references whose end depends on what follows: without a semicolon (&#x41 and
        // &ampx), running on past a shorter name (&notit;), with leading zeros (&#0065;), and
        // beginnings with no number at all (&#; and &#x;). A cut in the wrong place would change
        // how they decode.
        dense += "caf&eacute;&#233;&#x41&ampx&lt;y&notit;Иван&ndash;&#0065;&&#;&#x;";
    }
    // A single reference to 65, the letter A, with 700 KiB of zeros before its digits.
    dense += "&#" + std::string(700 * 1024, '0') + "65;end";
    // Decoded here in one call, as the measure for the program's own result.
    const std::u16string decoded = qbx::text::DecodeCharacterReferences(*qbx::text::Utf8ToUtf16(dense));
    const std::string after = "\n<p>" + before + "</p>";
    {
        // The link starts after 3 MiB of other text, and a copy of that text follows it, so both
        // sides of the splice are large.
        const Outcome o = RunGlyphveil(
            {"relink"}, before + "<a href=\"mailto:ivan@example.ru\">" + dense + "</a>" + after);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(o.out == before + Encoded(u"mailto:ivan@example.ru", decoded) + after);
    }
    {
        // Without a link the whole selection is the text, its final line break kept after it.
        const Outcome o = RunGlyphveil({"relink", "--address", "a@b"}, dense + "\r\n");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(o.out == Encoded(u"a@b", decoded) + "\r\n");
    }
}

// The input waits in a temporary file once it outgrows a fixed share of memory: the peak stays
// the same for an input eight times larger. (The input is a file written in pieces and the heap
// is trimmed, so that this process is small when it starts glyphveil: a child's peak counts the
// memory it was forked with.)
TEST(GlyphveilRelink, MemoryStaysTheSameWhateverTheInputsSize) {
#ifdef QBX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizers' own memory hides the program's";
#else
    const std::string piece = "Напишите мне, please write! ";
    long peak[2] = {0, 0};
    // The division rounds down to whole pieces. A piece is 39 bytes, since the Cyrillic letters
    // take two each, so 4 MiB gives 107546 pieces and 32 MiB gives 860370.
    const std::size_t pieces[2] = {4u * 1024 * 1024 / piece.size(), 32u * 1024 * 1024 / piece.size()};
    for (int i = 0; i < 2; ++i) {
        const TempFile file("");
        {
            // The inner block closes the stream, which flushes it, before glyphveil opens the
            // file.
            std::ofstream input(file.path(), std::ios::binary);
            input << "<a href=mailto:a@b>";
            for (std::size_t k = 0; k < pieces[i]; ++k) input << piece;
            input << "</a>";
        }
        ::malloc_trim(0);
        const Outcome o = RunGlyphveil({"relink", file.path()});
        peak[i] = o.peakKilobytes;
        EXPECT_EQ(o.status, 0) << o.err;
        // Built after the run, because before it this text would enlarge the process that
        // glyphveil is forked from and so the measured peak.
        std::u16string text;
        for (std::size_t k = 0; k < pieces[i]; ++k) text += u"Напишите мне, please write! ";
        EXPECT_TRUE(o.out == Encoded(u"a@b", text));
    }
    // The memory part of the input, the pieces read and a small output buffer.
    EXPECT_LT(peak[0], 16L * 1024) << "kilobytes";
    // Leaves a tenth and 1 MiB for chance differences: a first peak of 10000 kilobytes lets the
    // second reach just under 12024.
    EXPECT_LT(peak[1], peak[0] + peak[0] / 10 + 1024) << "kilobytes, against " << peak[0];
#endif
}

TEST(GlyphveilPipeline, WorksInAShellPipeline) {
    // The first run replaces the text and keeps the address, the second does the reverse, so the
    // final link shows that each read its input correctly. The path stands in single quotes so
    // that spaces in it do not split the command.
    const std::string command = "printf 'Hi <a href=a@b>x</a>!' | '" + kBinary +
                                "' relink --text y | '" + kBinary + "' relink --address c@d";
    const auto piped = qbx::testing::RunShell(command);
    EXPECT_EQ(piped.status, 0);
    // The second run reads the first run's link back: its references decode to "y", which is
    // encoded once, not a second time.
    EXPECT_EQ(piped.out, "Hi " + Encoded(u"c@d", u"y") + "!");
}

// std::system returns a wait status, which has to be decoded before it can be compared with an
// exit status.
int ExitStatus(int waitStatus) { return qbx::testing::StatusOf(waitStatus); }

// A full disk is reported, not taken for success.
TEST(Glyphveil, AnOutputThatCannotBeWrittenIsReported) {
    // On Linux, writes to /dev/full fail as if the disk had no space left.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // The piped line gives each command that reads it something to print: a link for relink and
    // protect, and plain addresses for check.
    for (const std::string command : {"encode a@b x", "relink --address a@b", "protect",
                                       "check -"}) {
        SCOPED_TRACE(command);
        const TempFile err("");
        const std::string line = "printf 'me@x.ru <a href=mailto:a@b.ru>x</a>' | '" + kBinary + "' " +
                                 command + " > /dev/full 2> '" + err.path() + "'";
        // check also ends with 1 when it finds addresses, as it does here, so the message tested
        // below is what proves that the failed write was noticed.
        EXPECT_EQ(ExitStatus(std::system(line.c_str())), 1);
        EXPECT_NE(ReadAll(err.path()).find("cannot write the output"), std::string::npos)
            << ReadAll(err.path());
    }
}

// An editor runs a filter with the lines in a temporary file as standard input and another one
// taking standard output.
TEST(GlyphveilEditorFilter, FilesAsStandardInputAndOutput) {
    // Has both CRLF and LF line ends, which must come out as they went in.
    const std::string selection = "<p>\r\n  <a href=\"mailto:ivan@example.ru\">Иван</a>\r\n</p>\n";
    const TempFile in(selection), out(""), err("");
    const std::string command = "'" + kBinary + "' relink < '" + in.path() + "' > '" +
                                out.path() + "' 2> '" + err.path() + "'";
    EXPECT_EQ(ExitStatus(std::system(command.c_str())), 0);
    EXPECT_EQ(ReadAll(out.path()),
              "<p>\r\n  " + Encoded(u"mailto:ivan@example.ru", u"Иван") + "\r\n</p>\n");
    EXPECT_EQ(ReadAll(err.path()), "");
}

// Vim's ":{range}!command": the lines of the range go through the filter and are replaced by
// its output; the lines around them stay as they were.
TEST(GlyphveilEditorFilter, FiltersLinesInVim) {
    QBX_REQUIRE_INSTALLED(qbx::testing::ProgramOnPath("vim"), "vim");
    const TempFile file("first line\nHi <a href='mailto:a@b'>Mail\nme</a>, bye\nlast line\n");
    // Vim starts without the user's settings (-u NONE, -i NONE) and without a screen (-es). The
    // backslash before $GLYPHVEIL keeps the shell from expanding it, so Vim reads the variable
    // itself, and the 1 given to shellescape also escapes characters that are special in a !
    // command.
    const std::string command =
        "GLYPHVEIL='" + kBinary + "' vim -u NONE -i NONE -N -es"
        " -c \"execute '2,3!' . shellescape(\\$GLYPHVEIL, 1) . ' relink --text Пишите'\""
        " -c wq '" + file.path() + "' < /dev/null > /dev/null 2>&1";
    EXPECT_EQ(ExitStatus(std::system(command.c_str())), 0);
    EXPECT_EQ(ReadAll(file.path()),
              "first line\nHi " + Encoded(u"mailto:a@b", u"Пишите") + ", bye\nlast line\n");
}

namespace protect_tests {

namespace fs = std::filesystem;

using ScratchFolder = qbx::testing::TempDir;

// Holds exactly one link to protect, which is why the reports below say "1 link"; kCleanPage has
// nothing to change.
const std::string kPage = "<!DOCTYPE html>\n<p>Write to <a href=\"mailto:ivan@example.ru\">Иван</a>.</p>\n";
const std::string kCleanPage = "<!DOCTYPE html>\n<p>No address here.</p>\n";

// The expected page, made by the library in this process, as Encoded does for a single link.
std::string Protected(const std::string& html) { return glyphveil::ProtectHtml(html, false).html; }

TEST(GlyphveilProtect, ProtectsAFolderAndASecondRunChangesNothing) {
    const ScratchFolder site;
    const fs::path index = site.Write("index.html", kPage);
    // An upper-case extension in a subfolder, to show that the search goes down the tree and
    // ignores the case of the ending.
    const fs::path page = site.Write("sub/Page.HTM", kPage);
    const fs::path clean = site.Write("sub/clean.html", kCleanPage);
    const fs::path text = site.Write("notes.txt", kPage);
    // Mode 0640 is set by hand so that a rewrite which gave the file default permissions would
    // show.
    fs::permissions(page, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Taken before the run: a file with nothing to protect must not be written at all, not even
    // with the same content.
    const auto cleanTime = fs::last_write_time(clean);

    const Outcome first = RunGlyphveil({"protect", site.path().string()});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.out, index.string() + ": protected 1 link\n" + page.string() +
                             ": protected 1 link\n");
    EXPECT_EQ(ReadAll(index), Protected(kPage));
    EXPECT_EQ(ReadAll(page), Protected(kPage));
    EXPECT_EQ(fs::status(page).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ReadAll(text), kPage);  // not an HTML file
    EXPECT_EQ(fs::last_write_time(clean), cleanTime);
    // No temporary file is left behind.
    std::size_t entries = 0;
    // Adds 1 for each regular file. The four written above are expected, so a leftover temporary
    // file would make it five.
    for (const auto& e : fs::recursive_directory_iterator(site.path())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 4u);

    // Read after the first run, so the comparison below shows that the second run left the file
    // unwritten.
    const auto indexTime = fs::last_write_time(index);
    const Outcome second = RunGlyphveil({"protect", site.path().string()});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(ReadAll(index), Protected(kPage));
    EXPECT_EQ(fs::last_write_time(index), indexTime);

    // check has to agree with protect: it finds no address in what protect has written.
    const Outcome check = RunGlyphveil({"check", site.path().string()});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "");
}

TEST(GlyphveilProtect, AFailedFileLeavesTheOthersDone) {
    // The names put the good file after the failing ones in alphabetical order, to show that a
    // failure does not end the run.
    const ScratchFolder site;
    // The tag before the stray byte is 22 characters long, which is where column 23 in the message
    // comes from.
    const fs::path bad = site.Write("a_bad.html", "<a href=mailto:a@b.ru>\xC3</a>");
    // The explicit length carries the string past its NUL bytes, where it would otherwise end.
    const fs::path binary = site.Write("b_binary.html", std::string("\x89PNG\0\0<a href=mailto:a@b.ru>", 27));
    const fs::path readOnly = site.Write("c_readonly.html", kPage);
    const fs::path good = site.Write("d_good.html", kPage);
    // Without write permission the file must keep its content and be named among the failures.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);

    const Outcome o = RunGlyphveil({"protect", site.path().string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(bad.string() + ": not valid UTF-8 (byte 0xC3 at line 1, column 23); it declares no encoding: give"
                         " --encoding NAME (windows-1252, say) or put a <meta charset> in its first 1024 bytes;"
                         " left as it is"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find(binary.string() + ": not HTML"), std::string::npos) << o.err;
    EXPECT_EQ(ReadAll(bad), "<a href=mailto:a@b.ru>\xC3</a>");
    EXPECT_EQ(ReadAll(good), Protected(kPage));
    EXPECT_NE(o.err.find(readOnly.string() + ": not protected"), std::string::npos) << o.err;
    EXPECT_EQ(ReadAll(readOnly), kPage);
    // One line per failure.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 3);
}

TEST(GlyphveilProtect, LinksAreFollowedOnlyInsideTheTree) {
    // Two separate trees, so that one link can lead out of the folder that is given to protect.
    const ScratchFolder site, outside;
    const fs::path target = site.Write("pages/real.html", kPage);
    const fs::path foreign = outside.Write("foreign.html", kPage);
    fs::create_symlink(target, site.path() / "inside.html");
    fs::create_symlink(foreign, site.path() / "outside.html");
    fs::create_symlink(site.path() / "missing.html", site.path() / "dangling.html");

    const Outcome o = RunGlyphveil({"protect", site.path().string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(ReadAll(target), Protected(kPage));
    // The target is rewritten and the link stays a link; putting a new file in its place would
    // have broken it.
    EXPECT_TRUE(fs::is_symlink(site.path() / "inside.html"));
    EXPECT_EQ(ReadAll(foreign), kPage);
    EXPECT_NE(o.err.find("outside.html: a link to " + foreign.string()), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("dangling.html: a link whose target cannot be found"), std::string::npos)
        << o.err;
}

TEST(GlyphveilProtect, FiltersStandardInput) {
    // protect reads standard input both with no file argument and with "-".
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"protect"}, std::vector<std::string>{"protect", "-"}}) {
        const Outcome o = RunGlyphveil(args, kPage);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, Protected(kPage));
    }
    // The address stands in plain text and not in a link; with --text it becomes references too,
    // one for each character.
    const Outcome text = RunGlyphveil({"protect", "--text"}, "<p>me@x.ru</p>");
    EXPECT_EQ(text.out, "<p>&#109;&#101;&#64;&#120;&#46;&#114;&#117;</p>");
    // A page it cannot read is handed back as it came, as relink does.
    const Outcome refused = RunGlyphveil({"protect"}, "<p>\xFF</p>");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "<p>\xFF</p>");
    EXPECT_TRUE(refused.err.starts_with("glyphveil: protect: standard input: not valid UTF-8 (byte 0xFF at line 1,"
                                        " column 4); it declares no encoding"))
        << refused.err;
    ExpectRefused(RunGlyphveil({"protect", "--bogus"}));
    ExpectRefused(RunGlyphveil({"protect", "-", "x.html"}));
    ExpectRefused(RunGlyphveil({"protect", "--text", "--text"}));
}

TEST(GlyphveilProtect, AFolderOfTenThousandFiles) {
    const ScratchFolder site;
    // Spreads the files over ten folders by their last digit. Even numbers get the page with a
    // link, so 5000 files change, each with one line of output; p9994 is one of them and p9995 is
    // not.
    for (int i = 0; i < 10000; ++i) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "d" + string.
        std::string name = "d";
        name += std::to_string(i % 10);
        name += "/p";
        name += std::to_string(i);
        name += ".html";
        site.Write(name,
                   i % 2 == 0 ? kPage : kCleanPage);
    }
    const Outcome o = RunGlyphveil({"protect", site.path().string()});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 5000);
    EXPECT_EQ(ReadAll(site / "d4/p9994.html"), Protected(kPage));
    EXPECT_EQ(ReadAll(site / "d5/p9995.html"), kCleanPage);
}

TEST(GlyphveilCheck, ReportsWhatAHarvesterFinds) {
    const ScratchFolder site;
    const fs::path page = site.Write(
        "index.html",
        "<title>me@x.ru</title>\n<!-- old@x.ru -->\n<a href='mailto:a@b.ru'>Пишите: a@b.ru</a>\n");
    site.Write("protected.html", Protected(kPage));
    const Outcome o = RunGlyphveil({"check", site.path().string()});
    EXPECT_EQ(o.status, 1);
    const std::string name = page.string();
    EXPECT_EQ(o.out, name + ":1:8: me@x.ru\n" + name + ":2:6: old@x.ru\n" + name +
                         ":3:17: a@b.ru\n" + name + ":3:33: a@b.ru\n");
    EXPECT_EQ(o.err, "");

    // The three results of check: 0 when it finds nothing, 1 when it finds an address, 2 when the
    // file cannot be read.
    EXPECT_EQ(RunGlyphveil({"check", (site.path() / "protected.html").string()}).status, 0);
    const Outcome missing = RunGlyphveil({"check", (site.path() / "nope.html").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("nope.html"), std::string::npos);
    const Outcome piped = RunGlyphveil({"check", "-"}, "x\n  me@x.ru");
    EXPECT_EQ(piped.status, 1);
    // Standard input is reported under the name "-".
    EXPECT_EQ(piped.out, "-:2:3: me@x.ru\n");
    // Unlike protect, check does not fall back to standard input when no file is given; it has to
    // be asked for with "-", and just once.
    ExpectRefused(RunGlyphveil({"check"}));
    ExpectRefused(RunGlyphveil({"check", "-", "-"}));
    ExpectRefused(RunGlyphveil({"check", "--text", "x"}));
}

}  // namespace protect_tests

}  // namespace
