// check's report for tools (--format json and github, --decoding) and the --exclude patterns of
// check and protect.
#include <fnmatch.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/glyphveil/check_report.h"
#include "cli/glyphveil/cli_support.h"
#include "site/html_protect.h"
#include "site/path_filter.h"
#include "tests/cli/glyphveil/run_glyphveil.h"
#include "tests/support/temp_dir.h"
#include "tests/support/requirement.h"

namespace {

namespace fs = std::filesystem;

using glyphveil_test::Outcome;
using glyphveil_test::RunGlyphveil;
using qbx::testing::ReadAll;
using qbx::testing::TempDir;

// Encodes in-process what the tests below feed to check, or compare against, without starting the
// program. It takes only the html field of the result, so a case that needs the exit status or the
// messages of protect has to run the binary instead.
std::string Protected(const std::string& html) { return glyphveil::ProtectHtml(html, false).html; }

// Where each address stands, by the JSON report of standard input.
struct PlaceCase {
    // Becomes the last part of the gtest name, so it may hold only letters, digits and underscores
    // and must differ from the name of each other row.
    const char* name;
    // A std::string rather than a C string because a page may hold NUL bytes; such a row passes
    // its length explicitly.
    std::string page;
    std::string places;  // the "place" of each finding, in order, joined by " "
};

// The parameterised cases are registered as "Cases/CheckPlaces", so the plain TEST(CheckPlaces,
// ...) further down makes a suite of its own and does not use this fixture.
class CheckPlaces : public ::testing::TestWithParam<PlaceCase> {};

// Picks the place values out of JSON lines by plain text search. That is enough here: a quote
// inside a file name or address is written as \" in JSON, so the key with its bare quotes can't
// turn up inside a value, and the place names hold no quotes themselves. Gives "" when nothing was
// found, which the callers read as a page with no findings.
std::string PlacesOf(const std::string& jsonLines) {
    std::string places;
    const std::string key = "\"place\":\"";
    // The body moves the position past the key before the next search starts from it, so each turn
    // gets further and the same key is not found twice.
    for (std::size_t at = jsonLines.find(key); at != std::string::npos; at = jsonLines.find(key, at)) {
        at += key.size();
        if (!places.empty()) places += " ";
        places += jsonLines.substr(at, jsonLines.find('"', at) - at);
    }
    return places;
}

// The page goes in on standard input, which "-" names. The exit status follows from the findings:
// 0 when the expected list is empty, 1 as soon as there is one, and a page that could be read
// leaves standard error empty.
TEST_P(CheckPlaces, EachAddressIsPlacedAsTheBrowserReadsThePage) {
    const PlaceCase& c = GetParam();
    const Outcome o = RunGlyphveil({"check", "--format", "json", "-"}, c.page);
    EXPECT_EQ(PlacesOf(o.out), c.places) << o.out;
    EXPECT_EQ(o.status, c.places.empty() ? 0 : 1);
    EXPECT_EQ(o.err, "");
}

// One word is expected for each address, not for each element: the href with "?cc=" holds two
// addresses and gives "mailto-href mailto-href". In the NulBytes row the length 26 counts the
// whole literal; without it the string would end at the NUL, after "<p>a", and the comment with
// the address would be lost from the test.
const PlaceCase kPlaceCases[] = {
    {"Text", "<p>me@x.ru</p>", "text"},
    {"TitleAndTextarea", "<title>me@x.ru</title><textarea>me@x.ru</textarea>", "text text"},
    {"Attribute", "<img alt='me@x.ru'>", "attribute"},
    {"MailtoHref", "<a href=\"mailto:me@x.ru?cc=you@x.ru\">x</a>", "mailto-href mailto-href"},
    {"MailtoHrefAsReferencesAndSpace", "<area href=' &#109;ailto:me@x.ru'>", "mailto-href"},
    {"OtherHrefIsAnAttribute", "<a href='https://x.ru/me@x.ru'>x</a>", "attribute"},
    // Only the first href counts: the tokenizer drops a repeated attribute.
    {"RepeatedHref", "<a href='/' href='mailto:me@x.ru'>x</a>", "attribute"},
    {"HrefOfAnotherElement", "<link href='mailto:me@x.ru'>", "attribute"},
    {"Script", "<script>'me@x.ru'</script>", "script"},
    {"Style", "<style>/* me@x.ru */</style>", "style"},
    {"NoscriptIsRawText", "<noscript><p>me@x.ru</p></noscript>", "raw-text"},
    {"Comment", "<!-- me@x.ru --><?me@x.ru>", "comment comment"},
    {"TagName", "<me@x.ru>", "markup"},
    // A script's text after a comment-like "<!--" is still the script's.
    {"ScriptAfterComment", "<script><!--\nme@x.ru\n--></script><p>you@x.ru", "script text"},
    // NUL bytes do not stop the reading of the page.
    {"NulBytes", std::string("<p>a\0b</p><!-- me@x.ru -->", 26), "comment"},
    {"Clean", "<p>nothing</p>", ""},
};

// The lambda names each instance after its row, as in
// "Cases/CheckPlaces.EachAddressIsPlacedAsTheBrowserReadsThePage/Script", so that one row can be
// picked with a filter and a failure tells which page it was. Without it gtest would number the
// rows.
INSTANTIATE_TEST_SUITE_P(Cases, CheckPlaces, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// protect and check read an href by one rule: check places an address in a mailto href exactly
// where protect encodes it, and the protected page has nothing readable left there.
TEST(CheckPlaces, ProtectAndCheckAgreeOnWhatIsAMailtoHref) {
    // Pairs of near misses: each spelling that still makes the scheme "mailto:" once references
    // are read and dropped characters are gone, beside ones that look alike but do not, such as a
    // plain space inside the word or a ";" where the ":" belongs. The values are put between
    // double quotes, so a new row must not hold a bare double quote.
    const struct {
        const char* href;
        bool mailto;
    } cases[] = {
        {"mailto:me@x.ru", true},
        {"MailTo:me@x.ru", true},
        {"ma&#9;ilto:me@x.ru", true},          // a tab a URL drops, as a reference
        {"ma\tilto:me@x.ru", true},            // and as itself
        {"mai&Tab;lt&NewLine;o:me@x.ru", true},  // as named references
        {"&#x6D;ailto:me@x.ru", true},
        {" \n&#1;mailto:me@x.ru", true},       // C0 controls and spaces before it
        {"mailto&#58;me@x.ru", true},
        {"mail to:me@x.ru", false},
        {"ma&#8203;ilto:me@x.ru", false},       // a zero-width space is not dropped
        {"https://me@x.ru", false},
        {"&#109;ailto;me@x.ru", false},
    };
    // Three runs for each href: check places the address, protect rewrites the page, and check
    // reads the rewritten page again. If the two commands judged an href differently, one of the
    // three would disagree with the mailto flag.
    for (const auto& c : cases) {
        const std::string page = std::string("<a href=\"") + c.href + "\">x</a>";
        const Outcome checked = RunGlyphveil({"check", "--format", "json", "-"}, page);
        EXPECT_EQ(PlacesOf(checked.out), c.mailto ? "mailto-href" : "attribute") << c.href;
        const Outcome protectedPage = RunGlyphveil({"protect"}, page);
        ASSERT_EQ(protectedPage.status, 0) << c.href << protectedPage.err;
        // Both directions are tested: for a mailto href the address must be gone from the output,
        // and for another href it must still be there, since protect is not to touch it.
        EXPECT_EQ(protectedPage.out.find("me@x.ru") == std::string::npos, c.mailto)
            << c.href << " -> " << protectedPage.out;
        // Status 0 shows that the encoding hid the address from check as well; where protect left
        // the href alone, the same address is found again and the status stays 1.
        const Outcome again = RunGlyphveil({"check", "-"}, protectedPage.out);
        EXPECT_EQ(again.status, c.mailto ? 0 : 1) << c.href << again.out;
    }
}

TEST(CheckFormats, OneFindingInEachFormat) {
    const std::string page = "<p>\n  Пишите: <a href=\"mailto:me@x.ru\">me</a></p>";
    const struct {
        const char* format;
        std::string line;
    } cases[] = {
        {"text", "-:2:27: me@x.ru\n"},
        {"json",
         "{\"file\":\"-\",\"line\":2,\"column\":27,\"address\":\"me@x.ru\",\"place\":\"mailto-href\","
         "\"decoded\":false}\n"},
        {"github", "::error file=-,line=2,col=27::readable address me@x.ru\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const Outcome o = RunGlyphveil({"check", "--format", c.format, "-"}, page);
        EXPECT_EQ(o.out, c.line);
        EXPECT_EQ(o.status, 1);
        // The value may follow the option as its own argument or after "=", and both forms must
        // give the same line.
        const Outcome equals = RunGlyphveil({"check", std::string("--format=") + c.format, "-"}, page);
        EXPECT_EQ(equals.out, c.line);
    }
}

TEST(CheckFormats, BadUsageIsRefused) {
    // One kind of mistake in each row: an unknown format, an option given twice, a value that is
    // absent, a value for a switch that takes none, patterns that are empty or only slashes, and
    // an option that belongs to the other command. Status 2 keeps them apart from status 1, which
    // means that addresses were found.
    const std::vector<std::vector<std::string>> cases = {
        {"check", "--format", "xml", "-"},
        {"check", "--format", "json", "--format", "text", "-"},
        {"check", "--format"},
        {"check", "--decoding=yes", "-"},
        {"check", "--exclude", "", "-"},
        {"check", "--exclude", "/", "-"},
        {"protect", "--exclude", "//"},
        {"protect", "--format", "json"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const Outcome o = RunGlyphveil(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    }
}

// File names and addresses that hold what each format must escape.
TEST(CheckFormats, EscapesNamesAndAddresses) {
    using glyphveil::Finding;
    using glyphveil::FindingLine;
    using glyphveil::ReportFormat;
    // FindingLine is called directly, so names with newlines, control characters or invalid UTF-8
    // can be tried without creating such files. The three formats differ in what they escape: for
    // the name "100%,a:b.html" only github changes anything, to "100%25%2Ca%3Ab.html", because a
    // comma or colon would end the property there.
    const struct {
        const char* name;
        // Rows that give four values leave the place and the decoded flag at their defaults, which
        // the JSON lines show as "text" and false. The Decoded row sets both, and there github
        // changes from an error to a warning.
        Finding finding;
        // The line expected from each format, with its newline. In JSON a name that is not UTF-8
        // can't be carried as it is, so "file" shows the odd byte as a visible \xE9 and
        // "file_base64" is added with the exact bytes; names that are valid UTF-8 get no such
        // field.
        std::string text, json, github;
    } cases[] = {
        {"Plain", {"site/a.html", 1, 2, "me@x.ru"},
         "site/a.html:1:2: me@x.ru\n",
         R"({"file":"site/a.html","line":1,"column":2,"address":"me@x.ru","place":"text","decoded":false})"
         "\n",
         "::error file=site/a.html,line=1,col=2::readable address me@x.ru\n"},
        {"QuotesAndBackslashes", {"a \"b\"\\c.html", 1, 1, "me@x.ru"},
         "a \"b\"\\c.html:1:1: me@x.ru\n",
         R"({"file":"a \"b\"\\c.html","line":1,"column":1,"address":"me@x.ru","place":"text","decoded":false})"
         "\n",
         "::error file=a \"b\"\\c.html,line=1,col=1::readable address me@x.ru\n"},
        {"ControlCharacters", {"a\nb\r\t\x01\x7F.html", 1, 1, "me@x.ru"},
         "a\\nb\\r\\t\\x01\\x7F.html:1:1: me@x.ru\n",
         R"({"file":"a\nb\r\t\u0001\u007F.html","line":1,"column":1,"address":"me@x.ru","place":"text","decoded":false})"
         "\n",
         "::error file=a%0Ab%0D\\t\\x01\\x7F.html,line=1,col=1::readable address me@x.ru\n"},
        {"PercentColonComma", {"100%,a:b.html", 3, 4, "me%40@x.ru"},
         "100%,a:b.html:3:4: me%40@x.ru\n",
         R"({"file":"100%,a:b.html","line":3,"column":4,"address":"me%40@x.ru","place":"text","decoded":false})"
         "\n",
         "::error file=100%25%2Ca%3Ab.html,line=3,col=4::readable address me%2540@x.ru\n"},
        {"NotUtf8", {"caf\xE9.html", 1, 1, "\xFFme@x.ru"},
         "caf\\xE9.html:1:1: \\xFFme@x.ru\n",
         R"({"file":"caf\\xE9.html","file_base64":"Y2Fm6S5odG1s","line":1,"column":1,"address":"\\xFFme@x.ru","place":"text","decoded":false})"
         "\n",
         "::error file=caf\\xE9.html,line=1,col=1::readable address \\xFFme@x.ru\n"},
        {"Utf8StaysAsItIs", {"страница.html", 1, 1, "иван@пример.рф"},
         "страница.html:1:1: иван@пример.рф\n",
         R"({"file":"страница.html","line":1,"column":1,"address":"иван@пример.рф","place":"text","decoded":false})"
         "\n",
         "::error file=страница.html,line=1,col=1::readable address иван@пример.рф\n"},
        {"Decoded", {"a.html", 5, 6, "me@x.ru", glyphveil::Place::kMailtoHref, true},
         "a.html:5:6: me@x.ru (after decoding references)\n",
         R"({"file":"a.html","line":5,"column":6,"address":"me@x.ru","place":"mailto-href","decoded":true})"
         "\n",
         "::warning file=a.html,line=5,col=6::address readable after decoding references me@x.ru\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindingLine(ReportFormat::kText, c.finding), c.text);
        EXPECT_EQ(FindingLine(ReportFormat::kJson, c.finding), c.json);
        EXPECT_EQ(FindingLine(ReportFormat::kGithub, c.finding), c.github);
    }
}

TEST(CheckFormats, Base64) {
    // Lengths of one, two and three bytes cover the three kinds of padding: "==", "=" and none.
    // The last row reaches the end of the alphabet and a NUL: FF FE 00 splits into the six-bit
    // values 63, 63, 56 and 0, which are "//4A". Its explicit length keeps the NUL in the string.
    const struct {
        std::string bytes, base64;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                 {std::string("\xFF\xFE\x00", 3), "//4A"}};
    for (const auto& c : cases) EXPECT_EQ(glyphveil::Base64(c.bytes), c.base64) << c.bytes;
}

// A JSON line from the program is read back by a JSON parser as the name it was given.
TEST(CheckFormats, JsonReadsBackAsTheFileName) {
    QBX_REQUIRE_INSTALLED(::access("/usr/bin/python3", X_OK) == 0, "python3");
    const TempDir site;
    // Quotes, a backslash, a tab and a control byte test the JSON escapes, and the lone \xE9 makes
    // the name invalid UTF-8. That last byte is needed: the script reads file_base64, which is
    // written only for such names, and would stop with a KeyError otherwise.
    const std::string name = "a \"q\" \\ \t\x01 страница\xE9.html";
    site.Write(name, "<p>me@x.ru</p>");
    const Outcome o = RunGlyphveil({"check", "--format", "json", site.path().string()});
    ASSERT_EQ(o.status, 1) << o.err;
    // Saved only after check has run, so the report can't be among the files that check walks
    // over.
    const fs::path lines = site.Write("out.jsonl", o.out);
    // Python opens the report as strict UTF-8, so a raw \xE9 in a line would already make it fail.
    // It writes through the binary buffer because the decoded name is not valid text and must come
    // back byte for byte.
    const Outcome parsed = qbx::testing::RunProgram(
        "/usr/bin/python3",
        {"-c",
         "import base64, json, os, sys\n"
         "for line in open(sys.argv[1], encoding='utf-8'):\n"
         "    r = json.loads(line)\n"
         "    sys.stdout.buffer.write(base64.b64decode(r['file_base64']) + b'|' +\n"
         "        r['address'].encode() + b'|' + r['place'].encode() + b'\\n')\n",
         lines.string()},
        {});
    EXPECT_EQ(parsed.err, "");
    // The name in the report is the whole path, the folder as given on the command line joined
    // with the file's name, and the base64 covers all of it.
    EXPECT_EQ(parsed.out, (site.path() / name).string() + "|me@x.ru|text\n");
}

// What a harvester that decodes character references first finds, in a protected page.
TEST(CheckDecoding, ListsWhatOnlyADecodingHarvesterFindsWithoutFailing) {
    const std::string page = Protected(
        "<!DOCTYPE html>\n<p>Write to <a href=\"mailto:ivan@example.ru\">ivan@example.ru</a>.</p>\n");
    // Guards the rest of the test: if the address were still readable, check would report it even
    // without --decoding.
    ASSERT_EQ(page.find("ivan@"), std::string::npos);
    const Outcome plain = RunGlyphveil({"check", "-"}, page);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.status, 0);

    // Addresses that show only after decoding are listed but do not count as a failure, so a
    // protected site still passes with status 0.
    const Outcome text = RunGlyphveil({"check", "--decoding", "-"}, page);
    EXPECT_EQ(text.status, 0);
    const std::size_t hrefColumn = page.find("&#") - page.find('\n');
    const std::size_t textColumn = page.find(">&#") + 1 - page.find('\n');
    EXPECT_EQ(text.out, "-:2:" + std::to_string(hrefColumn) +
                            ": ivan@example.ru (after decoding references)\n-:2:" +
                            std::to_string(textColumn) +
                            ": ivan@example.ru (after decoding references)\n");
    // The same two findings in the other formats: JSON marks both as decoded, and github gives
    // warnings, with no error line among them.
    const Outcome json = RunGlyphveil({"check", "--decoding", "--format", "json", "-"}, page);
    EXPECT_EQ(PlacesOf(json.out), "mailto-href text");
    EXPECT_NE(json.out.find("\"decoded\":true"), std::string::npos);
    EXPECT_EQ(json.out.find("\"decoded\":false"), std::string::npos);
    const Outcome github = RunGlyphveil({"check", "--decoding", "--format", "github", "-"}, page);
    EXPECT_EQ(github.out.find("::error"), std::string::npos);
    EXPECT_EQ(github.out.substr(0, 9), "::warning");
}

TEST(CheckDecoding, ReadableAddressesAreListedOnceAndInPageOrder) {
    const struct {
        const char* name;
        std::string page;
        std::string out;
        int status;
    } cases[] = {
        {"ReadableOnlyOnce", "<p>me@x.ru</p>", "-:1:4: me@x.ru\n", 1},
        {"NamedReference", "<p>me&commat;x&period;ru</p>",
         "-:1:4: me@x.ru (after decoding references)\n", 0},
        {"HexAndDecimal", "<p>&#x6D;e&#64;x.ru</p>", "-:1:4: me@x.ru (after decoding references)\n", 0},
        {"Attribute", "<img alt='me&#64;x.ru'>", "-:1:11: me@x.ru (after decoding references)\n", 0},
        // A reference in the middle of the page moves nothing after it.
        {"InOrder", "<p>a&#64;x.ru\nb@x.ru &#98;&#64;y.ru</p>",
         "-:1:4: a@x.ru (after decoding references)\n-:2:1: b@x.ru\n"
         "-:2:8: b@y.ru (after decoding references)\n",
         1},
        // A readable address that decoding makes longer is another address.
        {"Longer", "<p>me@x.ru&#46;uk</p>",
         "-:1:4: me@x.ru\n-:1:4: me@x.ru.uk (after decoding references)\n", 1},
        {"ScriptsAndCommentsToo", "<script>'me&#64;x.ru'</script><!-- you&#64;x.ru -->",
         "-:1:10: me@x.ru (after decoding references)\n"
         "-:1:36: you@x.ru (after decoding references)\n",
         0},
        {"NotAReference", "<p>me&#;x.ru &x@y.ru</p>", "-:1:15: x@y.ru\n", 1},
        {"Clean", "<p>&amp; &#169;</p>", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = RunGlyphveil({"check", "--decoding", "-"}, c.page);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err, "");
    }
}

TEST(PathFilter, MatchesAsGitignorePatternsRead) {
    const struct {
        const char* pattern;
        const char* path;
        // Whether the path is a folder. The filter is told this and does not look at the disk, so
        // the paths here need not exist; the two rows for "vendor/" differ in nothing else.
        bool folder;
        bool excluded;
    } cases[] = {
        {"*.min.html", "a.min.html", false, true},
        {"*.min.html", "deep/er/a.min.html", false, true},
        {"*.min.html", "a.html", false, false},
        {"vendor", "vendor", true, true},
        {"vendor", "x/vendor", true, true},
        {"vendor", "vendors", true, false},
        {"vendor/", "vendor", true, true},
        {"vendor/", "vendor", false, false},  // a file of that name stays
        {"drafts/*.html", "drafts/a.html", false, true},
        {"drafts/*.html", "x/drafts/a.html", false, false},  // with "/": from the top
        {"drafts/*.html", "drafts/sub/a.html", false, false},  // "*" stays in one name
        {"/drafts", "drafts", true, true},
        {"/drafts", "x/drafts", true, false},
        {"blog/**/draft-*.html", "blog/draft-1.html", false, true},
        {"blog/**/draft-*.html", "blog/2024/05/draft-1.html", false, true},
        {"blog/**/draft-*.html", "blog/2024/05/post.html", false, false},
        {"**/index.html", "index.html", false, true},
        {"**/index.html", "a/b/index.html", false, true},
        {"old/**", "old/a/b.html", false, true},
        {"*", ".hidden.html", false, true},  // "*" matches a leading dot
        {"page?.htm", "page1.htm", false, true},
        {"page[0-9].htm", "pageX.htm", false, false},
        {"\\*.html", "*.html", false, true},
        {"\\*.html", "a.html", false, false},
        {"./a/b.html", "a/b.html", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.path);
        const glyphveil::PathFilter filter({c.pattern});
        EXPECT_EQ(filter.Excludes(c.path, c.folder), c.excluded);
    }
    // A filter without patterns leaves nothing out.
    EXPECT_FALSE(glyphveil::PathFilter().Excludes("a.html", false));
}

// A site with pages that --exclude leaves out.
struct ExcludeSite {
    // The site's folder lives as long as this struct, so a test must keep the struct until its
    // last run of the program and its last read of the files.
    TempDir site;
    // The three pages vendor, draft and minified each match one pattern of Args. The page
    // deepDraft is blog/post.html, which matches none of them, so it is the one link that protect
    // still rewrites. The page kept has its address as plain text and no link.
    fs::path kept, vendor, draft, minified, deepDraft;
    ExcludeSite() {
        kept = site.Write("index.html", "<p>a@x.ru</p>");
        vendor = site.Write("vendor/lib/readme.html", "<a href='mailto:v@x.ru'>v</a>");
        draft = site.Write("blog/2024/draft-1.html", "<a href='mailto:d@x.ru'>d</a>");
        minified = site.Write("blog/app.min.html", "<a href='mailto:m@x.ru'>m</a>");
        deepDraft = site.Write("blog/post.html", "<a href='mailto:p@x.ru'>p</a>");
    }
    // Gives the same exclusions to whichever command is tested, one for each way to match: a
    // folder with all below it, a path from the top and a name at any depth. Both spellings of the
    // option are mixed on purpose, and repeated options add up.
    std::vector<std::string> Args(const std::string& command) const {
        return {command, "--exclude", "vendor/", "--exclude=blog/**/draft-*.html",
                "--exclude", "*.min.html", site.path().string()};
    }
};

// Within a name a pattern matches as fnmatch does without flags (the C locale): checked against
// it name by name.
TEST(PathFilter, MatchesANameAsFnmatchDoes) {
    // Patterns with the corners of bracket expressions: a "]" or "-" that stands for itself,
    // negation with "!" and "^", classes, and a "[" that is not closed and so is an ordinary
    // character. None has a slash: fnmatch without flags lets "*" match one, while the filter
    // keeps "*" within a name, so the two would rightly differ.
    const char* patterns[] = {"*", "a*", "*a", "a*b*c", "*.ht*m*l", "?", "??x", "[abc]x", "[!abc]x",
                              "[^a]*", "[a-c]", "[]a]", "[!]a]", "[a-]", "[[:digit:]]*", "[[:alpha:]_]",
                              "x[", "\\*", "a\\?b", "[\\]]", "**x", "*a*a*a*b"};
    const char* names[] = {"", "a", "b", "x", "ax", "dx", "abc", "aXbYc", "p.html", "p.htm", "p.xhtml",
                           "]", "-", "[", "x[", "*", "a?b", "aab", "7up", "_", "aaab", "aaaa", "a]x"};
    for (const char* pattern : patterns) {
        const glyphveil::PathFilter filter({pattern});
        for (const char* name : names) {
            if (*name == '\0') continue;  // a path of no name is none
            // The expected value is computed by fnmatch on the spot, where 0 means a match, so a
            // new pattern or name needs no table of results.
            EXPECT_EQ(filter.Excludes(name, false), ::fnmatch(pattern, name, 0) == 0)
                << pattern << " against " << name;
        }
    }
}

// Repeated "**" and "*" cost no more than the path's length times the pattern's: counted in
// comparisons, for cases that backtracking takes seconds or years on (8 "**/" over 40 levels
// tries C(48, 8) ways).
TEST(PathFilter, TakesTimeLinearInThePathTimesThePattern) {
    // Forty folders make 240 bytes, with nothing in them that tells one level from another, so
    // each "**" could stop at any of them.
    std::string deep;
    for (int level = 0; level < 40; ++level) deep += "level/";
    const struct {
        std::string pattern;
        std::string path;
        bool excluded;
    } cases[] = {
        {"**/**/**/**/**/**/**/**/nothing.html", deep + "page.html", false},
        {"**/**/**/**/**/**/**/**/page.html", deep + "page.html", true},
        {"/**/level/**/level/**/level/**/x", deep + "x", true},
        {"*a*a*a*a*a*a*a*a*a*a*b", std::string(200, 'a'), false},
        {"**/*l*e*v*e*l*x", deep + "levelevelevelevel", false},
    };
    for (const auto& c : cases) {
        // Counting comparisons instead of measuring time gives the same verdict on a slow or busy
        // machine. In the first row the path has 249 bytes and the pattern 36, so at most 2 * 250
        // * 37 = 18500 steps are allowed.
        std::size_t steps = 0;
        EXPECT_EQ(glyphveil::PathFilter({c.pattern}).Excludes(c.path, false, &steps), c.excluded)
            << c.pattern;
        // Each byte of the path against each byte of the pattern, once or twice.
        EXPECT_LE(steps, 2 * (c.path.size() + 1) * (c.pattern.size() + 1)) << c.pattern;
        // A counter left at zero would pass the upper bound without having measured anything.
        EXPECT_GT(steps, 0u);
    }
}

TEST(Exclude, CheckAndProtectLeaveOutWhatTheyMatch) {
    const ExcludeSite s;
    const Outcome check = RunGlyphveil(s.Args("check"));
    // Findings come in the order of the paths, blog/post.html before index.html, and the whole
    // output is compared, so an excluded page that was still reported would show up here. The
    // link's address is at column 17, after the 16 characters of <a href='mailto: and the other at
    // 4, after <p>.
    EXPECT_EQ(check.out, s.deepDraft.string() + ":1:17: p@x.ru\n" + s.kept.string() + ":1:4: a@x.ru\n");
    EXPECT_EQ(check.status, 1);

    // Paths are relative to each folder given: from blog/, "blog/..." matches nothing.
    const Outcome fromBlog =
        RunGlyphveil({"check", "--exclude", "blog/post.html", (s.site / "blog").string()});
    EXPECT_NE(fromBlog.out.find("/blog/post.html:"), std::string::npos) << fromBlog.out;
    // Patterns without a slash work from whichever folder is given. These three cover all three
    // pages below blog/, the draft one level deeper included, so nothing is left to report and the
    // status is 0.
    const Outcome postExcluded =
        RunGlyphveil({"check", "--exclude", "post.html", "--exclude", "draft-*",
                      "--exclude", "*.min.html", (s.site / "blog").string()});
    EXPECT_EQ(postExcluded.out, "");
    EXPECT_EQ(postExcluded.status, 0);

    // The bytes are read before protect runs, so that the comparison afterwards shows the excluded
    // pages were not written to.
    const std::string vendor = ReadAll(s.vendor), draft = ReadAll(s.draft), minified = ReadAll(s.minified);
    const Outcome protect = RunGlyphveil(s.Args("protect"));
    EXPECT_EQ(protect.status, 0) << protect.err;
    // Only the page with a link that is not excluded is named; index.html has an address but no
    // link, so protect has nothing to report for it.
    EXPECT_EQ(protect.out, s.deepDraft.string() + ": protected 1 link\n");
    EXPECT_EQ(ReadAll(s.vendor), vendor);
    EXPECT_EQ(ReadAll(s.draft), draft);
    EXPECT_EQ(ReadAll(s.minified), minified);
}

TEST(Exclude, AFileNamedIsMatchedByItsNameAsGiven) {
    const ExcludeSite s;
    const Outcome o = RunGlyphveil({"check", "--exclude", "vendor/**", "--exclude", "*.min.html",
                                    "vendor/lib/readme.html", "blog/app.min.html", "index.html",
                                    "./vendor/lib/readme.html"},
                                   "", s.site.path().string());
    EXPECT_EQ(o.out, "index.html:1:4: a@x.ru\n");
    EXPECT_EQ(o.status, 1);
}

TEST(Exclude, AnExcludedFolderIsNotEntered) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads folders whatever their mode; run as an ordinary user "
                        "(ctest as qbxtest) for this case";
    }
    const ExcludeSite s;
    const fs::path locked = s.site / "vendor";
    // With no permissions the folder can't be listed, which makes any attempt to enter it visible
    // as an error.
    fs::permissions(locked, fs::perms::none);
    const Outcome unexcluded = RunGlyphveil({"check", s.site.path().string()});
    const Outcome excluded = RunGlyphveil({"check", "--exclude", "vendor", s.site.path().string()});
    // Given back before the results are looked at, so that the temporary site can be removed
    // whatever the outcome.
    fs::permissions(locked, fs::perms::owner_all);
    // A folder that can't be listed gives 2 even though addresses were found elsewhere in the
    // site. With the folder excluded, the empty standard error shows that it was not even tried,
    // and the status is back to 1 for the addresses in the other pages.
    EXPECT_EQ(unexcluded.status, 2);
    EXPECT_NE(unexcluded.err.find("vendor: cannot list the folder"), std::string::npos);
    EXPECT_EQ(excluded.err, "");
    EXPECT_EQ(excluded.status, 1);
}

}  // namespace

namespace {

// What stands between <!--email_off--> and <!--/email_off--> is neither rewritten by protect
// nor reported by check; --allow and --allow-file accept an address wherever it stands.
TEST(CheckAccepts, MarkersAndAllowedAddresses) {
    const TempDir site;
    const std::string page =
        "<p>a@b.ru <!--email_off-->c@d.ru<a href=\"mailto:e@f.ru\">e@f.ru</a><!-- /EMAIL_OFF -->"
        " <a href=mailto:i@j.ru>x</a> <script>var k=\"g@h.ru\"</script><!--email_off-->l@m.ru";
    const fs::path file = site.Write("p.html", page);
    const Outcome all = RunGlyphveil({"check", file.string()});
    EXPECT_EQ(all.status, 1);
    // Builds the line check should print, from the first place the address occurs in the page.
    // Index plus 1 is the column only because the page has no newline and no character of more
    // than one byte.
    auto line = [&](const std::string& address) {  // the page is one line of ASCII
        return file.string() + ":1:" + std::to_string(page.find(address) + 1) + ": " + address + "\n";
    };
    EXPECT_EQ(all.out, line("a@b.ru") + line("i@j.ru") + line("g@h.ru"));

    const fs::path list = site.Write("allow.txt", "# addresses we publish\n\n  i@j.ru \r\nG@H.RU\n");
    const Outcome some = RunGlyphveil({"check", "--allow-file", list.string(), file.string()});
    EXPECT_EQ(some.status, 1);
    EXPECT_EQ(some.out, line("a@b.ru"));
    // --allow and --allow-file add up, and case does not matter for either. With all three
    // addresses accepted the status is 0.
    const Outcome none =
        RunGlyphveil({"check", "--allow", "A@B.ru", "--allow-file", list.string(), file.string()});
    EXPECT_EQ(none.status, 0) << none.out;
    EXPECT_EQ(none.out, "");

    // A list that can't be read is an error of its own, not an empty list; the findings would
    // otherwise look as if nothing had been allowed.
    EXPECT_EQ(RunGlyphveil({"check", "--allow-file", (site.path() / "missing").string(), file.string()}).status, 2);

    // protect leaves the marked parts byte for byte and protects the link outside them.
    const std::string result = Protected(page);
    const std::size_t off = page.find("<!-- /EMAIL_OFF -->");
    EXPECT_EQ(result.substr(0, off), page.substr(0, off));
    EXPECT_EQ(result.find("i@j.ru"), std::string::npos) << result;
    EXPECT_TRUE(result.ends_with("<!--email_off-->l@m.ru"));
}

// A page that check reads only as its bytes (protect refuses it) is named, and the status is 2.
TEST(CheckAccepts, APageThatCannotBeReadIsNamed) {
    const TempDir site;
    // Four ways for a page to be unreadable. The UTF-16 page gets a single byte after its 20, half
    // a code unit; the surrogate page has D800 followed by an ordinary "x" instead of its second
    // half. Explicit lengths keep the NUL bytes in. The other two have a lone E9 byte, at column 7
    // after <p>caf and at column 27 where the 20 characters of the meta tag come first.
    const struct {
        const char* name;
        std::string bytes;
        // A part of the message that tells this cause from the others; the file's name and the
        // common wording are tested apart from it.
        const char* said;
    } cases[] = {
        {"latin1.html", "<p>caf\xE9 a@b.ru</p>", "byte 0xE9 at line 1, column 7); it declares no encoding: give --encoding"},
        {"utf16.html", std::string("\xFF\xFE<\0p\0>\0a\0@\0b\0.\0r\0u\0", 20) + "\x01", "not valid UTF-16LE"},
        {"surrogate.html", std::string("\xFF\xFE<\0p\0>\0\x00\xD8x\0", 12), "not valid UTF-16LE"},
        {"declared.html", "<meta charset=utf-8><p>caf\xE9</p>", "byte 0xE9 at line 1, column 27)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = site.Write(c.name, c.bytes);
        const Outcome o = RunGlyphveil({"check", file.string()});
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_NE(o.err.find(file.string() + ": cannot be read as a browser reads it"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
        const Outcome p = RunGlyphveil({"protect", file.string()});
        EXPECT_NE(p.status, 0);
    }
    // What declares its encoding does not get told to declare one.
    const Outcome declared = RunGlyphveil({"check", (site.path() / "declared.html").string()});
    EXPECT_EQ(declared.err.find("declares no encoding"), std::string::npos) << declared.err;
}

}  // namespace
