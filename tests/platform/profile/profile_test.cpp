/*
 * Runs the profile string functions, in their A and W forms, on real files in a temporary folder
 * and checks both the values they return and the exact bytes they leave on disk. The fixture class
 * names one INI path per test and remembers the bytes loaded into it, so a test can build the
 * expected file from the original and compare the whole. Calls that might block, need fewer rights
 * or run under a memory limit happen in a forked child, which reports back through its exit
 * status.
 */
#include "platform/profile/profile.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "tests/platform/profile/test_files.h"
#include "tests/support/sanitizers.h"
#include "tests/support/scoped_env.h"

using qbx::testing::Fixture;
using qbx::testing::ReadFile;
using qbx::testing::TempDir;
using qbx::testing::WriteFile;

namespace {

// Windows-1251 bytes of the Cyrillic names in mixed.ini.
const std::string kCheckSection = "\xcf\xf0\xee\xe2\xe5\xf0\xea\xe0";       // Проверка
// Differs from kCheckSection in the first byte alone, 0xef for 0xcf, so a lookup with it succeeds
// only if case is folded for Cyrillic letters as well as ASCII.
const std::string kCheckSectionLower = "\xef\xf0\xee\xe2\xe5\xf0\xea\xe0";  // проверка
const std::string kKey = "\xca\xeb\xfe\xf7";                                // Ключ
const std::string kKeyLower = "\xea\xeb\xfe\xf7";                           // ключ
const std::string kValue = "\xc7\xed\xe0\xf7\xe5\xed\xe8\xe5";              // Значение

// Reads through the A form and checks the rules that hold for any non-empty buffer: the count
// leaves out the final NUL, is below the size, and a NUL stands at that index. The size must be at
// least 1, as no count is below 0.
std::string Get(const char* section, const char* key, const char* def, const std::string& file,
                DWORD size = 1024) {
    // Filled with '#' so that a NUL found at the returned index must have been written by the
    // call.
    std::string buf(size, '#');
    DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, file.c_str());
    EXPECT_LT(n, size);
    EXPECT_EQ(buf[n], '\0');
    // Cut by the count and not at the first NUL, so lists keep their inner NULs: two names come
    // back as "One\0Two\0", 8 characters.
    return buf.substr(0, n);
}

// Runs `body` in a child process; its exit status (3 when it threw), or nullopt when it did
// not end within `seconds` (it is killed then) or died of a signal.
std::optional<int> ExitStatusWithin(const std::function<int()>& body, int seconds) {
    // The child gets a copy of the test's memory, so the body can use captured variables, but what
    // it changes there never reaches the parent. The exit status is the one result that comes
    // back.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Stays 3 if the body throws. The exception must not leave this block, or the child would
        // carry on as a second copy of the test program.
        int status = 3;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    // A pidfd becomes readable when its process ends, which gives poll a wait with a time limit
    // that waitpid does not offer. If it cannot be opened, the child counts as not ended and is
    // killed.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd ready{pidfd, POLLIN, 0};
    const bool ended = pidfd >= 0 && ::poll(&ready, 1, seconds * 1000) == 1;
    // Must come before waitpid, which would otherwise block on a child that hangs. The pid still
    // belongs to the child here, because it has not been reaped yet.
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (pidfd >= 0) ::close(pidfd);
    // A child that was killed by a signal within the time has ended but has no exit status, so it
    // gives nullopt like one that ran too long.
    if (!ended || !WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

// GoogleTest builds a new object for each test, so each starts with its own folder and no
// Plugins.ini in it. Tests that need a file call Load or WriteFile first; others rely on its
// absence.
class ProfileFile : public ::testing::Test {
protected:
    // Can be called again within a test to start over, as the table-driven tests do for each case.
    void Load(const std::string& fixture) {
        original_ = Fixture("profile/" + fixture);
        WriteFile(path_, original_);
    }
    std::string Contents() const { return ReadFile(path_); }

    // Must stay declared before path_, whose initializer uses it; members are initialized in
    // declaration order.
    TempDir dir_;
    std::string path_ = dir_.File("Plugins.ini");
    // The bytes last written by Load. It stays empty in tests that write the file themselves, so
    // comparing with it makes sense only after Load.
    std::string original_;
};

// Each lookup uses "dflt" as the default, so an entry that is present but empty can be told from
// one that is not found.
TEST_F(ProfileFile, ReadsEntriesOfMixedFile) {
    Load("mixed.ini");
    struct Case {
        std::string section, key, expected;
    } cases[] = {
        {"Spell", "Lang", "ru"},
        {"SPELL", "dict", "C:\\Dicts\\ru.dic"},  // quotes and blanks around them removed
        {"Glyphveil", "Options", "+FILL,+ADR=me@example.com"},  // blanks inside the brackets
        {"glyphveil", "quoted", "single"},
        {"Glyphveil", "Mismatched", "\"half"},
        {"Glyphveil", "Empty", ""},  // present and empty: not the default
        {kCheckSectionLower, kKeyLower, kValue},
        {"spell", "Extra", "second spell section"},  // a repeated section adds to the first
        {"Spell", "junk line without equals", "dflt"},
        {"Glyphveil", ";Options", "dflt"},  // comment
        {"Glyphveil", "Missing", "dflt"},
        {"Missing", "Options", "dflt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Get(c.section.c_str(), c.key.c_str(), "dflt", path_), c.expected)
            << c.section << "/" << c.key;
    }
}

// The value holds a NUL and bytes outside ASCII. The count 7 covers a, NUL, 0x01, 0x7f, 0x98, 0xff
// and z; the comparison takes 8 bytes to include the terminator.
TEST_F(ProfileFile, ValueBytesPassThrough) {
    Load("mixed.ini");
    std::array<char, 32> buf{};
    DWORD n = GetPrivateProfileStringA(kCheckSection.c_str(), "BIN", "", buf.data(), buf.size(),
                                       path_.c_str());
    ASSERT_EQ(n, 7u);
    EXPECT_EQ(std::string(buf.data(), n + 1), std::string("a\0\x01\x7f\x98\xffz\0", 8));
}

// The same entries must come out of CRLF, LF, CR and mixed files. Lookups ignore case, while the
// lists give each name as the file spells it: the key asked for as "A" is listed as "a".
TEST_F(ProfileFile, EveryLineEndingReadsTheSame) {
    for (const char* fixture :
         {"endings_crlf.ini", "endings_lf.ini", "endings_cr.ini", "endings_mixed.ini"}) {
        SCOPED_TRACE(fixture);
        Load(fixture);
        EXPECT_EQ(Get("one", "A", "", path_), "1");
        EXPECT_EQ(Get("One", "b", "", path_), "two");
        EXPECT_EQ(Get("Two", "c", "", path_), "3");
        // A null section lists the section names, and a section with a null key lists its keys.
        // Each name ends in a NUL that is part of the count.
        EXPECT_EQ(Get(nullptr, nullptr, "", path_), std::string("One\0Two\0", 8));
        EXPECT_EQ(Get("One", nullptr, "", path_), std::string("a\0B\0", 4));
    }
}

// The default loses its trailing blanks and keeps its leading ones, and a null default acts as an
// empty string. Reading must not create the file.
TEST_F(ProfileFile, DefaultWhenFileIsMissing) {
    EXPECT_EQ(Get("Glyphveil", "Options", "+FILL,+ADR=", path_), "+FILL,+ADR=");
    EXPECT_EQ(Get("Glyphveil", "Options", "  keep leading  \t ", path_), "  keep leading");
    EXPECT_EQ(Get("Glyphveil", "Options", nullptr, path_), "");
    EXPECT_FALSE(std::filesystem::exists(path_));
}

// The size includes the terminator: 11 bytes hold all ten digits, 10 hold nine, and 1 holds just
// the NUL. A value from the file and a default are cut alike.
TEST_F(ProfileFile, CopyIsCutToTheBuffer) {
    WriteFile(path_, "[S]\r\nk=0123456789\r\n");
    struct Case {
        DWORD size;
        std::string expected;
    } cases[] = {{11, "0123456789"}, {10, "012345678"}, {5, "0123"}, {2, "0"}, {1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(Get("S", "k", "", path_, c.size), c.expected) << c.size;
        EXPECT_EQ(Get("S", "missing", "0123456789", path_, c.size), c.expected) << c.size;
    }
}

// With size 0 there is no room even for a NUL, so nothing may be written. The call is made
// directly because Get expects a count below the size.
TEST_F(ProfileFile, SizeZeroLeavesBufferAlone) {
    WriteFile(path_, "[S]\r\nk=v\r\n");
    char buf[4] = {'x', 'y', 'z', 'w'};
    EXPECT_EQ(GetPrivateProfileStringA("S", "k", "d", buf, 0, path_.c_str()), 0u);
    EXPECT_EQ(std::string(buf, 4), "xyzw");
}

// The repeated [spell] section is listed once, under its first spelling, and its key Extra joins
// the keys of the first copy. Comments and lines without an equals sign are not listed as keys.
TEST_F(ProfileFile, ListsSectionsAndKeys) {
    Load("mixed.ini");
    EXPECT_EQ(Get(nullptr, "ignored", "", path_),
              std::string("Spell\0Glyphveil\0", 16) + kCheckSection + std::string("\0", 1));
    EXPECT_EQ(Get("spell", nullptr, "", path_), std::string("Lang\0Dict\0Extra\0", 16));
    EXPECT_EQ(Get("Glyphveil", nullptr, "", path_),
              std::string("Options\0Quoted\0Mismatched\0Empty\0", 32));
    // A missing section gives an empty list. The default is not used here, unlike in a lookup of a
    // single key.
    EXPECT_EQ(Get("Missing", nullptr, "dflt", path_), "");
}

// A list that does not fit ends in two NULs, so its count is the size minus 2, where a cut single
// value gives the size minus 1.
TEST_F(ProfileFile, CutListEndsInTwoNuls) {
    WriteFile(path_, "[S]\r\nalpha=1\r\nbeta=2\r\n");
    std::array<char, 16> buf;
    buf.fill('#');
    // "alpha\0beta\0\0" needs 12 bytes.
    EXPECT_EQ(GetPrivateProfileStringA("S", nullptr, "", buf.data(), 12, path_.c_str()), 11u);
    // Exactly enough room: 6 bytes for "alpha" and 5 for "beta", each with its NUL, make the count
    // 11, and the twelfth byte is the NUL that closes the list.
    EXPECT_EQ(std::string(buf.data(), 12), std::string("alpha\0beta\0\0", 12));
    buf.fill('#');
    EXPECT_EQ(GetPrivateProfileStringA("S", nullptr, "", buf.data(), 9, path_.c_str()), 7u);
    // With 9 bytes, 7 are kept ("alpha", NUL, "b") and two NULs follow. The tenth byte is still
    // '#', which shows that the call stayed within its size.
    EXPECT_EQ(std::string(buf.data(), 10), std::string("alpha\0b\0\0#", 10));
}

// Each write changes exactly the bytes it must; every other line of the file stays as it was.
TEST_F(ProfileFile, WritesChangeOnlyTheirLines) {
    // The end of the fixture, after which a new section must be appended.
    const std::string tail = "Extra=second spell section\r\n";
    struct Case {
        const char* name;
        // An absent value deletes the key, and an absent key as well deletes the whole section;
        // nullopt is passed to the call as a null pointer.
        std::optional<std::string> section, key, value;
        std::string from, to;  // the expected file is the original with `from` replaced by `to`
    } cases[] = {
        {"change value", "GLYPHVEIL", "options", "+FILL", "Options=+FILL,+ADR=me@example.com\r\n",
         "Options=+FILL\r\n"},
        {"change value with blanks", "Spell", "Lang", "en", "Lang = ru\r\n", "Lang=en\r\n"},
        {"new key goes before the blank lines ending its section", kCheckSectionLower, "New", "x",
         "z\r\n   \r\n", "z\r\nNew=x\r\n   \r\n"},
        {"new key in a section ending in a comment", "Glyphveil", "New", "x",
         ";Options=commented out\r\n", ";Options=commented out\r\nNew=x\r\n"},
        {"new section at the end", "Other", "Key", "v=w", tail, tail + "[Other]\r\nKey=v=w\r\n"},
        {"delete key", "Glyphveil", "QUOTED", std::nullopt, "Quoted='single'\r\n", ""},
        {"delete section", kCheckSection, std::nullopt, std::nullopt,
         "[" + kCheckSection + "]\r\n" + kKey + "=" + kValue + "\r\nBin=a" +
             std::string("\0\x01\x7f\x98\xffz", 6) + "\r\n   \r\n",
         ""},
        {"delete missing key", "Glyphveil", "Nothing", std::nullopt, "", ""},
        {"delete missing section", "Nothing", std::nullopt, std::nullopt, "", ""},
        {"same value", "Spell", "Extra", "second spell section", "", ""},
    };
    // A changed line keeps the key's spelling from the file but not the blanks around the equals
    // sign: writing "options" leaves "Options=", and "Lang = ru" becomes "Lang=en".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load("mixed.ini");
        // Takes its argument by reference because the pointer it returns points into the string; a
        // by-value parameter would be gone before the write uses it.
        auto ptr = [](const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; };
        ASSERT_EQ(
            WritePrivateProfileStringA(ptr(c.section), ptr(c.key), ptr(c.value), path_.c_str()),
            TRUE);
        std::string expected = original_;
        // An empty `from` means that the file must come out unchanged, as when deleting something
        // missing or writing the same value.
        if (!c.from.empty()) {
            auto at = expected.find(c.from);
            ASSERT_NE(at, std::string::npos);
            expected.replace(at, c.from.size(), c.to);
        }
        EXPECT_EQ(Contents(), expected);
        if (c.section && c.key) {
            EXPECT_EQ(Get(c.section->c_str(), c.key->c_str(), "<none>", path_),
                      c.value ? *c.value : "<none>");
        }
    }
}

// Names given with blanks around them name the same section and key as without.
TEST_F(ProfileFile, BlanksAroundGivenNamesAreIgnored) {
    ASSERT_EQ(WritePrivateProfileStringA(" S\t", "\tk ", "v", path_.c_str()), TRUE);
    ASSERT_EQ(WritePrivateProfileStringA("S", "k", "w", path_.c_str()), TRUE);
    ASSERT_EQ(WritePrivateProfileStringA("  S  ", "  k  ", "x", path_.c_str()), TRUE);
    // The names are stored without the blanks they were given with, so the three writes hit one
    // entry, and the last value wins.
    EXPECT_EQ(Contents(), "[S]\r\nk=x\r\n");
    EXPECT_EQ(Get(" s ", " K ", "dflt", path_), "x");
    EXPECT_EQ(Get(" s ", nullptr, "", path_), std::string("k\0", 2));
    ASSERT_EQ(WritePrivateProfileStringA(" S ", " k ", nullptr, path_.c_str()), TRUE);
    // Deleting the last key of a section leaves its header; the section goes only when the key is
    // null too.
    EXPECT_EQ(Contents(), "[S]\r\n");
    ASSERT_EQ(WritePrivateProfileStringA(" S ", nullptr, nullptr, path_.c_str()), TRUE);
    EXPECT_EQ(Contents(), "");
}

// The fixture holds [Spell] at its start and [spell] at its end. Stopping after the first match
// would leave the second copy, whose keys would then still be found.
TEST_F(ProfileFile, DeletingASectionRemovesEveryCopy) {
    Load("mixed.ini");
    ASSERT_EQ(WritePrivateProfileStringA("Spell", nullptr, nullptr, path_.c_str()), TRUE);
    std::string expected = original_;
    auto first = expected.find("[Spell]");
    // The header of the next section is searched for with the blanks it has inside its bracket in
    // the fixture.
    expected.erase(first, expected.find("[  Glyphveil") - first);
    expected.erase(expected.find("[spell]"));  // the second copy runs to the end
    EXPECT_EQ(Contents(), expected);
    // Extra stood in the second copy, so this lookup fails only if that copy is gone too.
    EXPECT_EQ(Get("Spell", "Extra", "gone", path_), "gone");
}

// An empty value is written as "k=", whereas a null one would delete the key. New sections follow
// directly, with no blank line between.
TEST_F(ProfileFile, CreatesFileWithCrLf) {
    ASSERT_EQ(WritePrivateProfileStringA("Glyphveil", "Options", "+FILL", path_.c_str()), TRUE);
    ASSERT_EQ(WritePrivateProfileStringA("Glyphveil", "Second", "2", path_.c_str()), TRUE);
    ASSERT_EQ(WritePrivateProfileStringA("Other", "k", "", path_.c_str()), TRUE);
    EXPECT_EQ(Contents(), "[Glyphveil]\r\nOptions=+FILL\r\nSecond=2\r\n[Other]\r\nk=\r\n");
}

// Without the added line ending, the new text would run into the last line as "x=1y=2". The ending
// added is CRLF even in a file that uses LF, and the existing LF stays.
TEST_F(ProfileFile, LastLineWithoutEndingGetsOne) {
    WriteFile(path_, "[A]\nx=1");
    ASSERT_EQ(WritePrivateProfileStringA("A", "y", "2", path_.c_str()), TRUE);
    EXPECT_EQ(Contents(), "[A]\nx=1\r\ny=2\r\n");
    WriteFile(path_, "[A]\nx=1");
    ASSERT_EQ(WritePrivateProfileStringA("B", "y", "2", path_.c_str()), TRUE);
    EXPECT_EQ(Contents(), "[A]\nx=1\r\n[B]\r\ny=2\r\n");
}

// Deleting what is not there counts as success, and must not leave an empty file as a side effect.
TEST_F(ProfileFile, DeletionsOnMissingFileCreateNothing) {
    EXPECT_EQ(WritePrivateProfileStringA("A", "k", nullptr, path_.c_str()), TRUE);
    EXPECT_EQ(WritePrivateProfileStringA("A", nullptr, nullptr, path_.c_str()), TRUE);
    EXPECT_FALSE(std::filesystem::exists(path_));
}

// A write without a section or without a file name is refused, as is a line break in the value,
// the key or the section. The file must stay the same after all of these.
TEST_F(ProfileFile, RefusedWritesLeaveTheFile) {
    Load("mixed.ini");
    EXPECT_EQ(WritePrivateProfileStringA(nullptr, "k", "v", path_.c_str()), FALSE);
    EXPECT_EQ(WritePrivateProfileStringA(nullptr, nullptr, nullptr, path_.c_str()), FALSE);
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "v", nullptr), FALSE);
    // A line break would add lines of its own.
    EXPECT_EQ(WritePrivateProfileStringA("Glyphveil", "Options", "a\r\n[Spell]", path_.c_str()),
              FALSE);
    EXPECT_EQ(WritePrivateProfileStringA("Glyphveil", "Op\ntions", "a", path_.c_str()), FALSE);
    EXPECT_EQ(WritePrivateProfileStringA("Glyph\rveil", "Options", "a", path_.c_str()), FALSE);
    EXPECT_EQ(Contents(), original_);
}

// A write may create the file but not the folder it belongs in, and a folder standing where the
// file should be is not replaced.
TEST_F(ProfileFile, UnwritablePlacesFail) {
    std::string inMissingFolder = dir_.File("no-such-folder/Plugins.ini");
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "v", inMissingFolder.c_str()), FALSE);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("no-such-folder")));
    std::filesystem::create_directory(dir_.File("folder.ini"));
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "v", dir_.File("folder.ini").c_str()), FALSE);
}

// Runs `write` in a child process that is not the superuser (permissions do not bind the
// superuser) and returns its result.
BOOL WriteAsOrdinaryUser(const std::function<BOOL()>& write) {
    // The child's exit status carries the result: 1 for TRUE, 0 for FALSE and 99 when it could not
    // change user. The environment is inherited, so variables set by the test hold in the child
    // too.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. When the tests run as an ordinary user, the child simply stays that user.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        ::_exit(write() == TRUE ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 99) << "could not drop privileges";
    return WEXITSTATUS(status) == 1 ? TRUE : FALSE;
}

TEST_F(ProfileFile, ReadOnlyFileOrFolderIsLeftAlone) {
    Load("mixed.ini");
    auto write = [&] {
        return WritePrivateProfileStringA("Glyphveil", "Options", "x", path_.c_str());
    };
    // The folder is open to everyone, so the file's own mode is what must cause the refusal.
    // Replacing the file by a rename would be allowed here, and the write must still respect 0444.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
    EXPECT_EQ(WriteAsOrdinaryUser(write), FALSE);
    EXPECT_EQ(Contents(), original_);

    // A folder that may not be written: the write goes to the user's own copy
    // (profile_user_copy_test), and nothing in the folder changes.
    const TempDir config;
    // The child may run as another user, who must be able to create the copy in this folder.
    ASSERT_EQ(::chmod(config.path().c_str(), 0777), 0);
    const qbx::testing::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
    ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
    // Now the reverse: the file may be written, but nothing may be created beside it.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);
    EXPECT_EQ(WriteAsOrdinaryUser(write), TRUE);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    EXPECT_EQ(Contents(), original_);
    // One entry means that Plugins.ini is still there alone, with no temporary file next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(std::filesystem::exists(config / "quillbox" / "virtual-store" /
                                        std::filesystem::canonical(dir_.path()).relative_path() /
                                        "Plugins.ini"));

    // The same child writes in place once the folder is writable again, so the refusal above
    // was the permissions.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    EXPECT_EQ(WriteAsOrdinaryUser(write), TRUE);
    EXPECT_EQ(Get("Glyphveil", "Options", "", path_), "x");
}

// A write puts new contents in place of the old file, so the mode has to be carried over. Through
// a link it is the target that changes, while the link stays a link.
TEST_F(ProfileFile, ReplaceKeepsModeAndLinks) {
    Load("mixed.ini");
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
    ASSERT_EQ(WritePrivateProfileStringA("Glyphveil", "Options", "x", path_.c_str()), TRUE);
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    std::string link = dir_.File("link.ini");
    std::filesystem::create_symlink(path_, link);
    ASSERT_EQ(WritePrivateProfileStringA("Glyphveil", "Options", "y", link.c_str()), TRUE);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Get("Glyphveil", "Options", "", path_), "y");
    // Only the file and the link remain: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              2);
}

// On failure returns 010000, a bit outside the 07777 mask, so it can never equal the mode of an
// existing file.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 010000;
}

// Sets the umask for the life of the object.
class Umask {
public:
    // umask returns the previous mask when it sets the new one, which is the value to restore. The
    // mask belongs to the whole process, hence the restore at the end of the scope.
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

TEST_F(ProfileFile, ANewFileIsTheUsersAloneAndAnExistingOneKeepsItsMode) {
    // No umask to narrow it: the mode is the one the write chose.
    const Umask permissive(0);
    ASSERT_EQ(WritePrivateProfileStringA("Glyphveil", "Options", "+FILL,+ADR=ivan@example.ru",
                                         path_.c_str()),
              TRUE);
    EXPECT_EQ(ModeOf(path_), 0600u);
    EXPECT_EQ(Get("Glyphveil", "Options", "", path_), "+FILL,+ADR=ivan@example.ru");
    // Later writes replace the file and keep the mode.
    ASSERT_EQ(WritePrivateProfileStringA("Glyphveil", "Options", "+FILL", path_.c_str()), TRUE);
    EXPECT_EQ(ModeOf(path_), 0600u);
    EXPECT_EQ(Get("Glyphveil", "Options", "", path_), "+FILL");

    // A file shared on purpose stays shared.
    const std::string shared = dir_.File("Shared.ini");
    WriteFile(shared, "[Other]\r\nk=v\r\n");
    // Set explicitly, so that the starting mode does not depend on how WriteFile creates the file
    // or on the cleared umask.
    ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
    ASSERT_EQ(WritePrivateProfileStringA("Glyphveil", "Options", "x", shared.c_str()), TRUE);
    EXPECT_EQ(ModeOf(shared), 0644u);
    EXPECT_EQ(Get("Glyphveil", "Options", "", shared), "x");
    EXPECT_EQ(Get("Other", "k", "", shared), "v");
}

// Runs `write` in a child process that is stopped should it hang, and returns its result.
BOOL WriteInChild(const std::function<BOOL()>& write) {
    // The child's alarm is not handled, so after ten seconds SIGALRM ends it and waitpid returns
    // with a status that is not a normal exit.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
        ::_exit(write() == TRUE ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that was stopped also yields FALSE below, so without this check a hang would pass in
    // a test that expects the write to be refused.
    EXPECT_TRUE(WIFEXITED(status)) << "the write did not finish";
    return WIFEXITED(status) && WEXITSTATUS(status) == 1 ? TRUE : FALSE;
}

TEST_F(ProfileFile, LinkToAMissingFileCreatesItsTarget) {
    std::filesystem::create_directory(dir_.File("real"));
    std::string link = dir_.File("link.ini");
    // The link's target is relative to the folder of the link, not to the working directory, so
    // the file must appear in dir_ under "real".
    std::filesystem::create_symlink("real/target.ini", link);
    EXPECT_EQ(WriteInChild([&] {
                  return WritePrivateProfileStringA("S", "k", "v", link.c_str());
              }),
              TRUE);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(dir_.File("real/target.ini")), "[S]\r\nk=v\r\n");

    // A link into a folder that does not exist cannot be written.
    std::string nowhere = dir_.File("nowhere.ini");
    std::filesystem::create_symlink("missing/target.ini", nowhere);
    EXPECT_EQ(WriteInChild([&] {
                  return WritePrivateProfileStringA("S", "k", "v", nowhere.c_str());
              }),
              FALSE);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("missing")));
}

// Leftovers are recognized by a leading dot, the full file name and ".tmp-", whatever follows. The
// first two names match and go; the others have a different suffix, belong to Other.ini or lack
// the dot, and must stay.
TEST_F(ProfileFile, WriteRemovesTemporaryFilesOfDeadWriters) {
    Load("mixed.ini");
    for (const char* name : {".Plugins.ini.tmp-4242-0", ".Plugins.ini.tmp-Ab12Cd",
                             ".Plugins.ini.backup", ".Other.ini.tmp-1-0", "Plugins.ini.tmp-1-0"}) {
        WriteFile(dir_.File(name), "left");
    }
    ASSERT_EQ(WritePrivateProfileStringA("Glyphveil", "Options", "x", path_.c_str()), TRUE);
    EXPECT_FALSE(std::filesystem::exists(dir_.File(".Plugins.ini.tmp-4242-0")));
    EXPECT_FALSE(std::filesystem::exists(dir_.File(".Plugins.ini.tmp-Ab12Cd")));
    EXPECT_TRUE(std::filesystem::exists(dir_.File(".Plugins.ini.backup")));
    EXPECT_TRUE(std::filesystem::exists(dir_.File(".Other.ini.tmp-1-0")));
    EXPECT_TRUE(std::filesystem::exists(dir_.File("Plugins.ini.tmp-1-0")));
}

TEST_F(ProfileFile, AnsiFileNameIsTheUtf8Name) {
    // "Папка" in Windows-1251 names the folder that the file system spells in UTF-8.
    std::filesystem::create_directory(dir_.path() / u8"Папка");
    std::string ansi = dir_.path().string() + "/\xcf\xe0\xef\xea\xe0/Plugins.ini";
    ASSERT_EQ(WritePrivateProfileStringA("S", "k", "v", ansi.c_str()), TRUE);
    // Read back under the UTF-8 name, which shows that the bytes were converted and no second
    // folder or file was used.
    EXPECT_EQ(ReadFile((dir_.path() / u8"Папка" / "Plugins.ini").string()), "[S]\r\nk=v\r\n");
    EXPECT_EQ(Get("S", "k", "", ansi), "v");
}

TEST_F(ProfileFile, OnlyRegularFilesAreReadOrWritten) {
    // One comment line, a byte longer than 16 MiB. The entry that follows it in the file would be
    // found as "v" by a reader without a size limit.
    const std::string big(16u * 1024 * 1024 + 1, ';');
    // A device is only read here: a writer that took it for a file would, run as root, put a
    // regular file in its place in /dev.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        bool write;
    } cases[] = {
        {"link to /dev/zero", [](const std::string& p) { ::symlink("/dev/zero", p.c_str()); },
         false},
        {"FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, true},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, true},
        {"file over 16 MiB", [&](const std::string& p) { WriteFile(p, big + "\n[S]\nk=v\n"); },
         true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.File("Plugins" + std::to_string(++index) + ".ini");
        c.make(path);
        // lstat describes the link itself and opens nothing, so it does not block on the FIFO. The
        // inode and mode show later whether the object was replaced.
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        // In a child, so that a call that blocks fails the test instead of hanging it.
        const auto status = ExitStatusWithin(
            [&] {
                char buf[64];
                const DWORD n = GetPrivateProfileStringA("S", "k", "dflt", buf, sizeof buf,
                                                         path.c_str());
                const bool readDefault = n == 4 && std::string(buf) == "dflt";
                // Starts with '#', so that a NUL in the first place shows that the call emptied
                // the buffer.
                char list[64] = {'#', '#'};
                const DWORD listed = GetPrivateProfileStringA(nullptr, nullptr, "", list,
                                                              sizeof list, path.c_str());
                const bool listedNone = listed == 0 && list[0] == '\0';
                // Where writing is not to be tried, the left side is already true and the call is
                // skipped.
                const bool refused =
                    !c.write || WritePrivateProfileStringA("S", "k", "w", path.c_str()) == FALSE;
                return readDefault && listedNone && refused ? 0 : 1;
            },
            20);
        // Fails on 1 for a wrong result, on 3 for an exception, and on nullopt for a call that
        // blocked or died of a signal.
        EXPECT_EQ(status, 0);
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

TEST_F(ProfileFile, WideFormsNameTheFileExactly) {
    // "é" has no place in the ANSI code page: through the A forms the folder would be "Jos?".
    const std::filesystem::path folder = dir_.path() / u8"Jos\u00e9";
    std::filesystem::create_directory(folder);
    const std::u16string file = (folder / "Plugins.ini").u16string();
    const std::u16string value = u"\u0410\u0434\u0440\u0435\u0441 \u4e2d";  // Адрес 中
    ASSERT_EQ(WritePrivateProfileStringW(u"Glyphveil", u"Options", value.c_str(), file.c_str()),
              TRUE);
    EXPECT_EQ(ReadFile((folder / "Plugins.ini").string()),
              "[Glyphveil]\r\nOptions=\xc0\xe4\xf0\xe5\xf1 ?\r\n");  // stored in the code page
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "Jos?"));

    char16_t buf[16];
    // Seven UTF-16 units: five letters, a space and the "?" that took the place of the character
    // the code page lacks. Names are matched without regard to case here too.
    EXPECT_EQ(GetPrivateProfileStringW(u"glyphveil", u"OPTIONS", u"", buf, 16, file.c_str()), 7u);
    EXPECT_EQ(std::u16string(buf), u"\u0410\u0434\u0440\u0435\u0441 ?");
    // nSize counts UTF-16 units; a cut copy still ends in a NUL.
    EXPECT_EQ(GetPrivateProfileStringW(u"Glyphveil", u"Options", u"", buf, 4, file.c_str()), 3u);
    EXPECT_EQ(std::u16string(buf), u"\u0410\u0434\u0440");
    EXPECT_EQ(GetPrivateProfileStringW(u"Glyphveil", u"Missing", u"dflt  ", buf, 16, file.c_str()),
              4u);
    EXPECT_EQ(std::u16string(buf), u"dflt");
    // "Glyphveil" and its NUL make 10; the comparison takes 11 units to include the NUL that ends
    // the list.
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 16, file.c_str()), 10u);
    EXPECT_EQ(std::u16string(buf, 11), std::u16string(u"Glyphveil\0\0", 11));

    ASSERT_EQ(WritePrivateProfileStringW(u"Glyphveil", u"Options", nullptr, file.c_str()), TRUE);
    EXPECT_EQ(ReadFile((folder / "Plugins.ini").string()), "[Glyphveil]\r\n");
    EXPECT_EQ(WritePrivateProfileStringW(u"S", u"k", u"line\nbreak", file.c_str()), FALSE);
}

TEST_F(ProfileFile, RunningOutOfMemoryIsAFailedCallNotAnAbort) {
#ifdef QBX_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    // A file the functions accept, which they cannot hold in memory under the limit below.
    WriteFile(path_, "[S]\nk=" + std::string(12u * 1024 * 1024, 'v') + "\n");
    // Done in a child because the lowered limit would otherwise stay in force for the tests that
    // follow.
    const auto status = ExitStatusWithin(
        [&] {
            // The first number in statm is the size of the address space in pages. The limit is
            // set 4 MiB above it, too little for the 12 MiB value.
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            const rlim_t room = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (4u << 20);
            const rlimit limit{room, room};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
            char buf[16] = {'#'};
            const DWORD n = GetPrivateProfileStringA("S", "k", "d", buf, sizeof buf, path_.c_str());
            char16_t wide[16] = {u'#'};
            // Widens the path byte by byte, which is correct as long as it is plain ASCII.
            const std::u16string widePath(path_.begin(), path_.end());
            const DWORD w =
                GetPrivateProfileStringW(u"S", u"k", u"d", wide, 16, widePath.c_str());
            const BOOL written = WritePrivateProfileStringA("S", "k", "x", path_.c_str());
            // Each call must report failure in its own way: the reads return 0 with an empty
            // string, not the default "d", and the write returns FALSE.
            return n == 0 && buf[0] == '\0' && w == 0 && wide[0] == u'\0' && written == FALSE
                       ? 0
                       : 1;
        },
        20);
    EXPECT_EQ(status, 0);
    // The 7 bytes besides the value are "[S]" with its line feed (4), "k=" (2) and the last line
    // feed (1).
    EXPECT_EQ(std::filesystem::file_size(path_), 12u * 1024 * 1024 + 7);  // left as it was
#endif
}

}  // namespace
