// protect run by root on pages of other users, and by a user on a page it may write but does
// not own. Label "root": these need root to give the pages their owners.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "site/html_protect.h"
#include "tests/cli/glyphveil/race_site.h"
#include "tests/cli/glyphveil/run_glyphveil.h"
#include "tests/support/requirement.h"
#include "tests/support/temp_dir.h"
#include "tests/support/requirement.h"

namespace {

namespace fs = std::filesystem;

using glyphveil_test::Outcome;
using glyphveil_test::RunGlyphveil;
using qbx::testing::ReadAll;

const std::string kPage = "<p><a href=\"mailto:ivan@example.ru\">Иван</a></p>\n";

// Ids no one on the machine need have.
constexpr uid_t kOwner = 4321;
constexpr gid_t kGroup = 4322;

struct stat StatOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

TEST(GlyphveilOwners, RootKeepsThePagesOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a page another owner";
    const qbx::testing::TempDir site;
    const fs::path page = site.Write("page.html", kPage);
    const fs::path setGroup = site.Write("shared/page.html", kPage);
    ASSERT_EQ(::chown(page.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
    // A change of owner clears the set-group bit: it is given back after the owner.
    ASSERT_EQ(::chown(setGroup.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod(setGroup.c_str(), 02664), 0);

    const Outcome o = RunGlyphveil({"protect", site.path().string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(ReadAll(page), glyphveil::ProtectHtml(kPage, false).html);
    for (const auto& [path, mode] : {std::pair{page, 0640}, std::pair{setGroup, 02664}}) {
        const struct stat info = StatOf(path);
        EXPECT_EQ(info.st_uid, kOwner) << path;
        EXPECT_EQ(info.st_gid, kGroup) << path;
        EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(mode)) << path;
    }
}

// An ordinary user who may write another user's page (through its group) cannot make the new
// page that user's: the page is left as it is rather than given a new owner.
TEST(GlyphveilOwners, AUserCannotTakeAPageOverFromItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a page another owner";
    QBX_REQUIRE_INSTALLED(::access("/usr/bin/setpriv", X_OK) == 0, "setpriv (util-linux)");
    const qbx::testing::TempDir site;
    constexpr uid_t kWriter = 4323;
    ASSERT_EQ(::chown(site.path().c_str(), kWriter, kGroup), 0);
    ASSERT_EQ(::chmod(site.path().c_str(), 0775), 0);
    const fs::path page = site.Write("page.html", kPage);
    ASSERT_EQ(::chown(page.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod(page.c_str(), 0664), 0);
    const fs::path own = site.Write("own.html", kPage);
    ASSERT_EQ(::chown(own.c_str(), kWriter, kGroup), 0);

    const Outcome o = qbx::testing::RunProgram(
        "/usr/bin/setpriv", {"--reuid=" + std::to_string(kWriter),
                             "--regid=" + std::to_string(kGroup), "--clear-groups", "--",
                             glyphveil_test::kBinary, "protect", site.path().string()});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.err, "glyphveil: protect: " + page.string() +
                         ": not protected: cannot keep its owner and group: Operation not "
                         "permitted\n");
    EXPECT_EQ(ReadAll(page), kPage);
    EXPECT_EQ(StatOf(page).st_uid, kOwner);
    // The writer's own page is done, and no temporary file is left.
    EXPECT_EQ(o.out, own.string() + ": protected 1 link\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(site.path()), fs::directory_iterator()), 2);
}

// Root protects a tree that a user owns, and that user swaps links, folders and hard links in
// while it runs, to make root copy a file only root may read into the tree (where its owner
// would read it): the file root-only outside is never read into the tree, nor changed.
TEST(GlyphveilOwners, RootCopiesNothingOfARootOnlyFileIntoAUsersTree) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the outside file and run protect";
    for (const char* change : {"link-page-before-open", "other-file-before-open",
                               "link-folder-before-list", "link-folder-before-open",
                               "link-page-before-rename"}) {
        SCOPED_TRACE(change);
        const glyphveil_test::RaceSite s;
        for (const auto& entry : fs::recursive_directory_iterator(s.site.path())) {
            ASSERT_EQ(::lchown(entry.path().c_str(), kOwner, kGroup), 0);
        }
        ASSERT_EQ(::chown(s.site.path().c_str(), kOwner, kGroup), 0);
        ASSERT_EQ(::chmod(s.outside.path().c_str(), 0700), 0);
        ASSERT_EQ(::chmod(s.outsideFile.c_str(), 0600), 0);
        ASSERT_EQ(::chmod(s.outsidePage.c_str(), 0600), 0);

        const Outcome o = s.Protect(change);
        EXPECT_NE(o.status, 2) << o.err;
        EXPECT_EQ(ReadAll(s.outsideFile), glyphveil_test::kOutsidePage);
        EXPECT_EQ(ReadAll(s.outsidePage), glyphveil_test::kOutsidePage);
        const std::string outsideProtected = glyphveil::ProtectHtml(glyphveil_test::kOutsidePage, false).html;
        for (const auto& entry : fs::recursive_directory_iterator(s.site.path())) {
            if (!entry.is_regular_file() || entry.is_symlink()) continue;
            // A hard link to the outside file that the user put in the tree is that file itself,
            // unchanged; no other file of the tree holds its bytes, protected or not.
            if (fs::equivalent(entry.path(), s.outsideFile)) continue;
            const std::string bytes = ReadAll(entry.path());
            EXPECT_NE(bytes, glyphveil_test::kOutsidePage) << entry.path();
            EXPECT_NE(bytes, outsideProtected) << entry.path();
        }
        EXPECT_EQ(s.Leftovers(), std::vector<std::string>{});
    }
}

// The same swaps before check reads the page: root does not tell the user what the file only
// root may read holds.
TEST(GlyphveilOwners, RootChecksNothingOfARootOnlyFileInAUsersTree) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the outside file and run check";
    for (const char* change : {"link-page-before-open", "link-folder-before-list",
                               "link-folder-before-open"}) {
        SCOPED_TRACE(change);
        const glyphveil_test::RaceSite s;
        ASSERT_EQ(::chmod(s.outside.path().c_str(), 0700), 0);
        ASSERT_EQ(::chmod(s.outsideFile.c_str(), 0600), 0);
        const Outcome o = s.Run("check", change);
        EXPECT_EQ(o.out.find("root@example.ru"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find(s.other.string() + ":2:29: ivan@example.ru\n"), std::string::npos) << o.out;
    }
}

// An attribute the user cannot give the new page (root set it, in the security namespace) is
// not dropped silently: the page is left as it is, and named.
TEST(GlyphveilOwners, APageWithAnAttributeItsUserCannotSetIsLeftAsItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set a security attribute";
    QBX_REQUIRE_INSTALLED(::access("/usr/bin/setpriv", X_OK) == 0, "setpriv (package util-linux)");
    const qbx::testing::TempDir site;
    const fs::path page = site.Write("page.html", kPage);
    ASSERT_EQ(::setxattr(page.c_str(), "security.glyphveil-test", "x", 1, 0), 0) << std::strerror(errno);
    ASSERT_EQ(::chown(site.path().c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chown(page.c_str(), kOwner, kGroup), 0);
    const Outcome o = qbx::testing::RunProgram(
        "/usr/bin/setpriv", {"--reuid=" + std::to_string(kOwner), "--regid=" + std::to_string(kGroup),
                             "--clear-groups", "--", glyphveil_test::kBinary, "protect",
                             site.path().string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "glyphveil: protect: " + page.string() +
                         ": not protected: cannot keep its extended attribute security.glyphveil-test"
                         " (Operation not permitted); left as it is\n");
    EXPECT_EQ(ReadAll(page), kPage);
    EXPECT_EQ(std::distance(fs::directory_iterator(site.path()), fs::directory_iterator()), 1);
}

}  // namespace
