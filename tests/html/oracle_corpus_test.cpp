// qbx_html against gumbo on real pages: the committed fixtures, and the HTML documentation of
// whatever packages the machine has installed (skipped where there is none). Both readers must
// find the same mailto links at the same bytes with the same hrefs and read every text as text
// of the same kind in the same link, and a page holding a link is never one that protect would
// leave unread; protecting a page must
// leave every href of its links as it was and no address readable in a mailto href.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "site/html_protect.h"
#include "site/mailto_rule.h"
#include "tests/html/gumbo_oracle.h"
#include "tests/support/requirement.h"

namespace qbx::html::oracle {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<fs::path> HtmlFilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const std::string ext = it->path().extension().string();
        if (it->is_regular_file(error) && (ext == ".html" || ext == ".htm")) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Returns the number of mailto links the page holds.
std::size_t CheckPage(const std::string& page) {
    if (!Comparable(page)) return 0;
    const std::vector<MailtoAnchor> ours = OurMailtoAnchors(page);
    const std::vector<MailtoAnchor> gumbo = GumboMailtoAnchors(page);
    EXPECT_EQ(ours, gumbo);
    const std::optional<TextDivergence> divergence = FirstTextDivergence(page);
    EXPECT_FALSE(divergence) << divergence->offset << ": " << divergence->what;
    // The look that lets protect leave a page unread never misses a link.
    if (!gumbo.empty()) {
        EXPECT_TRUE(glyphveil::MayHoldMailto(page));
    }

    const glyphveil::ProtectedHtml protectedPage = glyphveil::ProtectHtml(page, false);
    EXPECT_EQ(GumboHrefs(protectedPage.html), GumboHrefs(page));
    std::vector<std::string> rawHrefs;
    OurMailtoAnchors(protectedPage.html, &rawHrefs);
    for (const std::string& raw : rawHrefs) EXPECT_EQ(raw.find('@'), std::string::npos) << raw;
    EXPECT_EQ(glyphveil::ProtectHtml(protectedPage.html, false).html, protectedPage.html);
    return ours.size();
}

TEST(OracleCorpus, Fixtures) {
    std::size_t links = 0;
    for (const fs::path& file : HtmlFilesBelow(fs::path(QBX_FIXTURES) / "html")) {
        SCOPED_TRACE(file.string());
        links += CheckPage(ReadFile(file));
    }
    // The fixtures hold links in every kind of context, not a page the readers skip.
    EXPECT_GE(links, 20u);
}

TEST(OracleCorpus, InstalledDocumentation) {
    const std::vector<fs::path> files = HtmlFilesBelow("/usr/share/doc");
    QBX_REQUIRE_INSTALLED(!files.empty(), "HTML documentation under /usr/share/doc (base-passwd's)");
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        CheckPage(ReadFile(file));
    }
}

}  // namespace
}  // namespace qbx::html::oracle
