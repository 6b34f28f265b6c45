// The judge of protect is the browser: headless Chromium (scripting on) builds the same DOM from
// a page before and after protecting it. Label "browser"; skipped where Chromium is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "site/html_protect.h"
#include "tests/html/text_kind_name.h"
#include "tests/html/tree_shape_cases.h"
#include "tests/support/iconv_text.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/requirement.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kChromium = "/usr/bin/chromium";

std::string Dom(const qbx::testing::TempDir& folder, const fs::path& page) {
    const std::string command = "timeout 120 " + std::string(kChromium) +
                                " --headless --no-sandbox --disable-gpu --disable-dev-shm-usage"
                                " --user-data-dir=" + qbx::testing::ShellQuoted((folder / "profile").string()) +
                                " --dump-dom " + qbx::testing::ShellQuoted("file://" + page.string()) +
                                " 2>/dev/null";
    return qbx::testing::RunShell(command).out;
}

struct Page {
    std::string name;
    std::string html;
};

std::vector<Page> Pages() {
    std::vector<Page> pages = {
        {"area", R"(<img usemap="#m" src="x.png"><map name="m"><area href="mailto:a@example.org" alt="Mail"></map>)"},
        {"scheme_case_and_spaces", "<A HREF=\"  MAILTO:UP@EXAMPLE.ORG  \">UP@EXAMPLE.ORG</A>\n"
                                   "<a href=\"\tmailto:tab@example.org\n\">Tab</a>"},
        {"references_in_the_href", R"(<a href="&#109;ailto&#58;r&#64;example.org?subject=a%20b&amp;body=c">r</a>)"},
        {"svg_links", R"(<svg width="9" height="9"><a href="mailto:s@example.org"><text>s@example.org</text></a>)"
                      R"(<a xlink:href="mailto:x@example.org"><text y="5">x</text></a></svg>)"},
        {"line_breaks", "<a href=\"mailto:l@example.org\">one\r\ntwo\rthree</a><a href=mailto:p@example.org><pre>\r\npre</pre>"
                        "<textarea>\ntext</textarea></a>"},
        {"paragraph_and_cells",
         "<p><a href=mailto:c@example.org>open</p>copy</a><table><tr><td><a href=mailto:d@example.org>cell</td>"
         "<td>next</td></tr></table>"},
        {"deep", std::string(2000, ' ') + "<a href=mailto:deep@example.org>" + [] {
             std::string s;
             for (int i = 0; i < 600; ++i) s += "<span><div>";
             return s + "deep text";
         }()},
    };
    for (const auto& entry : fs::directory_iterator(fs::path(QBX_FIXTURES) / "html")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        pages.push_back({entry.path().stem().string(), bytes.str()});
    }
    return pages;
}

TEST(ChromiumDom, ProtectKeepsTheDom) {
    QBX_REQUIRE_INSTALLED(access(kChromium, X_OK) == 0, "chromium");
    const qbx::testing::TempDir folder("qbx_dom");
    for (const Page& page : Pages()) {
        SCOPED_TRACE(page.name);
        const glyphveil::ProtectedHtml result = glyphveil::ProtectHtml(page.html, false);
        EXPECT_TRUE(result.Changed());
        const std::string before = Dom(folder, folder.Write(page.name + ".before.html", page.html));
        const std::string after = Dom(folder, folder.Write(page.name + ".after.html", result.html));
        ASSERT_NE(before.find("<html"), std::string::npos) << before;
        EXPECT_EQ(after, before);
    }
}

std::string Unescaped(std::string_view html);

std::string ReadFixture(const fs::path& relative) {
    std::ifstream in(fs::path(QBX_FIXTURES) / relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What the fixture page `judge` (of tests/fixtures/html_judge) lists in its <pre> about `page`,
// which it reads in a frame.
// With `scripting` off, the frame is sandboxed without scripts (and so reads <noscript> as
// markup).
std::string JudgeListing(const std::string& judge, const std::string& page, bool scripting = true) {
    const qbx::testing::TempDir folder("qbx_judge");
    folder.Write("page.html", page);
    std::string around = ReadFixture(fs::path("html_judge") / judge);
    if (!scripting) {
        const std::size_t frame = around.find("<iframe id=page ");
        if (frame == std::string::npos) ADD_FAILURE() << judge << " has no frame";
        else around.insert(frame + 16, "sandbox=\"allow-same-origin\" ");
    }
    const fs::path judgePage = folder.Write("judge.html", around);
    const std::string dom = qbx::testing::RunShell(
        "timeout 120 " + std::string(kChromium) +
        " --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --allow-file-access-from-files"
        " --virtual-time-budget=5000 --user-data-dir=" + qbx::testing::ShellQuoted((folder / "profile").string()) +
        " --dump-dom " + qbx::testing::ShellQuoted("file://" + judgePage.string()) + " 2>/dev/null").out;
    const std::size_t open = dom.find("<pre id=\"out\">");
    const std::size_t close = dom.find("</pre>", open);
    if (open == std::string::npos || close == std::string::npos) {
        ADD_FAILURE() << "no listing in " << dom;
        return {};
    }
    return Unescaped(std::string_view(dom).substr(open + 14, close - open - 14));
}

// The DOM of `page` as Chromium builds it with scripting off.
std::string DomWithoutScripts(const std::string& page) { return JudgeListing("without_scripts.html", page); }

// The text of each <noscript> taken out of a DOM Chromium dumped with scripting on: raw text
// that is never shown.
std::string WithoutNoscriptText(std::string dom) {
    for (std::size_t at = dom.find("<noscript>"); at != std::string::npos; at = dom.find("<noscript>", at + 1)) {
        const std::size_t end = dom.find("</noscript>", at);
        if (end == std::string::npos) break;
        dom.erase(at + 10, end - at - 10);
    }
    return dom;
}

// A mailto link in <noscript> is a link to a browser without scripts: its DOM stays the same.
// With scripting on, the <noscript> holds raw text, and only that text changes.
TEST(ChromiumDom, ProtectKeepsTheDomOfNoscriptLinks) {
    QBX_REQUIRE_INSTALLED(access(kChromium, X_OK) == 0, "chromium");
    const qbx::testing::TempDir folder("qbx_dom_noscript");
    const std::string pages[] = {
        R"(<noscript><a href="mailto:n@example.org">n@example.org</a></noscript><p>after</p>)",
        "<!DOCTYPE html><html><head><noscript><style>p{}</style></noscript></head><body>"
        "<noscript><p>Write to <a href=mailto:n@example.org><b>n@example.org</b></a></p></noscript>"
        "<a href=mailto:o@example.org>o@example.org</a></body></html>",
    };
    for (std::size_t i = 0; i < std::size(pages); ++i) {
        SCOPED_TRACE(pages[i]);
        const glyphveil::ProtectedHtml result = glyphveil::ProtectHtml(pages[i], false);
        ASSERT_TRUE(result.Changed());
        EXPECT_EQ(result.html.find("n@example.org"), std::string::npos) << result.html;
        const fs::path before = folder.Write("before" + std::to_string(i) + ".html", pages[i]);
        const fs::path after = folder.Write("after" + std::to_string(i) + ".html", result.html);
        const std::string unscripted = DomWithoutScripts(pages[i]);
        ASSERT_NE(unscripted.find("<a href=\"mailto:n@example.org\">"), std::string::npos) << unscripted;
        EXPECT_EQ(DomWithoutScripts(result.html), unscripted);
        const std::string scripted = Dom(folder, before);
        ASSERT_NE(scripted.find("<html"), std::string::npos) << scripted;
        EXPECT_NE(Dom(folder, after), scripted);  // the <noscript> text changed...
        EXPECT_EQ(WithoutNoscriptText(Dom(folder, after)), WithoutNoscriptText(scripted));  // ...and only it
    }
}

// Pages in other encodings: each is written here in UTF-8 and converted; protect reads it in the
// encoding a browser finds and writes the references into its own bytes.
struct EncodedPage {
    std::string name;
    const char* encoding;  // iconv's name
    std::string text;      // UTF-8 (a byte order mark as U+FEFF)
    std::string shown = "Ёлка";  // a text of it beyond ASCII that Chromium shows
};

// Cyrillic in text, attributes, a comment and the links' texts; line breaks of both kinds.
const std::string kCyrillicBody =
    "<body title=\"Ёлка\"><!-- Иван, Ёлкин -->\r\n<p>Пишите: <a href=\"mailto:ivan@example.ru?subject=Привет\" "
    "title=\"Почта Ёж\">Иван Ёлкин</a>,\n<a href=MAILTO:Олег@пример.рф>Олег</a>"
    "<map name=m><area href=\" mailto:area@example.ru \" alt=\"Ёж\"></map></p>\r\n";

std::vector<EncodedPage> EncodedPages() {
    return {
        {"windows_1251", "CP1251",
         "<!DOCTYPE html><html><head><meta charset=\"windows-1251\"><title>«Ёлка» №5</title></head>" +
             kCyrillicBody},
        {"koi8_r", "KOI8-R",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">"
         "<title>Ёлка</title></head>" + kCyrillicBody},
        {"iso_8859_1", "CP1252",
         "<!DOCTYPE html><meta charset=ISO-8859-1><title>Café</title>\n<p>Grüße – €5: "
         "<a href=\"mailto:jürgen@exämple.org?subject=Grüße\">Jürgen – Café €</a>"
         "<a href=mailto:&#106;o@example.org>Jo&eacute;</a></p>",
         "Grüße – €5"},
        // A <meta> past the first 1024 bytes, in the head: the tree builder changes the encoding.
        {"late_meta_windows_1251", "CP1251",
         "<html><head><title>t</title><!-- " + std::string(1100, 'x') + " --><meta charset=windows-1251></head>" +
             kCyrillicBody},
        {"utf_16le", "UTF-16LE", "\uFEFF<!DOCTYPE html><title>Ёлка \U0001F600</title>" + kCyrillicBody},
        {"utf_16be", "UTF-16BE", "\uFEFF<!DOCTYPE html><title>Ёлка</title>" + kCyrillicBody},
    };
}

TEST(ChromiumDom, ProtectKeepsTheDomOfPagesInOtherEncodings) {
    QBX_REQUIRE_INSTALLED(access(kChromium, X_OK) == 0, "chromium");
    const qbx::testing::TempDir folder("qbx_dom");
    for (const EncodedPage& page : EncodedPages()) {
        SCOPED_TRACE(page.name);
        const std::string bytes = qbx::testing::Iconv(page.text, page.encoding, "UTF-8");
        const glyphveil::ProtectedHtml result = glyphveil::ProtectPage(bytes, "UTF-8", false);
        ASSERT_TRUE(result.Changed());
        const std::string before = Dom(folder, folder.Write(page.name + ".before.html", bytes));
        const std::string after = Dom(folder, folder.Write(page.name + ".after.html", result.html));
        ASSERT_NE(before.find("<html"), std::string::npos) << before;
        // Chromium read the page in the encoding it was written in.
        EXPECT_NE(before.find(page.shown), std::string::npos) << before;
        EXPECT_EQ(after, before);

        // No address of a mailto link is readable in the bytes read in their encoding.
        const std::string text = qbx::testing::Iconv(result.html, "UTF-8", page.encoding);
        for (const char* address : {"ivan@example.ru", "Олег@пример.рф", "area@example.ru",
                                    "jürgen@exämple.org", "o@example.org"}) {
            EXPECT_EQ(text.find(address), std::string::npos) << address << "\n" << text;
        }
        EXPECT_EQ(text.find('@'), std::string::npos) << text;
    }
}

// Real pages: the installed documentation that holds mailto links (the first eight under 1 MB
// by path, so the run is the same each time), protected as protect does it. Pages with scripts
// are left out: what their scripts do to the DOM may differ from one load to the next.
TEST(ChromiumDom, ProtectKeepsTheDomOfInstalledDocumentation) {
    QBX_REQUIRE_INSTALLED(access(kChromium, X_OK) == 0, "chromium");
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it("/usr/share/doc", fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        if (path.extension() != ".html" || !it->is_regular_file(ec) || it->file_size(ec) > (1u << 20)) continue;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string& page = bytes.str();
        if (page.find("mailto:") != std::string::npos && page.find("<script") == std::string::npos &&
            page.find("<SCRIPT") == std::string::npos)
            files.push_back(path);
    }
    QBX_REQUIRE_INSTALLED(!files.empty(), "HTML documentation with a mailto link (base-passwd's)");
    std::sort(files.begin(), files.end());
    if (files.size() > 8) files.resize(8);
    const qbx::testing::TempDir folder("qbx_dom_docs");
    int protectedPages = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].string());
        std::ifstream in(files[i], std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        glyphveil::ProtectedHtml result;
        try {
            result = glyphveil::ProtectPage(bytes.str(), "UTF-8", false);
        } catch (const glyphveil::HtmlRefusal&) {
            continue;  // left as it is: nothing to compare
        }
        if (!result.Changed()) continue;
        ++protectedPages;
        // Beside each other in one folder, as the original's relative links expect nothing here.
        const std::string name = "doc" + std::to_string(i);
        const std::string before = Dom(folder, folder.Write(name + ".before.html", bytes.str()));
        const std::string after = Dom(folder, folder.Write(name + ".after.html", result.html));
        ASSERT_NE(before.find("<html"), std::string::npos) << before;
        EXPECT_EQ(after, before);
    }
    EXPECT_GT(protectedPages, 0) << "none of the pages had a link to protect";
}

// The tree simulator's cases that gumbo cannot judge: Chromium builds each page, and a page
// around it lists the texts of its DOM with their kinds and links; qbx_html reads the same texts
// the same way. (Its texts hold no references, so the page's bytes are the DOM's characters.)
std::vector<std::string> OurTexts(const qbx::html::ShapeCase& c) {
    struct Texts final : qbx::html::PageVisitor {
        explicit Texts(std::string_view p) : page(p) {}
        void Link(const qbx::html::Tag& tag) override { Remember(tag, tag.Find("href")); }
        void SvgLink(const qbx::html::Tag& tag) override {
            const qbx::html::Attribute* href = tag.Find("href");
            Remember(tag, href ? href : tag.Find("xlink:href"));
        }
        void Remember(const qbx::html::Tag& tag, const qbx::html::Attribute* href) {
            hrefs[tag.whole.begin] = href ? std::string(tag.Source(href->value)) : std::string();
        }
        void Text(const qbx::html::TextPiece& piece) override {
            const std::string text(page.substr(piece.range.begin, piece.range.size()));
            if (text.find_first_not_of(" \t\n\f\r") == std::string::npos) return;
            // A CDATA section's text is a text like any other to the DOM of an HTML page.
            const qbx::html::TextKind kind =
                piece.kind == qbx::html::TextKind::kCdata ? qbx::html::TextKind::kData : piece.kind;
            std::string line = std::string(qbx::html::KindName(kind)) + ":" + text;
            if (piece.link != qbx::html::kNoLink) line += "@" + hrefs[piece.link];
            lines.push_back(line);
        }
        std::string_view page;
        std::map<std::size_t, std::string> hrefs;
        std::vector<std::string> lines;
    } texts(c.page);
    qbx::html::ReadPage(c.page, texts, c.scripting);
    return texts.lines;
}

std::string Unescaped(std::string_view html) {
    std::string out;
    for (std::size_t i = 0; i < html.size(); ++i) {
        bool replaced = false;
        for (const auto& [reference, character] :
             {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&nbsp;", "\u00A0"}}) {
            if (html.substr(i).starts_with(reference)) {
                out += character;
                i += std::string_view(reference).size() - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced) out.push_back(html[i]);
    }
    return out;
}

// The installed browser's major version ("Chromium 156.0..." gives 156; 0 when unknown).
int ChromiumMajorVersion() {
    const std::string said = qbx::testing::RunShell(std::string(kChromium) + " --version 2>/dev/null").out;
    const std::size_t digit = said.find_first_of("0123456789");
    return digit == std::string::npos ? 0 : std::atoi(said.c_str() + digit);
}

// Cases whose reading a browser settled only in a later release: Chromium 150 reads a CDATA
// section at an integration point as a comment, 156 as text that puts the link back (as the
// tree builder's rules for character tokens say).
int FirstChromiumReadingItSo(std::string_view name) {
    return name.starts_with("CdataAt") ? 156 : 0;
}

TEST(ChromiumDom, ReadsTheTreeCasesGumboCannotJudgeAsQbxHtml) {
    QBX_REQUIRE_INSTALLED(access(kChromium, X_OK) == 0, "chromium");
    const int version = ChromiumMajorVersion();
    int judged = 0;
    for (const qbx::html::ShapeCase& c : qbx::html::ShapeCases()) {
        if (c.judge != qbx::html::Judge::kChromium) continue;
        if (version < FirstChromiumReadingItSo(c.name)) {
            std::cout << c.name << ": not judged, Chromium " << version << " predates its reading\n";
            continue;
        }
        SCOPED_TRACE(c.name);
        const std::string listed =
            JudgeListing("texts_and_links.html", c.page, c.scripting == qbx::html::Scripting::kOn);
        std::vector<std::string> chromium;
        for (std::size_t at = 0; at < listed.size();) {
            const std::size_t end = std::min(listed.find('\n', at), listed.size());
            chromium.push_back(listed.substr(at, end - at));
            at = end + 1;
        }
        std::vector<std::string> ours = OurTexts(c);
        // The DOM's order puts a text in front of the table it stood in; the set is compared.
        std::sort(chromium.begin(), chromium.end());
        std::sort(ours.begin(), ours.end());
        EXPECT_EQ(ours, chromium) << c.page;
        ++judged;
    }
    EXPECT_GT(judged, 0);
}

}  // namespace
