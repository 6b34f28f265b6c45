// The links glyphveil writes, read back the way a visitor's browser reads them: headless
// Chromium opens one page holding them all, and a script of the page writes each anchor's href
// and text (and the href's parts, percent-decoded) into the page, which Chromium prints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/glyphveil/run_glyphveil.h"
#include "tests/support/temp_dir.h"
#include "tests/support/requirement.h"

namespace {

namespace fs = std::filesystem;
using glyphveil_test::RunGlyphveil;

// One command and what the browser must read from its link. The expected values are in decoded
// form, so a case does not depend on which characters the link writes as escapes or entities.
struct BrowserCase {
    std::string name;
    std::vector<std::string> args;  // a glyphveil command whose output holds one link
    std::string input;              // its standard input
    std::string to;                 // the recipients, decoded
    std::string text;
    std::map<std::string, std::string> fields;  // the query, decoded
};

// Undoes the script's encodeURIComponent, giving back UTF-8 bytes. The bound lets an escape end
// the string: in "%41" i is 0 and 0 + 2 < 3, so it becomes "A". A '+' stays a '+'.
std::string PercentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Stands after the links in the page, so they are already parsed when it runs, and its pre element
// comes first so that the script can find it. It prints a line for each value: anchor index, name,
// value, parted by spaces. Encoding each part keeps spaces and line breaks in the values from
// splitting a line, and leaves no '<' or '&' for the DOM dump to escape. slice(7) drops "mailto:".
const char kScript[] = R"(<pre id="result"></pre>
<script>
const lines = [];
document.querySelectorAll('#links a').forEach((a, i) => {
  const href = a.href;
  const q = href.indexOf('?');
  lines.push([i, 'href', href], [i, 'text', a.textContent],
             [i, 'to', decodeURIComponent((q < 0 ? href : href.slice(0, q)).slice(7))]);
  if (q >= 0) {
    for (const field of href.slice(q + 1).split('&')) {
      const e = field.indexOf('=');
      lines.push([i, 'field:' + decodeURIComponent(field.slice(0, e)),
                  decodeURIComponent(field.slice(e + 1))]);
    }
  }
});
document.getElementById('result').textContent =
    lines.map(l => l.map(x => encodeURIComponent(String(x))).join(' ')).join('\n');
</script>
)";

TEST(GlyphveilInABrowser, LinksReadBackAsTheyWereAsked) {
    const char* chromium = "/usr/bin/chromium";
    QBX_REQUIRE_INSTALLED(access(chromium, X_OK) == 0, "chromium");

    // Some expectations differ from the arguments on purpose: an address given with %20 reads back
    // with a space, a "\n" in the body comes back as "\r\n", and an address given without a text
    // is its own text. The '+' cases would fail if a plus were turned into a space.
    const std::vector<BrowserCase> cases = {
        {"Cyrillic", {"encode", "ivan@example.ru", "Напишите Ивану"}, "", "ivan@example.ru",
         "Напишите Ивану", {}},
        {"Emoji", {"encode", "a@example.ru", "Write 😀 now"}, "", "a@example.ru", "Write 😀 now", {}},
        {"InternationalDomain", {"encode", "иван@пример.рф"}, "", "иван@пример.рф", "иван@пример.рф",
         {}},
        {"PlusInTheLocalPart", {"encode", "ivan+news@example.ru", "News"}, "",
         "ivan+news@example.ru", "News", {}},
        {"EscapeInTheAddress", {"encode", "ivan%20petrov@example.ru", "x"}, "",
         "ivan petrov@example.ru", "x", {}},
        {"SubjectAndBody",
         {"encode", "--subject", "Q&A = #1, 100% sure?", "--body", "Line one\nA & B = C # 5% ?\n",
          "--cc", "c@example.ru", "--bcc", "d+x@example.ru", "ivan@example.ru", "Mail"},
         "", "ivan@example.ru", "Mail",
         {{"subject", "Q&A = #1, 100% sure?"},
          {"body", "Line one\r\nA & B = C # 5% ?\r\n"},
          {"cc", "c@example.ru"},
          {"bcc", "d+x@example.ru"}}},
        {"Lowercase", {"encode", "--lowercase", "--subject", "Привет", "a@example.ru", "Я"}, "",
         "a@example.ru", "Я", {{"subject", "Привет"}}},
        {"Relink", {"relink"}, "<a href=\"mailto:x@example.ru?subject=Hi%20there\">Привет &amp; пока</a>",
         "x@example.ru", "Привет & пока", {{"subject", "Hi there"}}},
        {"Protect", {"protect"},
         "<a class=c href='mailto:ivan@example.ru?subject=%D0%AF' title=t>Иван <b>&amp;</b> Co</a>",
         "ivan@example.ru", "Иван & Co", {{"subject", "Я"}}},
    };

    std::string links;
    // The links go into the page in the order of the cases, so the script's anchor index is also
    // the index into `cases`.
    for (const BrowserCase& c : cases) {
        const glyphveil_test::Outcome o = RunGlyphveil(c.args, c.input);
        ASSERT_EQ(o.status, 0) << c.name << ": " << o.err;
        links += "<p>" + o.out + "</p>\n";
    }
    const qbx::testing::TempDir folder("glyphveil_browser");
    const fs::path page = folder.Write("links.html",
        "<!DOCTYPE html><meta charset=\"utf-8\"><body><div id=\"links\">\n" + links + "</div>\n" +
        kScript);
    // The profile lives in the test's temporary folder, so the run does not use the user's own,
    // and the time limit ends a browser that hangs.
    const std::string command = "timeout 120 " + std::string(chromium) +
                                " --headless --no-sandbox --disable-gpu --disable-dev-shm-usage"
                                " --user-data-dir=" + (folder / "profile").string() +
                                " --dump-dom file://" + page.string() + " 2>/dev/null";
    const std::string dom = qbx::testing::RunShell(command).out;

    const std::string open = "<pre id=\"result\">";
    const std::size_t begin = dom.find(open);
    // When Chromium prints nothing or the page did not load, the search fails here and the dump is
    // shown.
    ASSERT_NE(begin, std::string::npos) << dom;
    const std::size_t end = dom.find("</pre>", begin);
    // Anchor index, then name ("href", "text", "to" or "field:" and the field's name), then value.
    std::map<std::size_t, std::map<std::string, std::string>> read;
    std::string result = dom.substr(begin + open.size(), end - begin - open.size());
    for (std::size_t at = 0; at < result.size();) {
        std::size_t eol = result.find('\n', at);
        // The script joins its lines with '\n', so the last one has none and ends with the text.
        if (eol == std::string::npos) eol = result.size();
        const std::string line = result.substr(at, eol - at);
        const std::size_t s1 = line.find(' '), s2 = line.find(' ', s1 + 1);
        read[std::stoul(line.substr(0, s1))][PercentDecoded(line.substr(s1 + 1, s2 - s1 - 1))] =
            PercentDecoded(line.substr(s2 + 1));
        at = eol + 1;
    }

    // Stops before the comparison when a command gave no link or more than one, since the indexes
    // after it would then belong to other cases.
    ASSERT_EQ(read.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const BrowserCase& c = cases[i];
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string>& got = read[i];
        EXPECT_EQ(got["href"].rfind("mailto:", 0), 0u) << got["href"];
        EXPECT_EQ(got["to"], c.to);
        EXPECT_EQ(got["text"], c.text);
        std::map<std::string, std::string> fields;
        // Collects the query fields without their prefix of 6 characters. Comparing whole maps
        // makes an unexpected field fail as well as a missing one, so the cases with no fields
        // also check that the link has no query fields.
        for (const auto& [key, value] : got) {
            if (key.rfind("field:", 0) == 0) fields[key.substr(6)] = value;
        }
        EXPECT_EQ(fields, c.fields);
    }
}

}  // namespace
