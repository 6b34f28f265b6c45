// protect and check over trees of files: every part of a tree that cannot be read is named and
// the rest is still done, pages are compared before they are replaced, owners and links are
// kept, and names are shown escaped.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "site/html_protect.h"
#include "tests/cli/glyphveil/race_site.h"
#include "tests/cli/glyphveil/run_glyphveil.h"
#include "tests/support/requirement.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using glyphveil_test::Outcome;
using glyphveil_test::RunGlyphveil;
using qbx::testing::ReadAll;
using ScratchFolder = qbx::testing::TempDir;

const std::string kPage = "<!DOCTYPE html>\n<p>Write to <a href=\"mailto:ivan@example.ru\">Иван</a>.</p>\n";
const std::string kCleanPage = "<!DOCTYPE html>\n<p>No address here.</p>\n";

std::string Protected(const std::string& html) { return glyphveil::ProtectHtml(html, false).html; }

std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool Contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// Root reads a folder whatever its mode: these cases need an ordinary user.
#define SKIP_AS_ROOT()                                                                         \
    if (::geteuid() == 0)                                                                      \
    GTEST_SKIP() << "root reads folders whatever their mode; run as an ordinary user "       \
                    "(ctest as qbxtest) for this case"

// A site with a page at the top, a locked folder in the middle (in name order and, as the
// folder was made second, mostly in listing order too) and a page in a folder after it.
struct SiteWithALockedFolder {
    ScratchFolder site;
    fs::path top, locked, inLocked, after;
    explicit SiteWithALockedFolder(fs::perms lockedMode) {
        top = site.Write("a.html", kPage);
        inLocked = site.Write("b_locked/hidden.html", kPage);
        after = site.Write("c/d.html", kPage);
        locked = site / "b_locked";
        fs::permissions(locked, lockedMode);
    }
    ~SiteWithALockedFolder() { fs::permissions(locked, fs::perms::owner_all); }
};

TEST(GlyphveilTree, AFolderThatCannotBeListedIsNamedAndTheRestIsProtected) {
    SKIP_AS_ROOT();
    // No permission at all, and search without reading.
    for (const fs::perms mode : {fs::perms::none, fs::perms::owner_exec | fs::perms::owner_write}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const SiteWithALockedFolder s(mode);
        const Outcome o = RunGlyphveil({"protect", s.site.path().string()});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "glyphveil: protect: " + s.locked.string() +
                             ": cannot list the folder: Permission denied\n");
        EXPECT_EQ(o.out, s.top.string() + ": protected 1 link\n" + s.after.string() +
                             ": protected 1 link\n");
        EXPECT_EQ(ReadAll(s.top), Protected(kPage));
        EXPECT_EQ(ReadAll(s.after), Protected(kPage));
    }
}

TEST(GlyphveilTree, CheckNeverCallsATreeCleanThatItDidNotReadWhole) {
    SKIP_AS_ROOT();
    const SiteWithALockedFolder s(fs::perms::none);
    const Outcome unprotected = RunGlyphveil({"check", s.site.path().string()});
    EXPECT_EQ(unprotected.status, 2);
    EXPECT_EQ(unprotected.out, s.top.string() + ":2:29: ivan@example.ru\n" + s.after.string() +
                                   ":2:29: ivan@example.ru\n");
    EXPECT_EQ(unprotected.err, "glyphveil: check: " + s.locked.string() +
                                   ": cannot list the folder: Permission denied\n");

    // Every page it can read is clean; the folder it cannot read still makes the answer 2.
    ASSERT_EQ(RunGlyphveil({"protect", s.site.path().string()}).status, 1);
    const Outcome clean = RunGlyphveil({"check", s.site.path().string()});
    EXPECT_EQ(clean.status, 2);
    EXPECT_EQ(clean.out, "");
    EXPECT_EQ(clean.err, unprotected.err);
}

TEST(GlyphveilTree, AFolderThatCanBeListedButNotEnteredNamesEachPage) {
    SKIP_AS_ROOT();
    const ScratchFolder site;
    const fs::path one = site.Write("locked/one.html", kPage);
    const fs::path two = site.Write("locked/two.htm", kCleanPage);
    site.Write("locked/sub/three.html", kPage);
    const fs::path open = site.Write("open.html", kPage);
    fs::permissions(site / "locked", fs::perms::owner_read);
    const Outcome o = RunGlyphveil({"check", site.path().string()});
    fs::permissions(site / "locked", fs::perms::owner_all);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, open.string() + ":2:29: ivan@example.ru\n");
    // The pages and the folder below it, each once, in name order.
    EXPECT_EQ(Lines(o.err), 3u) << o.err;
    for (const fs::path& p : {one, two, site / "locked" / "sub"}) {
        EXPECT_TRUE(Contains(o.err, "glyphveil: check: " + p.string() + ": ")) << o.err;
    }
    EXPECT_TRUE(Contains(o.err, "Permission denied")) << o.err;
}

TEST(GlyphveilTree, AnUnreadablePageIsNamedAndTheOthersAreDone) {
    SKIP_AS_ROOT();
    const ScratchFolder site;
    const fs::path locked = site.Write("a.html", kPage);
    const fs::path good = site.Write("b.html", kPage);
    fs::permissions(locked, fs::perms::none);
    const Outcome p = RunGlyphveil({"protect", site.path().string()});
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.err, "glyphveil: protect: " + locked.string() + ": cannot open: Permission denied\n");
    EXPECT_EQ(ReadAll(good), Protected(kPage));
    const Outcome c = RunGlyphveil({"check", site.path().string()});
    EXPECT_EQ(c.status, 2);
    EXPECT_EQ(c.err, "glyphveil: check: " + locked.string() + ": cannot open: Permission denied\n");
}

// Folders nested so deep that their path is longer than the system takes: no one, root
// included, can open them by name. Made and removed through descriptors, a level at a time.
class TooDeepFolders {
public:
    static constexpr int kLevels = 20;
    explicit TooDeepFolders(const fs::path& under) : under_(under) {
        int at = ::open(under.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < kLevels && at >= 0; ++level) {
            if (::mkdirat(at, kName.c_str(), 0700) != 0) std::abort();
            const int next = ::openat(at, kName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = next;
        }
        // A page at the bottom that a reader of the whole tree would see.
        const int page = ::openat(at, "deep.html", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (page < 0 || ::write(page, kPage.data(), kPage.size()) < 0) std::abort();
        ::close(page);
        ::close(at);
    }
    ~TooDeepFolders() { Remove(::open(under_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0); }
    TooDeepFolders(const TooDeepFolders&) = delete;
    TooDeepFolders& operator=(const TooDeepFolders&) = delete;

    // The page at the bottom, by its whole path (too long to be opened).
    fs::path Page() const {
        fs::path path = under_;
        for (int level = 0; level < kLevels; ++level) path /= kName;
        return path / "deep.html";
    }
    // Its bytes, read through the descriptors of the folders above it.
    std::string ReadPage() const {
        int at = ::open(under_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < kLevels && at >= 0; ++level) {
            const int next = ::openat(at, kName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = next;
        }
        const int page = ::openat(at, "deep.html", O_RDONLY | O_CLOEXEC);
        ::close(at);
        std::string bytes(64 * 1024, '\0');
        const ssize_t n = page < 0 ? -1 : ::read(page, bytes.data(), bytes.size());
        if (page >= 0) ::close(page);
        bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return bytes;
    }

private:
    static void Remove(int at, int level) {
        if (at < 0) return;
        if (level < kLevels) {
            Remove(::openat(at, kName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), level + 1);
            ::unlinkat(at, kName.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(at, "deep.html", 0);
        }
        ::close(at);
    }
    inline static const std::string kName = std::string(250, 'n');
    fs::path under_;
};

// Folders whose path is too long to be opened by name are walked all the same, through the
// descriptors of the folders above them, and their pages are checked and protected.
TEST(GlyphveilTree, AFolderWhosePathIsTooLongIsWalkedThroughDescriptors) {
    const ScratchFolder site;
    const fs::path before = site.Write("a.html", kPage);
    const fs::path after = site.Write("z/z.html", kPage);
    const TooDeepFolders deep(site.path());
    const Outcome c = RunGlyphveil({"check", site.path().string()});
    EXPECT_EQ(c.status, 1) << c.err;
    EXPECT_EQ(c.out, before.string() + ":2:29: ivan@example.ru\n" + deep.Page().string() +
                         ":2:29: ivan@example.ru\n" + after.string() + ":2:29: ivan@example.ru\n");
    EXPECT_EQ(c.err, "");
    const Outcome p = RunGlyphveil({"protect", site.path().string()});
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(Lines(p.out), 3u) << p.out;
    EXPECT_EQ(ReadAll(before), Protected(kPage));
    EXPECT_EQ(ReadAll(after), Protected(kPage));
    EXPECT_EQ(deep.ReadPage(), Protected(kPage));
}

// A tree deeper than the descriptors the program may hold open: the walk keeps none open per
// level, so the depth does not matter.
TEST(GlyphveilTree, TheWalkHoldsNoDescriptorPerLevel) {
    const ScratchFolder site;
    fs::path relative;
    for (int level = 0; level < 200; ++level) relative /= "d";
    const fs::path deepest = site.Write(relative / "deep.html", kPage);
    const fs::path top = site.Write("top.html", kPage);
    const std::string limited = "ulimit -n 40 && exec " + qbx::testing::ShellQuoted(glyphveil_test::kBinary);
    const auto check = qbx::testing::RunShell(limited + " check " +
                                              qbx::testing::ShellQuoted(site.path().string()) + " 2>&1");
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_TRUE(Contains(check.out, deepest.string() + ":2:29: ivan@example.ru\n")) << check.out;
    const auto protect = qbx::testing::RunShell(
        limited + " protect " + qbx::testing::ShellQuoted(site.path().string()) + " 2>&1");
    EXPECT_EQ(protect.status, 0) << protect.out;
    EXPECT_EQ(ReadAll(deepest), Protected(kPage));
    EXPECT_EQ(ReadAll(top), Protected(kPage));
}

// A page named in a folder that may be searched and written but not read is checked and
// protected: its folder is reached, not listed.
TEST(GlyphveilTree, APageNamedInAFolderThatCannotBeReadIsDone) {
    const ScratchFolder site;
    const fs::path page = site.Write("hidden/page.html", kPage);
    fs::permissions(site / "hidden", fs::perms::owner_write | fs::perms::owner_exec);
    const Outcome c = RunGlyphveil({"check", page.string()});
    const Outcome p = RunGlyphveil({"protect", page.string()});
    fs::permissions(site / "hidden", fs::perms::owner_all);
    EXPECT_EQ(c.status, 1) << c.err;
    EXPECT_EQ(c.out, page.string() + ":2:29: ivan@example.ru\n");
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(ReadAll(page), Protected(kPage));
}

TEST(GlyphveilTree, AHardLinkedPageIsRefusedAndLeftAsItIs) {
    const ScratchFolder site, elsewhere;
    const fs::path page = site.Write("page.html", kPage);
    const fs::path other = elsewhere / "same.html";
    fs::create_hard_link(page, other);
    const fs::path clean = site.Write("clean.html", kCleanPage);
    fs::create_hard_link(clean, elsewhere / "clean.html");
    const fs::path single = site.Write("single.html", kPage);
    const Outcome o = RunGlyphveil({"protect", site.path().string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "glyphveil: protect: " + page.string() +
                         ": not protected: it has 2 hard links, which a rewrite would split; "
                         "left as it is\n");
    EXPECT_EQ(o.out, single.string() + ": protected 1 link\n");
    // Still one file under two names, as it was; a page that needs nothing is no failure.
    EXPECT_EQ(ReadAll(page), kPage);
    EXPECT_TRUE(fs::equivalent(page, other));
    EXPECT_EQ(fs::hard_link_count(page), 2u);
    EXPECT_EQ(ReadAll(single), Protected(kPage));
}

TEST(GlyphveilTree, APageReachedByManyLinksIsProtectedOnce) {
    const ScratchFolder site;
    const fs::path page = site.Write("pages/page.html", kPage);
    for (int i = 0; i < 30; ++i) fs::create_symlink(page, site / ("link" + std::to_string(i) + ".html"));
    const Outcome o = RunGlyphveil({"protect", site.path().string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(Lines(o.out), 1u) << o.out;
    EXPECT_EQ(ReadAll(page), Protected(kPage));
}

// The pages are worked on largest first, on as many threads as the process may use processors,
// and still reported in their name order; the same on one processor as on all of them.
TEST(GlyphveilTree, PagesAreReportedInNameOrderWhateverTheirSizesAndThreads) {
    const ScratchFolder site;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        // The later the name, the larger the page, so that the work order is the reverse.
        std::string page = kPage;
        for (int k = 0; k < i * 50; ++k) page += "<p>Lorem ipsum dolor sit amet.</p>\n";
        const std::string name = (i < 10 ? "p0" : "p") + std::to_string(i) + ".html";
        const fs::path written = site.Write("s/" + name, page);
        expected += written.string() + ": protected 1 link\n";
    }
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    for (const cpu_set_t* mask : {&one, &all}) {
        SCOPED_TRACE(CPU_COUNT(mask));
        const ScratchFolder work;
        fs::copy(site / "s", work / "s", fs::copy_options::recursive);
        std::string workExpected = expected;
        for (std::size_t at; (at = workExpected.find(site.path().string())) != std::string::npos;) {
            workExpected.replace(at, site.path().string().size(), work.path().string());
        }
        // The program inherits the mask of the thread that starts it.
        ASSERT_EQ(::sched_setaffinity(0, sizeof *mask, mask), 0);
        const Outcome o = RunGlyphveil({"protect", (work / "s").string()});
        ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out, workExpected);
    }
}

// Names are bytes: what is not UTF-8 is written as an escape in every line, so the output stays
// UTF-8 text; well-formed names beyond ASCII stay readable.
TEST(GlyphveilTree, NamesThatAreNotUtf8AreEscaped) {
    const ScratchFolder site;
    const fs::path latin1 = site.Write("caf\xE9.html", kPage);
    const fs::path cyrillic = site.Write("страница.html", kPage);
    const fs::path split = site.Write("\xD0.htm", kPage);  // half of a two-byte character
    const fs::path locked = site.Write("z\xFF.html", kPage);
    fs::permissions(locked, fs::perms::owner_read);  // read-only: refused, for root too
    const std::string folder = site.path().string() + "/";

    const Outcome check = RunGlyphveil({"check", site.path().string()});
    // In the order of the names' bytes.
    EXPECT_EQ(check.out, folder + "caf\\xE9.html:2:29: ivan@example.ru\n" + folder +
                             "z\\xFF.html:2:29: ivan@example.ru\n" + folder +
                             "\\xD0.htm:2:29: ivan@example.ru\n" + folder +
                             "страница.html:2:29: ivan@example.ru\n");

    const Outcome o = RunGlyphveil({"protect", site.path().string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, folder + "caf\\xE9.html: protected 1 link\n" + folder +
                         "\\xD0.htm: protected 1 link\n" + folder +
                         "страница.html: protected 1 link\n");
    EXPECT_EQ(o.err, "glyphveil: protect: " + folder +
                         "z\\xFF.html: not protected: the file is read-only\n");
    EXPECT_EQ(ReadAll(latin1), Protected(kPage));
    EXPECT_EQ(ReadAll(cyrillic), Protected(kPage));
    EXPECT_EQ(ReadAll(split), Protected(kPage));

    // An address holding a byte that is no character is escaped the same way.
    const Outcome piped = RunGlyphveil({"check", "-"}, "<p>\xFFme@x.ru</p>");
    EXPECT_EQ(piped.out, "-:1:4: \\xFFme@x.ru\n");
}

// Another program changes the page while glyphveil works on it: at its first look (cut short or
// grown while it is read) or between the read and the rename. The page keeps what the other
// program wrote, and glyphveil says so.
struct ChangeCase {
    const char* name;
    const char* change;
    const char* command;
    int status;
    const char* message;
};

class GlyphveilPageChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(GlyphveilPageChanges, ThePageKeepsWhatTheOtherProgramWrote) {
    const ChangeCase& c = GetParam();
    const ScratchFolder site;
    // Longer than a few memory pages, so that a page cut short shows past the first.
    std::string long_page = kPage;
    while (long_page.size() < 16 * 1024) long_page += "<p>Filler text of the page, no address.</p>\n";
    const fs::path page = site.Write("page.html", long_page);
    const fs::path other = site.Write("other.html", kPage);

    qbx::testing::RunOptions options;
    options.environment = {"LD_PRELOAD=" QBX_CHANGE_SHIM, "GLYPHVEIL_SHIM_PAGE=" + page.string(),
                           std::string("GLYPHVEIL_SHIM_CHANGE=") + c.change,
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    const Outcome o = qbx::testing::RunProgram(glyphveil_test::kBinary,
                                               {c.command, site.path().string()}, options);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(o.err, "glyphveil: " + std::string(c.command) + ": " + page.string() + ": " +
                         c.message + "\n");

    std::string expected = long_page;
    if (std::string_view(c.change) == "shrink") expected.resize(100);
    else expected += "\n<p>Added later: <a href=\"mailto:late@x.ru\">late</a></p>\n";
    EXPECT_EQ(ReadAll(page), expected);
    if (std::string_view(c.command) == "protect") {
        EXPECT_EQ(ReadAll(other), Protected(kPage));  // the other pages are still done
        EXPECT_EQ(o.out, other.string() + ": protected 1 link\n");
    }
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(site.path()), fs::directory_iterator()), 2);
}

const ChangeCase kChangeCases[] = {
    {"CutShortWhileRead", "shrink", "protect", 1, "changed while it was read"},
    {"GrownWhileRead", "grow", "protect", 1, "changed while it was read"},
    {"GrownBeforeTheRename", "grow-before-rename", "protect", 1,
     "changed since it was read; left as it is"},
    {"CheckCutShortWhileRead", "shrink", "check", 2, "changed while it was read"},
    {"CheckGrownWhileRead", "grow", "check", 2, "changed while it was read"},
};

INSTANTIATE_TEST_SUITE_P(Cases, GlyphveilPageChanges, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every extended attribute of a page, by name.
std::map<std::string, std::string> AttributesOf(const fs::path& path) {
    std::map<std::string, std::string> attributes;
    std::string names(64 * 1024, '\0');
    const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
    EXPECT_GE(size, 0) << path;
    for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        std::string value(64 * 1024, '\0');
        const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        EXPECT_GE(got, 0) << name;
        value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        attributes[name] = value;
    }
    return attributes;
}

// A protected page keeps its ACL (named users and groups, and the mask: the group class does not
// widen) and its user attributes, as setfacl and setfattr gave them.
TEST(GlyphveilTree, APageKeepsItsAclAndExtendedAttributes) {
    QBX_REQUIRE_INSTALLED(qbx::testing::ProgramOnPath("setfacl"), "setfacl (package acl)");
    QBX_REQUIRE_INSTALLED(qbx::testing::ProgramOnPath("setfattr"), "setfattr (package attr)");
    const ScratchFolder site;
    const fs::path page = site.Write("page.html", kPage);
    ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
    const std::string quoted = qbx::testing::ShellQuoted(page.string());
    const auto set = qbx::testing::RunShell(
        "setfacl -m u:4321:r--,g:4322:rw-,m::r-- " + quoted + " && setfattr -n user.origin -v 'from the CMS' " +
        quoted + " && setfattr -n user.empty " + quoted + " 2>&1");
    ASSERT_EQ(set.status, 0) << set.out;
    const std::map<std::string, std::string> before = AttributesOf(page);
    ASSERT_EQ(before.count("system.posix_acl_access"), 1u);
    ASSERT_EQ(before.count("user.origin"), 1u);
    struct stat was {};
    ASSERT_EQ(::stat(page.c_str(), &was), 0);

    const Outcome o = RunGlyphveil({"protect", site.path().string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadAll(page), Protected(kPage));
    EXPECT_EQ(AttributesOf(page), before);
    struct stat now {};
    ASSERT_EQ(::stat(page.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, was.st_ino);  // a new file, given them all
    EXPECT_EQ(now.st_mode, was.st_mode);
    const auto acl = qbx::testing::RunShell("getfacl -cp " + quoted + " 2>&1");
    EXPECT_TRUE(Contains(acl.out, "user:4321:r--\n")) << acl.out;
    EXPECT_TRUE(Contains(acl.out, "group:4322:rw-\t#effective:r--\n")) << acl.out;
    EXPECT_TRUE(Contains(acl.out, "mask::r--\n")) << acl.out;
}

// Another program (or a user who owns the tree) swaps a link, another file or a second name in
// while protect works: between the walk's listing and the page's opening, between the listing
// of a folder's parent and the folder's, or between the read and the rename. protect never
// writes outside the site, never puts an outside file's bytes into it, names the page it left
// alone, and still does the other page. Also the file operations failing as a full or failing
// disk makes them fail: the page is then as it was (or, when only the folder's sync after the
// rename fails, protected) and the failure is named.
struct RaceCase {
    const char* name;
    const char* change;
    const char* fail;
    // What the page's name holds after the run: the page as it was, protected, the link the
    // other program put there (to the page, or to its folder), the outside file's other name, or
    // what the other program wrote.
    enum Result { kLeft, kProtected, kLink, kFolderLink, kOutside, kRewritten } page;
    const char* message;  // after "glyphveil: protect: PAGE: "; empty: none
    bool folderNamed = false;  // the message names the page's folder, not the page
};

class GlyphveilRaces : public ::testing::TestWithParam<RaceCase> {};

TEST_P(GlyphveilRaces, NothingOutsideTheSiteNorOfItIsLost) {
    const RaceCase& c = GetParam();
    const glyphveil_test::RaceSite s;
    const Outcome o = s.Protect(c.change, c.fail);
    const fs::path named = c.folderNamed ? s.page.parent_path() : s.page;
    if (*c.message != '\0') {
        EXPECT_EQ(o.err, "glyphveil: protect: " + named.string() + ": " + c.message + "\n");
        EXPECT_EQ(o.status, 1);
    } else {
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.status, 0);
    }
    EXPECT_TRUE(Contains(o.out, s.other.string() + ": protected 1 link\n")) << o.out;
    // Nothing outside changed, nothing of it came in.
    EXPECT_EQ(ReadAll(s.outsidePage), glyphveil_test::kOutsidePage);
    EXPECT_EQ(ReadAll(s.outsideFile), glyphveil_test::kOutsidePage);
    const std::string kProtectedRace = Protected(glyphveil_test::kRacePage);
    switch (c.page) {
        case RaceCase::kLeft: EXPECT_EQ(ReadAll(s.page), glyphveil_test::kRacePage); break;
        case RaceCase::kProtected: EXPECT_EQ(ReadAll(s.page), kProtectedRace); break;
        case RaceCase::kLink: EXPECT_TRUE(fs::is_symlink(s.page)); break;
        case RaceCase::kFolderLink: EXPECT_TRUE(fs::is_symlink(s.page.parent_path())); break;
        case RaceCase::kOutside: EXPECT_TRUE(fs::equivalent(s.page, s.outsideFile)); break;
        case RaceCase::kRewritten: {
            std::string rewritten = glyphveil_test::kRacePage;
            std::replace(rewritten.begin(), rewritten.end(), 'a', 'b');
            EXPECT_EQ(ReadAll(s.page), rewritten);
            break;
        }
    }
    EXPECT_EQ(s.Leftovers(), std::vector<std::string>{});
}

const RaceCase kRaceCases[] = {
    {"LinkBeforeTheOpen", "link-page-before-open", "", RaceCase::kLink,
     "replaced by a link since it was listed; left as it is"},
    {"OtherFileBeforeTheOpen", "other-file-before-open", "", RaceCase::kOutside,
     "replaced by another file since it was listed; left as it is"},
    {"FolderLinkBeforeTheListing", "link-folder-before-list", "", RaceCase::kFolderLink,
     "not a folder any more (replaced since it was listed); left as it is", true},
    {"LinkBeforeTheRename", "link-page-before-rename", "", RaceCase::kLink,
     "changed since it was read; left as it is"},
    {"HardLinkBeforeTheRename", "hardlink-before-rename", "", RaceCase::kLeft,
     "not protected: it has 2 hard links, which a rewrite would split; left as it is"},
    // Only the ctime tells this one: the size and the modification time are as they were.
    {"SameSizeRewriteBeforeTheRename", "same-size-before-rename", "", RaceCase::kRewritten,
     "changed since it was read; left as it is"},
    {"DiskFullAtTheWrite", "", "write:ENOSPC", RaceCase::kLeft,
     "cannot write: No space left on device"},
    {"DiskFailsAtTheWrite", "", "write:EIO", RaceCase::kLeft, "cannot write: Input/output error"},
    {"DiskFullAtTheSync", "", "fsync:ENOSPC", RaceCase::kLeft,
     "cannot write: No space left on device"},
    {"DiskFailsAtTheSync", "", "fsync:EIO", RaceCase::kLeft, "cannot write: Input/output error"},
    {"DiskFullAtTheRename", "", "rename:ENOSPC", RaceCase::kLeft,
     "cannot replace it: No space left on device"},
    {"DiskFailsAtTheRename", "", "rename:EIO", RaceCase::kLeft,
     "cannot replace it: Input/output error"},
    {"DiskFailsAtTheFolderSync", "", "fsync-folder:EIO", RaceCase::kProtected,
     "replaced, but its folder cannot be synced: Input/output error"},
};

INSTANTIATE_TEST_SUITE_P(Cases, GlyphveilRaces, ::testing::ValuesIn(kRaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under a small limit of descriptors no folder stays open while its pages wait: each is opened
// again from its parent when its pages are done, and compared with what the walk opened.
const std::vector<std::string> kFewDescriptors = {"/bin/sh", "-c", "ulimit -n 256 && exec \"$0\" \"$@\""};

TEST(GlyphveilRaces, FoldersOpenedAgainAreThoseTheWalkListed) {
    const ScratchFolder site;
    std::vector<fs::path> pages;
    for (int i = 0; i < 30; ++i) {
        pages.push_back(site.Write("f" + std::to_string(i) + "/deeper/p.html", kPage));
    }
    const auto run = qbx::testing::RunProgram(kFewDescriptors[0],
                                              {kFewDescriptors[1], kFewDescriptors[2],
                                               glyphveil_test::kBinary, "protect", site.path().string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out), 30u) << run.out;
    for (const fs::path& page : pages) EXPECT_EQ(ReadAll(page), Protected(kPage)) << page;

    // The folder swapped for a link before it is opened again: seen, and left alone.
    const glyphveil_test::RaceSite s;
    const Outcome o = s.Protect("link-folder-before-open", "", kFewDescriptors);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "glyphveil: protect: " + s.page.string() +
                         ": its folder changed since it was listed; left as it is\n");
    EXPECT_EQ(ReadAll(s.outsidePage), glyphveil_test::kOutsidePage);
    EXPECT_EQ(ReadAll(s.site / "sub.away" / "page.html"), glyphveil_test::kRacePage);
    EXPECT_EQ(ReadAll(s.other), Protected(glyphveil_test::kRacePage));
}

// The page's folder swapped for a link to an outside folder after the walk listed it: the
// page is reached through the folder's descriptor, as it was listed, so the outside page of
// the same name is not touched and the page itself, moved aside with its folder, is protected.
TEST(GlyphveilRaces, AFolderSwappedForALinkAfterTheWalkIsNotFollowed) {
    const glyphveil_test::RaceSite s;
    const Outcome o = s.Protect("link-folder-before-open");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadAll(s.outsidePage), glyphveil_test::kOutsidePage);
    EXPECT_TRUE(fs::is_symlink(s.page.parent_path()));
    EXPECT_EQ(ReadAll(s.site / "sub.away" / "page.html"), Protected(glyphveil_test::kRacePage));
    EXPECT_EQ(s.Leftovers(), std::vector<std::string>{});
}

}  // namespace
