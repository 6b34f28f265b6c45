// Tables of cases for check (where an address stands, and the refusals) and for protect --text.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "tests/cli/glyphveil/run_glyphveil.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using glyphveil_test::Outcome;
using glyphveil_test::RunGlyphveil;

// The decimal references of each character of `utf8`, as a browser reads them back.
std::string Refs(const std::string& utf8) {
    // Pass only valid UTF-8: the conversion's result is dereferenced at once, with no branch for a
    // failure.
    const std::u16string units = *qbx::text::Utf8ToUtf16(utf8);
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // Characters above U+FFFF take two UTF-16 units, and a browser expects one reference for
        // the whole character, not one for each half. The bound on i + 1 keeps the read of the
        // second unit inside the string.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) {
            // For U+1F600 the units are D83D DE00: 0x3D << 10 is 0xF400, plus 0x10000 plus 0x200
            // gives 0x1F600, written as "&#128512;". The ++i consumes the second half, so the loop
            // does not write it again.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        out += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
    }
    return out;
}

struct CheckCase {
    // Becomes the last part of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::string page;
    std::string found;  // the lines on standard output for "-"
};

class GlyphveilCheckFinds : public ::testing::TestWithParam<CheckCase> {};

TEST_P(GlyphveilCheckFinds, WhereverTheAddressStands) {
    const CheckCase& c = GetParam();
    const Outcome o = RunGlyphveil({"check", "-"}, c.page);
    EXPECT_EQ(o.out, c.found);
    // The expected status follows from the expected output, so a row cannot state the two
    // inconsistently.
    EXPECT_EQ(o.status, c.found.empty() ? 0 : 1);
    EXPECT_EQ(o.err, "");
}

// Lines and columns count from 1 and point at the address itself: in "Href" the 16 characters of
// <a href="mailto: put it at column 17. In "ColumnsCountCharacters" the six Cyrillic letters count
// once each, giving 11, where a count of bytes would give 17. "Script" expects only the whole
// literal to be found, not the address joined from pieces.
const CheckCase kCheckCases[] = {
    {"Text", "<p>Write: me@x.ru</p>", "-:1:11: me@x.ru\n"},
    {"Attribute", "<img alt='me@x.ru' src=a.png>", "-:1:11: me@x.ru\n"},
    {"Href", "<a href=\"mailto:me@x.ru\">x</a>", "-:1:17: me@x.ru\n"},
    {"HrefWithQuery", "<a href=\"mailto:me@x.ru?cc=you@y.org\">x</a>",
     "-:1:17: me@x.ru\n-:1:28: you@y.org\n"},
    {"Script", "<script>var to = 'me' + \"@\" + 'x.ru'; var at = \"me@x.ru\";</script>",
     "-:1:49: me@x.ru\n"},
    {"Comment", "<!-- old: me@x.ru -->", "-:1:11: me@x.ru\n"},
    {"Style", "<style>a::after { content: 'me@x.ru' }</style>", "-:1:29: me@x.ru\n"},
    {"ColumnsCountCharacters", "<p>\n  Пишите: me@x.ru</p>", "-:2:11: me@x.ru\n"},
    {"ProtectedLinkIsClean",
     "<a href=\"mailto:" + Refs("me@x.ru") + "\">" + Refs("me@x.ru") + "</a>", ""},
    {"ReferencesAreNoAddress", "<p>me&#64;x.ru</p>", ""},
    {"ObfuscationIsNoAddress", "<p>me [at] x [dot] ru</p>", ""},
    {"NoDomain", "<p>me@localhost and @x.ru</p>", ""},
    {"Nothing", "", ""},
};

// The lambda names each test after its row instead of its index, so a failure or a filter shows
// which case it is.
INSTANTIATE_TEST_SUITE_P(Cases, GlyphveilCheckFinds, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The statuses: 0 clean, 1 an address found, 2 bad usage or a part that could not be read;
// that part is named and the rest is still listed.
TEST(GlyphveilCheckStatus, EachOutcomeHasItsStatus) {
    const qbx::testing::TempDir site;
    const fs::path dirty = site.Write("dirty.html", "<p>me@x.ru</p>");
    const fs::path clean = site.Write("clean.html", "<p>nothing</p>");
    const fs::path empty = site.path() / "empty";
    fs::create_directory(empty);
    const std::string missing = (site.path() / "missing.html").string();
    const std::string fifo = (site.path() / "fifo.html").string();
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so the case
    // below also shows that check does not hang on one. It is an ASSERT because without the FIFO
    // that case would meet a missing file instead.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string d = dirty.string(), c = clean.string();
    // When a run has both an address and an unreadable part, status 2 wins over 1, yet the address
    // is still printed, as the row with d and missing shows.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;  // a piece of standard error; empty: nothing there
    } cases[] = {
        {{"check", c}, 0, "", ""},
        {{"check", empty.string()}, 0, "", ""},
        {{"check", d}, 1, d + ":1:4: me@x.ru\n", ""},
        {{"check", c, d}, 1, d + ":1:4: me@x.ru\n", ""},
        {{"check", d, missing}, 2, d + ":1:4: me@x.ru\n", missing + ": cannot open: No such file or directory"},
        {{"check", missing, c}, 2, "", missing + ": "},
        {{"check", fifo}, 2, "", fifo + ": not a regular file"},
        {{"check"}, 2, "", "no file or folder given"},
        {{"check", "-", "-"}, 2, "", "more than once"},
        {{"check", "--text", c}, 2, "", "unknown option --text"},
        {{"check", "--", "-"}, 0, "", ""},  // "-" after "--" is still standard input
    };
    for (const auto& k : cases) {
        // Labels failures with the last argument, so every row needs at least one.
        SCOPED_TRACE(k.args.back());
        const Outcome o = RunGlyphveil(k.args);
        EXPECT_EQ(o.status, k.status);
        EXPECT_EQ(o.out, k.out);
        // The empty case needs its own branch, since searching for an empty string succeeds in any
        // text and would let unexpected errors pass.
        if (k.err.empty()) {
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_NE(o.err.find(k.err), std::string::npos) << o.err;
            // The first newline must be the last character. With no output both sides would be
            // npos and compare equal; the check above is what demands a message.
            EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;  // one line
        }
    }
}

struct TextCase {
    const char* name;
    std::string page;
    std::string withText;     // protect --text
    std::string withoutText;  // protect
};

class GlyphveilProtectText : public ::testing::TestWithParam<TextCase> {};

TEST_P(GlyphveilProtectText, ProtectsAddressesInTextOnlyWithTheOption) {
    const TextCase& c = GetParam();
    // No file is named, so protect works as a filter: the page goes in on standard input and the
    // result comes back on standard output.
    const Outcome with = RunGlyphveil({"protect", "--text"}, c.page);
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(with.out, c.withText);
    const Outcome without = RunGlyphveil({"protect"}, c.page);
    EXPECT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(without.out, c.withoutText);
    // A second run finds nothing left to do.
    EXPECT_EQ(RunGlyphveil({"protect", "--text"}, with.out).out, with.out);
}

// Must stay above kTextCases: both are initialized at run time in the order they stand here, and
// the table copies this string into its rows.
const std::string kMe = Refs("me@x.ru");

// A mailto link is rewritten in both columns, its text included, while "mailto:" itself stays
// readable. In "Paragraph" the full stop after the address is not part of it and stays as it is.
const TextCase kTextCases[] = {
    {"Paragraph", "<p>Write: me@x.ru.</p>", "<p>Write: " + kMe + ".</p>", "<p>Write: me@x.ru.</p>"},
    {"Title", "<title>me@x.ru</title>", "<title>" + kMe + "</title>", "<title>me@x.ru</title>"},
    {"TextOfALinkElsewhere", "<a href=\"/contact\">me@x.ru</a>",
     "<a href=\"/contact\">" + kMe + "</a>", "<a href=\"/contact\">me@x.ru</a>"},
    {"MailtoLinkIsALinkEitherWay", "<a href=\"mailto:me@x.ru\">me@x.ru</a>",
     "<a href=\"mailto:" + kMe + "\">" + kMe + "</a>", "<a href=\"mailto:" + kMe + "\">" + kMe + "</a>"},
    {"Cyrillic", "<p>ivan@пример.рф</p>", "<p>" + Refs("ivan@пример.рф") + "</p>",
     "<p>ivan@пример.рф</p>"},
    {"TwoInALine", "<p>a@x.ru, b@y.org</p>", "<p>" + Refs("a@x.ru") + ", " + Refs("b@y.org") + "</p>",
     "<p>a@x.ru, b@y.org</p>"},
    // Where references are not read, nothing can be written as them.
    {"AttributeStays", "<p title=\"me@x.ru\">x</p>", "<p title=\"me@x.ru\">x</p>",
     "<p title=\"me@x.ru\">x</p>"},
    {"ScriptStays", "<script>s = 'me@x.ru';</script>", "<script>s = 'me@x.ru';</script>",
     "<script>s = 'me@x.ru';</script>"},
    {"StyleStays", "<style>/* me@x.ru */</style>", "<style>/* me@x.ru */</style>",
     "<style>/* me@x.ru */</style>"},
    {"CommentStays", "<!-- me@x.ru -->", "<!-- me@x.ru -->", "<!-- me@x.ru -->"},
    {"NoAddress", "<p>me at x.ru</p>", "<p>me at x.ru</p>", "<p>me at x.ru</p>"},
};

INSTANTIATE_TEST_SUITE_P(Cases, GlyphveilProtectText, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GlyphveilProtectTextFiles, CountsLinksAndAddressesApart) {
    const qbx::testing::TempDir site;
    const fs::path page =
        site.Write("page.html", "<p>a@x.ru <a href=mailto:b@y.org>b@y.org</a> c@z.net</p>");
    const fs::path one = site.Write("one.html", "<p>a@x.ru</p>");
    const Outcome o = RunGlyphveil({"protect", "--text", site.path().string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, one.string() + ": protected 1 address\n" + page.string() +
                         ": protected 1 link and 2 addresses\n");
    // Reads the files back from disk: status 0 means that no plain address is left in either of
    // them.
    EXPECT_EQ(RunGlyphveil({"check", site.path().string()}).status, 0);
}

TEST(GlyphveilProtectTextFiles, RefusesWhatItCannotRead) {
    // The byte FF never occurs in UTF-8. The second page needs its length of 15 (10 characters,
    // the NUL, then 4 more), since without it the string would end at the NUL.
    for (const std::string& page : {std::string("<p>me@x.ru \xFF</p>"), std::string("<p>me@x.ru\0</p>", 15)}) {
        const Outcome o = RunGlyphveil({"protect", "--text"}, page);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, page);  // handed back as it came
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    }
    // --text is a plain switch, so giving it a value counts as bad usage.
    EXPECT_EQ(RunGlyphveil({"protect", "--text=yes"}).status, 2);
}

}  // namespace
