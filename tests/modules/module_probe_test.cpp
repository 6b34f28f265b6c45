// The pieces of modules/ that quillbox's call marks share with the probe memory: a module's
// identity as text, and the private folders both files are kept in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "modules/module_probe.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace qbx::modules;

TEST(IdentityText, ReadsBackWhatItWroteAndHandsOnTheRest) {
    ModuleIdentity identity;
    identity.device = std::numeric_limits<std::uint64_t>::max();
    identity.inode = 1234567;
    identity.size = 0;
    identity.modifiedNs = -1'500'000'000;  // before 1970
    identity.changedNs = std::numeric_limits<std::int64_t>::max();
    const std::string text = IdentityText(identity);
    EXPECT_EQ(text, "18446744073709551615 1234567 0 -1500000000 9223372036854775807");

    for (const std::string rest : {"", " 12 the rest", "\n"}) {
        ModuleIdentity read;
        const std::string line = text + rest;  // what is left is a view into it
        const auto after = ReadIdentityText(line, read);
        ASSERT_TRUE(after) << rest;
        EXPECT_EQ(*after, rest);
        EXPECT_EQ(read, identity) << rest;
    }
}

TEST(IdentityText, TextThatIsNotFiveNumbersIsRefusedAndChangesNothing) {
    const char* const refused[] = {
        "",
        "1 2 3 4",                       // four numbers
        "1 2 3 4 ",                      // the fifth missing
        "1 2 3 4 x",
        "1  2 3 4 5",                    // two spaces
        " 1 2 3 4 5",                    // a space first
        "1\t2 3 4 5",
        "-1 2 3 4 5",                    // a device is never negative
        "1 2 3 4 99999999999999999999",  // past what a time holds
        "18446744073709551616 2 3 4 5",  // past what a device holds
    };
    for (const char* text : refused) {
        ModuleIdentity read;
        read.inode = 77;
        EXPECT_FALSE(ReadIdentityText(text, read)) << '"' << text << '"';
        EXPECT_EQ(read, (ModuleIdentity{0, 77, 0, 0, 0})) << '"' << text << '"';
    }
}

unsigned Mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(MakePrivateFolders, MakesTheMissingFoldersTheUsersAloneAndLeavesTheOthers) {
    const qbx::testing::TempDir dir{"module_probe_folders"};
    fs::create_directories(dir / "open");
    fs::permissions(dir / "open", fs::perms(0755));
    EXPECT_TRUE(MakePrivateFolders(dir / "open" / "a" / "b"));
    EXPECT_EQ(Mode(dir / "open"), 0755u);
    EXPECT_EQ(Mode(dir / "open" / "a"), 0700u);
    EXPECT_EQ(Mode(dir / "open" / "a" / "b"), 0700u);
    EXPECT_TRUE(MakePrivateFolders(dir / "open" / "a" / "b"));  // there already

    qbx::testing::WriteAll(dir / "file", "not a folder");
    EXPECT_FALSE(MakePrivateFolders(dir / "file"));
    EXPECT_FALSE(MakePrivateFolders(dir / "file" / "below"));
}

}  // namespace
