// Pages in other encodings than UTF-8: protect finds each page's encoding as a browser does,
// rewrites its text and writes the references in the page's own encoding; check reads pages the
// same way. Pages are written here in UTF-8 and converted with glibc's iconv.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "site/html_protect.h"
#include "tests/cli/glyphveil/run_glyphveil.h"
#include "tests/support/iconv_text.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using glyphveil_test::Outcome;
using glyphveil_test::RunGlyphveil;

using qbx::testing::Iconv;

std::string FromUtf8(const std::string& utf8, const char* encoding) {
    return Iconv(utf8, encoding, "UTF-8");
}

// What protect makes of a page's text, as it does for a UTF-8 page that declares nothing.
std::string ProtectedText(const std::string& utf8, bool plainAddresses = false) {
    return glyphveil::ProtectHtml(utf8, plainAddresses).html;
}

struct EncodedCase {
    const char* name;
    const char* encoding;  // iconv's name of the page's encoding
    std::string text;      // the page in UTF-8 (a byte order mark as U+FEFF)
    std::vector<std::string> options;
};

const std::string kLink = "<p>Пишите: <a href=\"mailto:ivan@example.ru\">Иван Ёлкин</a>.</p>\r\n";

const EncodedCase kEncodedCases[] = {
    {"Windows1251ByMetaCharset", "CP1251",
     "<!DOCTYPE html>\n<meta charset=\"windows-1251\">\n<title>«Ёлка» №5</title>\n" + kLink, {}},
    {"Koi8RByMetaCharset", "KOI8-R",
     "<html><head><meta charset=koi8-r><title>Ёлка</title></head>\n<body>" + kLink, {}},
    {"Latin1ByHttpEquivIsWindows1252", "CP1252",
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">\n"
     "<p>Café – €5 <a href=\"mailto:café@exämple.org?subject=Grüße\">Café – €</a></p>\n",
     {}},
    {"Utf16LeWithByteOrderMark", "UTF-16LE",
     "\uFEFF<!DOCTYPE html>\n<meta charset=utf-8>\n" + kLink + "<p>emoji \U0001F600</p>\n", {}},
    {"Utf16BeWithByteOrderMark", "UTF-16BE", "\uFEFF<!DOCTYPE html>\n" + kLink, {}},
    {"Utf8ByteOrderMarkWinsOverMeta", "UTF-8", "\uFEFF<meta charset=windows-1251>" + kLink, {}},
    {"EncodingOptionForAPageThatDeclaresNone", "CP1251", "<!DOCTYPE html>\n" + kLink,
     {"--encoding", "cp1251"}},
    {"MetaWinsOverEncodingOption", "KOI8-R", "<meta charset=koi8-r>" + kLink,
     {"--encoding=windows-1251"}},
    // The <meta> ends up past the first 1024 bytes, where --encoding names the same encoding.
    {"MetaPushedOutWithTheSameEncodingOption", "CP1251",
     kLink + std::string(900, ' ') + "<meta charset=windows-1251>", {"--encoding", "cp1251"}},
    {"PlainAddressesInWindows1251", "CP1251",
     "<meta charset=windows-1251><p>Почта: ivan@example.ru, «№1» — олег@пример.рф</p>" + kLink,
     {"--text"}},
};

class GlyphveilEncodedPage : public ::testing::TestWithParam<EncodedCase> {};

// The page comes out as its UTF-8 text protects, in its own encoding: the references in place of
// the address and the link's text, every other byte as it was.
TEST_P(GlyphveilEncodedPage, IsProtectedInItsOwnEncoding) {
    const EncodedCase& c = GetParam();
    const bool plainAddresses =
        std::find(c.options.begin(), c.options.end(), "--text") != c.options.end();
    const std::string page = FromUtf8(c.text, c.encoding);
    std::string text = c.text;
    if (text.starts_with("\uFEFF")) text.erase(0, 3);
    const std::string expectedText = ProtectedText(text, plainAddresses);
    ASSERT_NE(expectedText, text);
    std::string expected = FromUtf8(expectedText, c.encoding);
    if (c.text.starts_with("\uFEFF")) expected = FromUtf8("\uFEFF", c.encoding) + expected;
    ASSERT_NE(page, expected);
    // No address is left readable in the page read in its encoding (the pages hold "@" only in
    // addresses).
    ASSERT_NE(c.text.find('@'), std::string::npos);
    const std::string after = Iconv(expected, "UTF-8", c.encoding);
    EXPECT_EQ(after.find('@'), std::string::npos) << after;

    std::vector<std::string> filter = {"protect"};
    filter.insert(filter.end(), c.options.begin(), c.options.end());
    const Outcome piped = RunGlyphveil(filter, page);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_TRUE(piped.out == expected) << piped.out;

    const qbx::testing::TempDir site;
    const fs::path file = site.Write("page.html", page);
    std::vector<std::string> inPlace = filter;
    inPlace.push_back(file.string());
    const Outcome first = RunGlyphveil(inPlace);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(first.out.starts_with(file.string() + ": protected ")) << first.out;
    EXPECT_TRUE(qbx::testing::ReadAll(file) == expected);
    const auto written = fs::last_write_time(file);
    const Outcome second = RunGlyphveil(inPlace);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(fs::last_write_time(file), written);

    // And check finds nothing readable in it (the options that check knows too).
    std::vector<std::string> check = {"check"};
    for (std::size_t i = 0; i < c.options.size(); ++i) {
        if (c.options[i] == "--text") continue;
        check.push_back(c.options[i]);
    }
    check.push_back(file.string());
    const Outcome checked = RunGlyphveil(check);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, GlyphveilEncodedPage, ::testing::ValuesIn(kEncodedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One page by hand, to the byte: windows-1251 "Иван" is C8 E2 E0 ED.
TEST(GlyphveilEncodedPages, Windows1251ToTheByte) {
    const std::string page = "<meta charset=cp1251><a href=mailto:a@b.ru>\xC8\xE2\xE0\xED</a>\xA8";
    const Outcome o = RunGlyphveil({"protect"}, page);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "<meta charset=cp1251><a href=mailto:&#97;&#64;&#98;&#46;&#114;&#117;>"
                     "&#1048;&#1074;&#1072;&#1085;</a>\xA8");
}

struct RefusedCase {
    const char* name;
    std::string page;  // bytes
    std::vector<std::string> options;
    std::string reason;  // named on standard error
};

const RefusedCase kRefusedCases[] = {
    // A Windows-1251 page that declares nothing reads as UTF-8, which it is not.
    {"Windows1251WithoutDeclaration",
     "<a href=mailto:a@b.ru>\xC8\xE2\xE0\xED</a>", {},
     "not valid UTF-8 (byte 0xC8 at line 1, column 23); it declares no encoding: give --encoding NAME"
     " (windows-1252, say) or put a <meta charset> in its first 1024 bytes"},
    // 0xD2 is no character in ISO-8859-7 nor in windows-1253 (a browser shows U+FFFD).
    {"ByteThatIsNoCharacterOfTheDeclaredEncoding",
     "<meta charset=iso-8859-7><a href=mailto:a@b.ru>\xC8\xD2</a>", {},
     "byte 0xD2 at 48 is not ISO-8859-7"},
    {"ByteThatIsNoCharacterOfTheEncodingOption", "<a href=mailto:a@b.ru>\xC8\xD2</a>",
     {"--encoding", "cp1253"}, "byte 0xD2 at 23 is not windows-1253"},
    {"ShiftJisIsNotRead",
     "<meta charset=\"Shift_JIS\"><a href=mailto:a@b.ru>\x93\xFA\x96\x7B</a>", {},
     "pages in Shift_JIS are not supported"},
    {"GbkIsNotRead", "<meta http-equiv=content-type content='text/html;charset=gb2312'>"
                     "<a href=mailto:a@b.ru>\xD6\xD0</a>", {}, "pages in GBK are not supported"},
    // The references would push the <meta> past the first 1024 bytes, and a browser would read
    // the protected page as UTF-8.
    {"MetaThatProtectingWouldPushOutOfThePrescan",
     "<p><a href=mailto:a@b.ru>\xC8\xE2\xE0\xED</a>" + std::string(950, ' ') +
         "<meta charset=windows-1251>",
     {}, "protecting it would move its <meta> naming windows-1251 out of the first 1024 bytes, "
         "where browsers look for it (move the <meta> up, or give --encoding windows-1251)"},
    // U+D800 at byte 46, with no second half.
    {"Utf16WithAnUnpairedSurrogate",
     "\xFF\xFE" + FromUtf8("<a href=mailto:a@b.ru>", "UTF-16LE") + std::string("\x00\xD8x\0", 4),
     {}, "not valid UTF-16LE at byte 46"},
};

class GlyphveilRefusedPage : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(GlyphveilRefusedPage, IsNamedAndLeftAsItIs) {
    const RefusedCase& c = GetParam();
    const qbx::testing::TempDir site;
    const fs::path file = site.Write("page.html", c.page);
    const fs::path good = site.Write("zz.html", "<a href=mailto:a@b.ru>a</a>");
    std::vector<std::string> args = {"protect"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(site.path().string());
    const Outcome o = RunGlyphveil(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "glyphveil: protect: " + file.string() + ": " + c.reason + "; left as it is\n");
    EXPECT_TRUE(qbx::testing::ReadAll(file) == c.page);
    EXPECT_NE(qbx::testing::ReadAll(good), "<a href=mailto:a@b.ru>a</a>");

    // As a filter: the input handed back unchanged (an editor puts the output in place of its
    // text), the reason on standard error.
    args.pop_back();
    const Outcome piped = RunGlyphveil(args, c.page);
    EXPECT_EQ(piped.status, 2);
    EXPECT_TRUE(piped.out == c.page);
    EXPECT_EQ(piped.err, "glyphveil: protect: standard input: " + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, GlyphveilRefusedPage, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GlyphveilEncodingOption, IsAnEncodingThatPagesAreReadIn) {
    for (const char* command : {"protect", "check"}) {
        SCOPED_TRACE(command);
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"--encoding", "klingon"},
              std::vector<std::string>{"--encoding="},
              std::vector<std::string>{"--encoding", "shift_jis"},
              std::vector<std::string>{"--encoding", "replacement"},
              std::vector<std::string>{"--encoding", "cp1251", "--encoding", "koi8-r"},
              std::vector<std::string>{"--encoding"}}) {
            std::vector<std::string> args = {command};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back("-");
            const Outcome o = RunGlyphveil(args, "<a href=mailto:a@b.ru>a</a>");
            EXPECT_EQ(o.status, 2) << options[0];
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        }
        const Outcome unknown = RunGlyphveil({command, "--encoding", "klingon", "-"}, "");
        EXPECT_NE(unknown.err.find("unknown encoding \"klingon\""), std::string::npos) << unknown.err;
        const Outcome unread = RunGlyphveil({command, "--encoding", "sjis", "-"}, "");
        EXPECT_NE(unread.err.find("Shift_JIS"), std::string::npos) << unread.err;
    }
}

struct CheckCase {
    const char* name;
    std::string page;  // bytes
    std::vector<std::string> options;
    std::string found;  // standard output for "-"
    std::string unreadable = {};  // standard error, for a page read only as its bytes
};

// Columns count the characters of the decoded text: in windows-1251 "Ё", "«" and "№" are the
// bytes A8, AB and B9, which a count of UTF-8 characters in the raw bytes would skip.
const CheckCase kCheckCases[] = {
    {"Windows1251ByMeta",
     FromUtf8("<meta charset=windows-1251>\n<title>«Ёлка» №5</title>\n"
              "<p>«Ёлка» №5: ivan@example.ru, иван@пример.рф</p>\n",
              "CP1251"),
     {},
     "-:3:15: ivan@example.ru\n-:3:32: иван@пример.рф\n"},
    {"Koi8RByEncodingOption", FromUtf8("<p>Ёлка\n<p>Ёжик Ёлкин: ёж@пример.рф</p>", "KOI8-R"),
     {"--encoding", "koi8-r"}, "-:2:16: ёж@пример.рф\n"},
    {"Utf16Le", FromUtf8("\uFEFF<p>«Ёлка»\n<a href='mailto:ivan@example.ru'>ivan@example.ru</a>", "UTF-16LE"),
     {}, "-:2:17: ivan@example.ru\n-:2:34: ivan@example.ru\n"},
    // The byte order mark is no character of the first line.
    {"Utf8ByteOrderMark", "\xEF\xBB\xBF<p>me@x.ru", {}, "-:1:4: me@x.ru\n"},
    // A page in an encoding that is not read is read as its bytes, as a harvester reads them, and
    // named (protect refuses it).
    {"ShiftJisAsItsBytes", "<meta charset=shift_jis><p>\x93\xFA me@x.ru", {}, "-:1:30: me@x.ru\n",
     "glyphveil: check: standard input: cannot be read as a browser reads it, so protect leaves it as it is"
     " (its bytes were checked as they are): pages in Shift_JIS are not supported\n"},
};

class GlyphveilCheckEncodedPage : public ::testing::TestWithParam<CheckCase> {};

TEST_P(GlyphveilCheckEncodedPage, CountsTheCharactersOfTheDecodedText) {
    const CheckCase& c = GetParam();
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("-");
    const Outcome o = RunGlyphveil(args, c.page);
    EXPECT_EQ(o.out, c.found);
    EXPECT_EQ(o.status, c.unreadable.empty() ? 1 : 2);
    EXPECT_EQ(o.err, c.unreadable);
}

INSTANTIATE_TEST_SUITE_P(Cases, GlyphveilCheckEncodedPage, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
