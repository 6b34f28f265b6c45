// INI files in folders the user may not write (an installed program's folder): writes go to a
// per-user copy under the configuration folder, reads read it; the original stays as it was.
// As an ordinary user, the unwritable folder is one of the test's own with mode 0555, which the
// kernel refuses to let its owner write into as it refuses root's 0755 folder to others
// (profile_system_folder_test has the root-owned case).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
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

std::string Get(const char* section, const char* key, const std::string& file) {
    char buf[1024];
    GetPrivateProfileStringA(section, key, "<none>", buf, sizeof buf, file.c_str());
    return buf;
}

// What a second process reads: a forked child reads the entry and hands it back.
std::string GetInAnotherProcess(const char* section, const char* key, const std::string& file) {
    return qbx::testing::InChildProcess([&] { return Get(section, key, file); });
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string WithOptions(std::string file, const std::string& value) {
    const std::string line = "Options=+FILL,+ADR=me@example.com";
    file.replace(file.find(line), line.size(), "Options=" + value);
    return file;
}

class UserCopy : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() == 0)
            GTEST_SKIP() << "root may write any folder; scripts/test.sh runs this as an ordinary user";
        fs::create_directories(program_);
    }
    void TearDown() override {
        // A skipped test made no folder; a sealed one must be writable again to be removed.
        std::error_code ignored;
        fs::permissions(program_, fs::perms::owner_all, fs::perm_options::add, ignored);
    }

    // Takes the write permission away from the program's folder.
    void Seal() { fs::permissions(program_, fs::perms(0555)); }
    // The copy of a file of the program's folder.
    fs::path CopyOf(const std::string& name) const {
        return config_ / "quillbox" / "virtual-store" /
               fs::canonical(program_).relative_path() / name;
    }

    TempDir dir_;
    const fs::path program_ = dir_ / "usr" / "lib" / "quillbox" / "plugins";
    const fs::path config_ = dir_ / "config";
    const std::string ini_ = (program_ / "Plugins.ini").string();
    const qbx::testing::ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.string()};
};

TEST_F(UserCopy, TheFirstWriteCopiesTheOriginalAndChangesOnlyTheCopy) {
    const std::string original = Fixture("profile/mixed.ini");
    WriteFile(ini_, original);
    Seal();
    EXPECT_TRUE(WritePrivateProfileStringA("Glyphveil", "Options", "+FILL,+ADR=you@example.com",
                                           ini_.c_str()));
    EXPECT_EQ(ReadFile(ini_), original);
    // Every other section came along, byte for byte.
    EXPECT_EQ(ReadFile(CopyOf("Plugins.ini").string()),
              WithOptions(original, "+FILL,+ADR=you@example.com"));
    EXPECT_EQ(Get("Glyphveil", "Options", ini_), "+FILL,+ADR=you@example.com");
    EXPECT_EQ(Get("Spell", "Lang", ini_), "ru");
    EXPECT_EQ(GetInAnotherProcess("Glyphveil", "Options", ini_), "+FILL,+ADR=you@example.com");
    char16_t wide[64];
    const std::u16string wideIni(ini_.begin(), ini_.end());  // the path is ASCII
    GetPrivateProfileStringW(u"Glyphveil", u"Options", u"", wide, 64, wideIni.c_str());
    EXPECT_EQ(std::u16string(wide), u"+FILL,+ADR=you@example.com");

    // The user's alone: the file 0600, every folder the store made 0700.
    EXPECT_EQ(ModeOf(CopyOf("Plugins.ini")), 0600u);
    for (fs::path folder = CopyOf("Plugins.ini").parent_path(); folder != config_;
         folder = folder.parent_path()) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(ModeOf(folder), 0700u);
    }

    // Later writes and deletions change the copy; the original still never.
    EXPECT_TRUE(WritePrivateProfileStringW(u"Glyphveil", u"Options", u"+FILL", wideIni.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("Spell", nullptr, nullptr, ini_.c_str()));
    EXPECT_EQ(Get("Glyphveil", "Options", ini_), "+FILL");
    EXPECT_EQ(Get("Spell", "Lang", ini_), "<none>");
    EXPECT_EQ(ReadFile(ini_), original);
}

TEST_F(UserCopy, WithoutAnOriginalTheWriteMakesTheCopyAlone) {
    Seal();
    EXPECT_TRUE(WritePrivateProfileStringA("Glyphveil", "Options", "+FILL", ini_.c_str()));
    EXPECT_FALSE(fs::exists(ini_));
    EXPECT_EQ(ReadFile(CopyOf("Plugins.ini").string()), "[Glyphveil]\r\nOptions=+FILL\r\n");
    EXPECT_EQ(GetInAnotherProcess("Glyphveil", "Options", ini_), "+FILL");
    // Deleting what is not there makes no copy.
    EXPECT_TRUE(WritePrivateProfileStringA("Other", nullptr, nullptr,
                                           (program_ / "Other.ini").c_str()));
    EXPECT_FALSE(fs::exists(CopyOf("Other.ini")));
}

TEST_F(UserCopy, AnOriginalThatCannotBeCopiedIsNotHiddenByACopy) {
    WriteFile(ini_, "[Glyphveil]\r\nOptions=+FILL\r\n");
    fs::permissions(ini_, fs::perms::none);
    Seal();
    EXPECT_FALSE(WritePrivateProfileStringA("Glyphveil", "Options", "", ini_.c_str()));
    EXPECT_FALSE(fs::exists(CopyOf("Plugins.ini")));
}

// Until the first write the original is read; reading makes no copy.
TEST_F(UserCopy, ReadsTheOriginalUntilThereIsACopy) {
    WriteFile(ini_, "[Glyphveil]\r\nOptions=+FILL\r\n");
    Seal();
    EXPECT_EQ(Get("Glyphveil", "Options", ini_), "+FILL");
    EXPECT_FALSE(fs::exists(config_ / "quillbox"));
}

// A writable folder: the file is written in place, as it always was, and a copy left from a time
// the folder was not writable is neither read nor written.
TEST_F(UserCopy, AWritableFolderIsWrittenInPlace) {
    WriteFile(ini_, "[Glyphveil]\r\nOptions=+FILL\r\n");
    EXPECT_TRUE(WritePrivateProfileStringA("Glyphveil", "Options", "x", ini_.c_str()));
    EXPECT_EQ(ReadFile(ini_), "[Glyphveil]\r\nOptions=x\r\n");
    EXPECT_FALSE(fs::exists(config_ / "quillbox"));

    fs::create_directories(CopyOf("Plugins.ini").parent_path());
    WriteFile(CopyOf("Plugins.ini").string(), "[Glyphveil]\r\nOptions=stale\r\n");
    EXPECT_EQ(Get("Glyphveil", "Options", ini_), "x");
    EXPECT_TRUE(WritePrivateProfileStringA("Glyphveil", "Options", "y", ini_.c_str()));
    EXPECT_EQ(ReadFile(ini_), "[Glyphveil]\r\nOptions=y\r\n");
    EXPECT_EQ(ReadFile(CopyOf("Plugins.ini").string()), "[Glyphveil]\r\nOptions=stale\r\n");
}

// One file, one copy, however it is named: through a link to the file and through a linked
// folder, the copy is found under the folder's real path.
TEST_F(UserCopy, OneCopyWhicheverWayTheFileIsNamed) {
    WriteFile(ini_, "[Glyphveil]\r\nOptions=+FILL\r\n");
    fs::create_symlink(program_, dir_ / "plugins-link");
    fs::create_symlink(ini_, dir_ / "Plugins-link.ini");
    Seal();
    const std::string viaFolder = (dir_ / "plugins-link" / "Plugins.ini").string();
    const std::string viaFile = dir_.File("Plugins-link.ini");
    EXPECT_TRUE(WritePrivateProfileStringA("Glyphveil", "Options", "a", viaFolder.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("Glyphveil", "Extra", "b", viaFile.c_str()));
    EXPECT_EQ(ReadFile(CopyOf("Plugins.ini").string()),
              "[Glyphveil]\r\nOptions=a\r\nExtra=b\r\n");
    EXPECT_EQ(Get("Glyphveil", "Options", ini_), "a");
    EXPECT_TRUE(fs::is_symlink(dir_ / "Plugins-link.ini"));
    EXPECT_EQ(ReadFile(ini_), "[Glyphveil]\r\nOptions=+FILL\r\n");
}

// Where the store is: under XDG_CONFIG_HOME when it is absolute, else under ~/.config.
TEST(UserCopyPlace, FollowsTheConfigurationFolder) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any folder; scripts/test.sh runs this as an ordinary user";
    enum class Xdg { Absolute, Unset, Relative, Empty };
    struct Case {
        Xdg xdg;
        const char* under;  // the configuration folder, in the scratch folder
    } const cases[] = {
        {Xdg::Absolute, "config"},
        {Xdg::Unset, "home/.config"},
        {Xdg::Relative, "home/.config"},
        {Xdg::Empty, "home/.config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.under + std::to_string(static_cast<int>(c.xdg)));
        const TempDir dir;
        const fs::path program = dir / "program";
        fs::create_directories(program);
        fs::permissions(program, fs::perms(0555));
        std::optional<std::string> xdg;
        if (c.xdg == Xdg::Absolute) xdg = dir.File("config");
        if (c.xdg == Xdg::Relative) xdg = "config";
        if (c.xdg == Xdg::Empty) xdg = "";
        const qbx::testing::ScopedEnv home("HOME", dir.File("home"));
        const qbx::testing::ScopedEnv config("XDG_CONFIG_HOME", xdg);
        const std::string ini = (program / "Plugins.ini").string();
        EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", ini.c_str()));
        EXPECT_EQ(qbx::testing::ReadAll(dir / c.under / "quillbox" / "virtual-store" /
                                        fs::canonical(program).relative_path() / "Plugins.ini"),
                  "[S]\r\nk=v\r\n");
        fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
    }
}

}  // namespace
