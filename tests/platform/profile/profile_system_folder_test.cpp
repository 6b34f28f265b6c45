// A Plugins.ini that root installed in a root-owned 0755 folder, written and read by an ordinary
// user (the test, as root, sets the files up and runs each step in a child that has become the
// user "nobody"): the write succeeds into the user's copy, a second process of the user reads
// the new value, and root's file stays byte for byte as installed.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/profile/profile.h"
#include "tests/platform/profile/test_files.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"

using qbx::testing::Fixture;
using qbx::testing::ReadFile;
using qbx::testing::TempDir;
using qbx::testing::WriteFile;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Runs `body` in a child that has become the ordinary user; what it returned, or a note of how
// the child failed (exit status 2: it could not become the user).
std::string AsOrdinaryUser(const std::function<std::string()>& body) {
    return qbx::testing::InChildProcess([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        return body();
    });
}

std::string Get(const char* section, const char* key, const std::string& file) {
    char buf[512];
    GetPrivateProfileStringA(section, key, "<none>", buf, sizeof buf, file.c_str());
    return buf;
}

TEST(ProfileSystemFolder, AnOrdinaryUsersSettingsGoToTheirCopy) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a root-owned program folder needs root";
    const TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path program = dir / "usr" / "lib" / "quillbox" / "plugins";
    fs::create_directories(program);
    for (fs::path p = program; p != dir.path(); p = p.parent_path())
        fs::permissions(p, fs::perms(0755));
    const std::string ini = (program / "Plugins.ini").string();
    const std::string original = Fixture("profile/mixed.ini");
    WriteFile(ini, original);
    fs::permissions(ini, fs::perms(0644));
    const fs::path config = dir / "config";
    fs::create_directory(config);
    ASSERT_EQ(::chown(config.c_str(), kNobody, kNogroup), 0);
    const qbx::testing::ScopedEnv xdg("XDG_CONFIG_HOME", config.string());

    EXPECT_EQ(AsOrdinaryUser([&] {
                  const bool wrote = WritePrivateProfileStringA(
                      "Glyphveil", "Options", "+FILL,+ADR=you@example.com", ini.c_str());
                  return std::string(wrote ? "wrote" : "refused");
              }),
              "wrote");
    EXPECT_EQ(AsOrdinaryUser([&] { return Get("Glyphveil", "Options", ini); }),
              "+FILL,+ADR=you@example.com");
    EXPECT_EQ(AsOrdinaryUser([&] { return Get("Spell", "Lang", ini); }), "ru");
    EXPECT_EQ(ReadFile(ini), original);

    const fs::path copy = config / "quillbox" / "virtual-store" /
                          fs::canonical(program).relative_path() / "Plugins.ini";
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Root itself writes the installed file in place.
    EXPECT_EQ(Get("Glyphveil", "Options", ini), "+FILL,+ADR=me@example.com");
}

}  // namespace
