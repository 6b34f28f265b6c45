// qbxreg end to end: the built program run against a fresh hive per test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/qbxreg/format.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "tests/platform/registry/registry_test_support.h"
#include "tests/platform/registry/small_filesystem.h"
#include "tests/support/run_program.h"

namespace {

using qbx::registry::Key;

using Result = qbx::testing::Outcome;

const std::string kTool = qbx::testing::BuiltProgram("qbxreg");

// The pointers borrow the characters of kTool and of args, so args must outlive the returned
// vector and stay unchanged until execv has run. The closing nullptr is how execv finds the end of
// the list.
std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    // A signal may interrupt the wait before the child has ended. Without the retry the child
    // would stay unreaped and its status would be read from the initial 0.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return qbx::testing::StatusOf(status);
}

// Runs qbxreg with standard input from a pipe (so not a terminal) holding `input`; with a
// `stackBytes` limit on the stack of its main thread when that is not 0.
Result RunTool(const std::vector<std::string>& args, const std::string& input = "",
               rlim_t stackBytes = 0) {
    qbx::testing::RunOptions options;
    options.input = input;
    options.stackBytes = stackBytes;
    return qbx::testing::RunProgram(kTool, args, options);
}

// Runs qbxreg on a terminal, answering its one question with `answer`. Returns what the
// terminal showed.
Result RunOnTerminal(std::vector<std::string> args, const std::string& answer) {
    // The argument list is built before the fork, so the child has nothing to do but execv.
    auto argv = Argv(args);
    int master = -1;
    // forkpty makes the terminal the child's standard input, output and error alike. That is why
    // error messages land in r.out here and r.err stays empty.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execv(kTool.c_str(), argv.data());
        // Reached when execv fails. _exit skips the exit handlers and the stdio buffers copied
        // from the test process, which exit would run and flush a second time.
        _exit(127);
    }
    Result r;
    if (pid < 0) return r;
    bool answered = false;
    while (true) {
        char buffer[1024];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the program has gone
        r.out.append(buffer, static_cast<std::size_t>(n));
        // The search covers the text gathered so far and not the last buffer, because the question
        // may arrive split over two reads. The answered flag keeps the reply from being sent again
        // when later output comes in, since the question stays in r.out.
        if (!answered && r.out.find("(Yes/No)? ") != std::string::npos) {
            const std::string line = answer + "\n";
            if (write(master, line.data(), line.size()) < 0) break;
            answered = true;
        }
    }
    // The terminal is closed before the wait. If the loop was left because a write failed, the
    // program may still be reading from the terminal, and the hang-up ends that read; waiting
    // first could block for good.
    close(master);
    r.status = ExitStatus(pid);
    return r;
}

// Counts line feeds, so an unfinished last line adds nothing. A check for one line therefore also
// fails on a message that lacks its line feed.
std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The stored bytes of one value, read through the registry itself.
struct Stored {
    LONG rc = -1;
    DWORD type = 0;
    std::string data;
};

// Works inside the test process, so the checks do not depend on what qbxreg prints. The path and
// the name are taken as stored bytes, in Windows-1251 where they go beyond ASCII, while the tool's
// arguments are UTF-8. When the key cannot be opened, rc tells why and the data stays empty; a
// missing key and a missing value both show as ERROR_FILE_NOT_FOUND.
Stored ReadStored(HKEY root, const char* path, const char* name) {
    Stored s;
    Key key;
    s.rc = Key::Open(root, path, key);
    if (s.rc != ERROR_SUCCESS) return s;
    qbx::registry::Value value;
    s.rc = qbx::registry::ReadValue(key.get(), name, value);
    s.type = value.type;
    s.data.assign(value.data.begin(), value.data.end());
    return s;
}

// The empty class gives the tests their suite name; folder() and hive() come from the base.
class Qbxreg : public qbx::registry::testing::TempHive {};

}  // namespace

TEST_F(Qbxreg, HelpExplainsEveryCommand) {
    for (const char* flag : {"--help", "/?", "-h"}) {
        const Result r = RunTool({flag});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.err, "") << flag;
        for (const char* word : {"query KEY", "add KEY", "delete KEY", "export KEY FILE", "/ve",
                                 "REG_DWORD", "HKCR", "/f"})
            EXPECT_NE(r.out.find(word), std::string::npos) << flag << ": " << word;
    }
    // Help is also recognised after a command name, where a key would otherwise be required.
    EXPECT_EQ(RunTool({"query", "--help"}).status, 0);
}

// A help word that follows /v or /d is that option's argument. The expected data is built with an
// explicit length, since a plain literal would stop at its first NUL: "help" and its NUL make 5
// bytes.
TEST_F(Qbxreg, HelpWordsAsNamesAndDataAreStoredNotTakenForHelp) {
    struct Case {
        std::vector<std::string> args;
        const char* name;  // the value then stored under HKCU\Words
        std::string data;
    } cases[] = {
        {{"add", "HKCU\\Words", "/v", "w", "/d", "help"}, "w", std::string("help\0", 5)},
        {{"add", "HKCU\\Words", "/v", "help", "/d", "--help"}, "help", std::string("--help\0", 7)},
        {{"add", "HKCU\\Words", "/v", "-h", "/d", "/?"}, "-h", std::string("/?\0", 3)},
        {{"add", "HKCU\\Words", "/v", "after", "/f", "--", "/?"}, nullptr, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        const Result r = RunTool(c.args);
        // A null name marks the case that must be refused as bad usage.
        if (c.name) {
            EXPECT_EQ(r.status, 0) << shown << r.err;
            EXPECT_EQ(r.out, "The operation completed successfully.\n") << shown;
            EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, "Words", c.name).data, c.data) << shown;
        } else {
            // After "--" a help word is an operand like any other: here one too many.
            EXPECT_EQ(r.status, 2) << shown;
            EXPECT_EQ(r.out, "") << shown;
        }
    }
    // The same rule holds for query: -h after /v names the value stored by the third case, whose
    // data is the text "/?".
    const Result q = RunTool({"query", "HKCU\\Words", "/v", "-h"});
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(q.out, "\nHKEY_CURRENT_USER\\Words\n    -h    REG_SZ    /?\n\n");
}

TEST_F(Qbxreg, AddThenQueryInTheFamiliarLayout) {
    ASSERT_EQ(RunTool({"add", "HKCU\\Software\\Test", "/v", "Name", "/d", "Привет мир"}).status, 0);
    ASSERT_EQ(RunTool({"add", "HKCU\\Software\\Test", "/v", "num", "/t", "REG_DWORD", "/d", "42"})
                  .status,
              0);
    ASSERT_EQ(RunTool({"add", "HKCU\\Software\\Test", "/ve", "/d", "default"}).status, 0);
    ASSERT_EQ(RunTool({"add", "HKCU\\Software\\Test\\Sub"}).status, 0);

    // Without /s the values of the key are listed, the default one first, and then its direct
    // subkeys by path alone. Sub's own values would not be shown.
    const Result r = RunTool({"query", "HKEY_CURRENT_USER\\Software\\Test"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "\n"
              "HKEY_CURRENT_USER\\Software\\Test\n"
              "    (Default)    REG_SZ    default\n"
              "    Name    REG_SZ    Привет мир\n"
              "    num    REG_DWORD    0x2a\n"
              "\n"
              "HKEY_CURRENT_USER\\Software\\Test\\Sub\n");

    // Letter case does not matter for finding a key or a value, but the output mixes two
    // spellings: the path below the root is echoed as typed, while the value name comes back as it
    // was stored. The short root name is written out in full.
    const Result one = RunTool({"query", "hkcu\\software\\test", "/v", "NAME"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, "\nHKEY_CURRENT_USER\\software\\test\n    Name    REG_SZ    Привет мир\n\n");
    const Result def = RunTool({"query", "HKCU\\Software\\Test", "/ve"});
    EXPECT_EQ(def.out, "\nHKEY_CURRENT_USER\\Software\\Test\n    (Default)    REG_SZ    default\n\n");
}

TEST_F(Qbxreg, StringsAreStoredInTheAnsiCodePageWithTheirNul) {
    ASSERT_EQ(RunTool({"add", "HKCU\\Ключ", "/v", "Имя", "/d", "Привет"}).status, 0);
    // Ключ, Имя and Привет in Windows-1251; the name matches in another letter case.
    const Stored s = ReadStored(HKEY_CURRENT_USER, "\xEA\xEB\xFE\xF7", "\xC8\xCC\xDF");
    EXPECT_EQ(s.rc, ERROR_SUCCESS);
    EXPECT_EQ(s.type, REG_SZ);
    // Six letters of one byte each and the NUL make 7 bytes. Stored as UTF-8 the same word would
    // take 13.
    EXPECT_EQ(s.data, std::string("\xCF\xF0\xE8\xE2\xE5\xF2\0", 7));
    // An empty /d stores just the NUL.
    ASSERT_EQ(RunTool({"add", "HKCU\\Ключ", "/v", "empty", "/d", ""}).status, 0);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, "\xCA\xEB\xFE\xF7", "empty").data, std::string(1, '\0'));
}

TEST_F(Qbxreg, DataOfEachType) {
    struct Case {
        const char* type;
        const char* data;
        DWORD stored_type;
        std::string bytes;
        const char* shown;
    } cases[] = {
        {"REG_DWORD", "42", REG_DWORD, std::string("\x2A\0\0\0", 4), "0x2a"},
        {"reg_dword", "0xDEADBEEF", REG_DWORD, "\xEF\xBE\xAD\xDE", "0xdeadbeef"},
        {"REG_DWORD", "4294967295", REG_DWORD, "\xFF\xFF\xFF\xFF", "0xffffffff"},
        {"REG_QWORD", "0x100000000", REG_QWORD, std::string("\0\0\0\0\1\0\0\0", 8),
         "0x100000000"},
        {"REG_BINARY", "00ff10", REG_BINARY, std::string("\0\xFF\x10", 3), "00FF10"},
        {"REG_EXPAND_SZ", "%HOME%", REG_EXPAND_SZ, std::string("%HOME%\0", 7), "%HOME%"},
        {"REG_NONE", "", REG_NONE, "", ""},
        // Numbers without data are 0, as with the familiar tool.
        {"REG_DWORD", "", REG_DWORD, std::string(4, '\0'), "0x0"},
        {"REG_QWORD", "", REG_QWORD, std::string(8, '\0'), "0x0"},
    };
    // The cases all write the same value, so from the second one on /f is needed: there is no
    // terminal on which to confirm the overwrite. Numbers are stored with the lowest byte first:
    // 42 is 2A 00 00 00, and 0x100000000 sets the fifth of eight bytes.
    for (const Case& c : cases) {
        const Result add = RunTool({"add", "HKCU\\T", "/v", "v", "/t", c.type, "/d", c.data, "/f"});
        ASSERT_EQ(add.status, 0) << c.type << " " << c.data << ": " << add.err;
        const Stored s = ReadStored(HKEY_CURRENT_USER, "T", "v");
        EXPECT_EQ(s.type, c.stored_type) << c.type;
        EXPECT_EQ(s.data, c.bytes) << c.type << " " << c.data;
        const Result q = RunTool({"query", "HKCU\\T", "/v", "v"});
        // The type name is made from the stored type, so a type typed as "reg_dword" must come
        // back as REG_DWORD.
        EXPECT_EQ(q.out, "\nHKEY_CURRENT_USER\\T\n    v    " + qbx::qbxreg::TypeName(c.stored_type) +
                             "    " + c.shown + "\n\n")
            << c.type;
    }
}

TEST_F(Qbxreg, BadUsageIsOneLineAndChangesNothing) {
    ASSERT_EQ(RunTool({"add", "HKCU\\Keep", "/v", "v", "/d", "original"}).status, 0);
    // Most of the add cases carry /f, so that a refusal cannot come from the missing confirmation,
    // which exits with 1 and not 2. The number 4294967296 is one more than 32 bits hold, "abc" as
    // binary data has an odd count of hex digits, and "zz" has none.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", "HKCU"},
        {"query"},
        {"query", "HKLM\\Software"},
        {"query", "Software\\Keep"},
        {"query", "HKCU\\Keep", "/v"},
        {"query", "HKCU\\Keep", "/v", "a", "/ve"},
        {"query", "HKCU\\Keep", "/v", "a", "/v", "b"},
        {"query", "HKCU\\Keep", "extra"},
        {"query", "HKCU\\Keep", "/d", "x"},
        {"query", "HKCU\\Keep\\\\Deeper"},
        {"add", "HKCU\\Keep", "/v", "v", "/t", "REG_MULTI_SZ", "/d", "x", "/f"},
        {"add", "HKCU\\Keep", "/v", "v", "/t", "REG_DWORD", "/d", "abc", "/f"},
        {"add", "HKCU\\Keep", "/v", "v", "/t", "REG_DWORD", "/d", "-1", "/f"},
        {"add", "HKCU\\Keep", "/v", "v", "/t", "REG_DWORD", "/d", "4294967296", "/f"},
        {"add", "HKCU\\Keep", "/v", "v", "/t", "REG_BINARY", "/d", "abc", "/f"},
        {"add", "HKCU\\Keep", "/v", "v", "/t", "REG_BINARY", "/d", "zz", "/f"},
        {"add", "HKCU\\Keep", "/v", "v", "/d", "日本", "/f"},  // not in Windows-1251
        {"add", "HKCU\\Keep", "/v", "日本", "/d", "x", "/f"},
        {"add", "HKCU\\Keep\\日本"},
        {"add", "HKCU\\Keep", "/v", "v", "/d", "\xC3\x28", "/f"},  // not UTF-8
        {"export", "HKCU\\Keep"},
        {"delete", "HKCU\\Keep", "/s"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        const Result r = RunTool(args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(Lines(r.err), 1u) << shown << r.err;
        // rfind with position 0 can match at the start alone, so this asks whether the message
        // begins with the prefix.
        EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << shown << r.err;
    }
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, "Keep", "v").data, std::string("original\0", 9));
    // The add case with an unconvertible subkey name must fail before it creates a key, so Keep
    // still has no subkeys.
    std::vector<std::string> names;
    Key keep;
    ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, "Keep", keep), ERROR_SUCCESS);
    ASSERT_EQ(qbx::registry::ListSubkeys(keep.get(), names), ERROR_SUCCESS);
    EXPECT_TRUE(names.empty());
}

TEST_F(Qbxreg, MissingKeyOrValue) {
    ASSERT_EQ(RunTool({"add", "HKCU\\Here", "/v", "v", "/d", "1"}).status, 0);
    // Something well named but not there exits with 1, apart from the 2 of bad usage. The key Here
    // exists, yet its default value was not set, so /ve fails too. A search with /s that finds
    // nothing prints no closing count either.
    const std::vector<std::vector<std::string>> cases = {
        {"query", "HKCU\\Nowhere"},
        {"query", "HKCU\\Here", "/v", "missing"},
        {"query", "HKCU\\Here", "/ve"},
        {"query", "HKCU\\Here", "/v", "missing", "/s"},
        {"query", "HKCR\\glyvel.Data"},
        {"delete", "HKCU\\Nowhere", "/f"},
        {"delete", "HKCU\\Here", "/v", "missing", "/f"},
        {"export", "HKCU\\Nowhere", (folder() / "out.reg").string()},
    };
    for (const auto& args : cases) {
        const Result r = RunTool(args);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
        EXPECT_EQ(r.out, "") << args[0] << " " << args[1];
        EXPECT_EQ(r.err, "ERROR: The system was unable to find the specified registry key or value.\n");
    }
    EXPECT_FALSE(std::filesystem::exists(folder() / "out.reg"));
    // Nothing was created on the way.
    Key key;
    EXPECT_EQ(Key::Open(HKEY_CURRENT_USER, "Nowhere", key), ERROR_FILE_NOT_FOUND);
    // HKCR lies at Software\Classes below HKCU. Had the query of HKCR\glyvel.Data created its path
    // while looking, Software would now exist.
    EXPECT_EQ(Key::Open(HKEY_CURRENT_USER, "Software", key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Qbxreg, WithoutATerminalOverwriteAndDeleteNeedF) {
    ASSERT_EQ(RunTool({"add", "HKCU\\K", "/v", "v", "/d", "old"}).status, 0);
    struct Case {
        // The first case spells the value "V": it must be recognised as the stored "v", and so as
        // an overwrite.
        std::vector<std::string> args;
    } refused[] = {
        {{"add", "HKCU\\K", "/v", "V", "/d", "new"}},
        {{"delete", "HKCU\\K", "/v", "v"}},
        {{"delete", "HKCU\\K"}},
    };
    for (const Case& c : refused) {
        // Even a "yes" waiting on standard input is not taken as an answer.
        const Result r = RunTool(c.args, "yes\n");
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(Lines(r.err), 1u) << c.args[0];
        EXPECT_NE(r.err.find("/f"), std::string::npos) << r.err;
        EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, "K", "v").data, std::string("old\0", 4));
    }
    // A value that does not exist yet needs no confirmation.
    EXPECT_EQ(RunTool({"add", "HKCU\\K", "/v", "fresh", "/d", "1"}).status, 0);

    const Result add = RunTool({"add", "HKCU\\K", "/v", "v", "/d", "new", "/f"});
    EXPECT_EQ(add.status, 0);
    EXPECT_EQ(add.out, "The operation completed successfully.\n");
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, "K", "v").data, std::string("new\0", 4));
    EXPECT_EQ(RunTool({"delete", "HKCU\\K", "/v", "v", "/f"}).status, 0);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, "K", "v").rc, ERROR_FILE_NOT_FOUND);
    // Deleting one value leaves its neighbour in place. Deleting the key below takes the neighbour
    // with it, after which the lookup already fails at opening the key.
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, "K", "fresh").rc, ERROR_SUCCESS);
    EXPECT_EQ(RunTool({"delete", "HKCU\\K", "/f"}).status, 0);
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, "K", "fresh").rc, ERROR_FILE_NOT_FOUND);
}

TEST_F(Qbxreg, OnATerminalItAsks) {
    ASSERT_EQ(RunTool({"add", "HKCU\\K\\Sub", "/v", "v", "/d", "old"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        const char* answer;
        int status;
        const char* after;  // the stored data of Sub's v afterwards; nullptr: gone
    } cases[] = {
        {{"add", "HKCU\\K\\Sub", "/v", "v", "/d", "new"}, "no", 1, "old"},
        {{"add", "HKCU\\K\\Sub", "/v", "v", "/d", "new"}, "yes", 0, "new"},
        {{"delete", "HKCU\\K\\Sub", "/v", "v"}, "n", 1, "new"},
        {{"delete", "HKCU\\K"}, "", 1, "new"},
        {{"delete", "HKCU\\K"}, "Y", 0, nullptr},
    };
    // The cases share one hive and build on each other, so their order matters. "no" keeps "old",
    // "yes" stores "new", "n" and an empty answer leave "new" alone, and "Y" at last deletes K
    // together with Sub. An empty answer counts as a refusal.
    for (const Case& c : cases) {
        const Result r = RunOnTerminal(c.args, c.answer);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " answered " << c.answer << ": " << r.out;
        EXPECT_NE(r.out.find("(Yes/No)? "), std::string::npos) << r.out;
        const Stored s = ReadStored(HKEY_CURRENT_USER, "K\\Sub", "v");
        if (c.after) {
            EXPECT_EQ(s.data, std::string(c.after) + '\0') << c.args[0] << " " << c.answer;
        } else {
            EXPECT_EQ(s.rc, ERROR_FILE_NOT_FOUND);
        }
    }
}

TEST_F(Qbxreg, RootsCannotBeDeleted) {
    ASSERT_EQ(RunTool({"add", "HKCR\\.qbx"}).status, 0);
    // A root is recognised under its short name, its full name and with a trailing backslash. /f
    // is given, so the refusal does not come from a missing confirmation.
    for (const char* root : {"HKCU", "HKCR", "HKEY_CURRENT_USER\\"}) {
        const Result r = RunTool({"delete", root, "/f"});
        EXPECT_EQ(r.status, 1) << root;
        EXPECT_EQ(r.err, "ERROR: A root key cannot be deleted.\n");
    }
    Key key;
    // HKCR is stored inside HKCU, so this key would be gone if any of the three calls had emptied
    // its root.
    EXPECT_EQ(Key::Open(HKEY_CLASSES_ROOT, ".qbx", key), ERROR_SUCCESS);
}

TEST_F(Qbxreg, ClassesRootIsTheClassesKeyOfTheCurrentUser) {
    // The two names are checked in both directions: written through HKCR and read through HKCU
    // here, then the other way round below.
    ASSERT_EQ(RunTool({"add", "HKCR\\glyvel.Data\\CLSID", "/ve", "/d", "{1234}"}).status, 0);
    const Result r = RunTool({"query", "HKCU\\Software\\Classes\\glyvel.Data\\CLSID"});
    EXPECT_EQ(r.out, "\nHKEY_CURRENT_USER\\Software\\Classes\\glyvel.Data\\CLSID\n"
                     "    (Default)    REG_SZ    {1234}\n");
    ASSERT_EQ(RunTool({"add", "HKCU\\Software\\Classes\\.qbx", "/ve", "/d", "x"}).status, 0);
    const Result view = RunTool({"query", "HKEY_CLASSES_ROOT"});
    // The view keeps the root name that was asked for and does not show the place below HKCU.
    // CLSID is missing because a query without /s goes down one level.
    EXPECT_EQ(view.out, "\nHKEY_CLASSES_ROOT\n\nHKEY_CLASSES_ROOT\\.qbx\nHKEY_CLASSES_ROOT\\glyvel.Data\n");
}

TEST_F(Qbxreg, QueryWholeTree) {
    ASSERT_EQ(RunTool({"add", "HKCU\\A", "/v", "top", "/d", "1"}).status, 0);
    ASSERT_EQ(RunTool({"add", "HKCU\\A\\b", "/v", "x", "/t", "REG_DWORD", "/d", "7"}).status, 0);
    ASSERT_EQ(RunTool({"add", "HKCU\\A\\C\\d", "/v", "x", "/d", "deep"}).status, 0);
    const Result all = RunTool({"query", "HKCU\\A", "/s"});
    EXPECT_EQ(all.status, 0);
    // A key comes before its subkeys, and siblings are ordered without regard to letter case: b
    // stands before C, although C has the smaller byte. C holds no values but is still listed.
    EXPECT_EQ(all.out,
              "\nHKEY_CURRENT_USER\\A\n    top    REG_SZ    1\n"
              "\nHKEY_CURRENT_USER\\A\\b\n    x    REG_DWORD    0x7\n"
              "\nHKEY_CURRENT_USER\\A\\C\n"
              "\nHKEY_CURRENT_USER\\A\\C\\d\n    x    REG_SZ    deep\n");
    // With /v the keys without a match are left out, so A and C disappear, and a count of the
    // matches closes the output.
    const Result found = RunTool({"query", "HKCU\\A", "/s", "/v", "X"});
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out,
              "\nHKEY_CURRENT_USER\\A\\b\n    x    REG_DWORD    0x7\n"
              "\nHKEY_CURRENT_USER\\A\\C\\d\n    x    REG_SZ    deep\n"
              "\nEnd of search: 2 match(es) found.\n");
}

TEST_F(Qbxreg, QueryAndExportWalkADeepTreeWithoutDeepRecursion) {
    // Deep enough that a walk taking a stack frame per level overflows the small stack.
    constexpr int kDepth = 20000;
    // 512 KiB over 20000 levels leaves about 26 bytes a level, too little for a stack frame that
    // saves anything. At the 5000 levels used further down it is still just 104 bytes.
    constexpr rlim_t kStack = 512 * 1024;
    std::string path = "Deep";
    for (int i = 0; i < kDepth; ++i) path += "\\k";
    {
        // The inner block closes the key before the tool reads the tree and before RegDeleteTreeA
        // removes it.
        Key bottom;
        ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, path, bottom), ERROR_SUCCESS);
        static const BYTE kData[] = "end";
        ASSERT_EQ(RegSetValueExA(bottom.get(), "Leaf", 0, REG_SZ, kData, sizeof kData),
                  ERROR_SUCCESS);
    }
    const Result found = RunTool({"query", "HKCU\\Deep", "/s", "/v", "Leaf"}, "", kStack);
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, "\nHKEY_CURRENT_USER\\" + path + "\n    Leaf    REG_SZ    end\n" +
                             "\nEnd of search: 1 match(es) found.\n");

    // The whole tree: every key once, the deepest last (the output grows with the square of the
    // depth, so a shallower tree).
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Deep"), ERROR_SUCCESS);
    std::string shallow = "Deep";
    // With 5000 levels the paths average about 5000 characters, which makes some 25 MB of output.
    // The full 20000 levels would give sixteen times as much.
    for (int i = 0; i < kDepth / 4; ++i) shallow += "\\k";
    Key created;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, shallow, created), ERROR_SUCCESS);
    const Result all = RunTool({"query", "HKCU\\Deep", "/s"}, "", kStack);
    ASSERT_EQ(all.status, 0) << all.err;
    // A key without values prints two lines, a blank one and its path. There are 5001 keys, Deep
    // itself included, so 10002 lines.
    EXPECT_EQ(Lines(all.out), 2u * (kDepth / 4 + 1));
    EXPECT_TRUE(all.out.ends_with("\nHKEY_CURRENT_USER\\" + shallow + "\n"));
    const auto file = folder() / "deep.reg";
    const Result exported = RunTool({"export", "HKCU\\Deep", file.string()}, "", kStack);
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(ReadFile(file).ends_with("\n[HKEY_CURRENT_USER\\" + shallow + "]\n\n"));
}

TEST_F(Qbxreg, ExportWritesARegFile) {
    ASSERT_EQ(RunTool({"add", "HKCU\\E", "/ve", "/d", "def \"quoted\" C:\\path"}).status, 0);
    ASSERT_EQ(RunTool({"add", "HKCU\\E", "/v", "n", "/t", "REG_DWORD", "/d", "0x2a"}).status, 0);
    ASSERT_EQ(RunTool({"add", "HKCU\\E\\Ключ", "/v", "bin", "/t", "REG_BINARY", "/d", "0001ff"})
                  .status,
              0);
    const auto file = folder() / "out.reg";
    const Result r = RunTool({"export", "HKCU\\E", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole file is compared, so nothing may stand before the header. Quotes and backslashes
    // inside a string are doubled up with a backslash, a dword is padded to eight hex digits, and
    // the key name stored in Windows-1251 is written as UTF-8.
    EXPECT_EQ(ReadFile(file),
              "Windows Registry Editor Version 5.00\n"
              "\n[HKEY_CURRENT_USER\\E]\n"
              "@=\"def \\\"quoted\\\" C:\\\\path\"\n"
              "\"n\"=dword:0000002a\n"
              "\n[HKEY_CURRENT_USER\\E\\Ключ]\n"
              "\"bin\"=hex:00,01,ff\n"
              "\n");

    // An existing file is kept unless /y says otherwise.
    WriteFile(file, "mine");
    const Result refused = RunTool({"export", "HKCU\\E", file.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("/y"), std::string::npos);
    EXPECT_EQ(ReadFile(file), "mine");
    EXPECT_EQ(RunTool({"export", "HKCU\\E", file.string(), "/y"}).status, 0);
    EXPECT_EQ(ReadFile(file).rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
    // A folder that does not exist: a clear failure.
    const Result bad = RunTool({"export", "HKCU\\E", (folder() / "no" / "such.reg").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(Lines(bad.err), 1u);
}

TEST_F(Qbxreg, ExportRefusesNamesThatWouldWriteLinesOfTheirOwn) {
    // Written out as it is, this name would end its own line, open a section for the key Run and
    // add a value there. The file would then describe a key that the hive does not hold.
    const std::string injected = "x\"=\"\"\n\n[HKEY_CURRENT_USER\\Run]\n\"evil\"=\"1";
    struct Case {
        const char* what;
        std::string key, valueName;
    } cases[] = {
        {"value name with LF", "HKCU\\E1", injected},
        {"value name with CR", "HKCU\\E2", "a\rb"},
        {"key name with LF", "HKCU\\E3\\k]\n[HKEY_CURRENT_USER\\Run", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(RunTool({"add", c.key, "/v", c.valueName, "/d", "1"}).status, 0);
        // The search starts at 5, just past "HKCU\", and so finds the backslash after the first
        // key name. HKCU\E3\k]... gives HKCU\E3; HKCU\E1 has no further backslash and is taken
        // whole.
        const std::string root = c.key.substr(0, c.key.find('\\', 5));
        const auto file = folder() / "out.reg";
        const Result r = RunTool({"export", root, file.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("line break"), std::string::npos) << r.err;
        // The refusal must come before a file is left behind. The next case exports to the same
        // path without /y, and a leftover would make it fail for another reason.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // Quotes and backslashes in names are escaped, not refused.
    ASSERT_EQ(RunTool({"add", "HKCU\\Q", "/v", "a\"b\\c", "/d", "1"}).status, 0);
    const auto file = folder() / "q.reg";
    ASSERT_EQ(RunTool({"export", "HKCU\\Q", file.string()}).status, 0);
    EXPECT_NE(ReadFile(file).find("\n\"a\\\"b\\\\c\"=\"1\"\n"), std::string::npos);
}

TEST_F(Qbxreg, OutputThatCannotBeWrittenIsReported) {
    // The add comes first because the query after it needs the key. It still creates that key,
    // although its own report cannot be written.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"add", "HKCU\\Full", "/v", "v", "/d", "1", "/f"},
          {"query", "HKCU\\Full"}, {"--help"}}) {
        SCOPED_TRACE(args[0]);
        std::string command = qbx::testing::ShellQuoted(kTool);
        for (const std::string& arg : args) command += " " + qbx::testing::ShellQuoted(arg);
        // Standard error to the captured pipe, standard output to the full device.
        const auto run = qbx::testing::RunShell(command + " 2>&1 >/dev/full");
        const std::string& message = run.out;
        // Writes to /dev/full fail with ENOSPC. With buffered output the failure may show no
        // earlier than the flush, so success can be reported only after the flush has been
        // checked.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Lines(message), 1u) << message;
        EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    }
    // The value was stored all the same: only the report was lost.
    EXPECT_EQ(ReadStored(HKEY_CURRENT_USER, "Full", "v").data, std::string("1\0", 2));
}

TEST(QbxregFormat, ShowsWhatOtherProgramsStored) {
    using qbx::qbxreg::ShowData;
    using qbx::qbxreg::TypeName;
    struct Case {
        DWORD type;
        std::vector<BYTE> data;
        const char* shown;
    } cases[] = {
        {REG_SZ, {'a', 'b'}, "ab"},                     // no NUL stored
        {REG_SZ, {'a', 0, 'b', 0}, "a"},                // up to the first NUL
        {REG_SZ, {0xCF, 0xF0, 0xE8, 0}, "При"},         // Windows-1251
        {REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}, "a\\0bc"},
        {REG_DWORD, {1, 2}, "0102"},                    // not four bytes: shown as bytes
        {REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 0x80}, "0x8000000000000000"},
        {REG_BINARY, {}, ""},
        {0x1234, {0xAB}, "AB"},
    };
    // Data that does not fit its type falls back to plain hex bytes, as with a REG_DWORD of two
    // bytes. In REG_MULTI_SZ the NUL between two strings is shown as a backslash and a 0, and the
    // closing NULs are dropped.
    for (const Case& c : cases) EXPECT_EQ(ShowData(c.type, c.data), c.shown) << TypeName(c.type);
    EXPECT_EQ(TypeName(0x1234), "0x00001234");
    EXPECT_EQ(TypeName(REG_MULTI_SZ), "REG_MULTI_SZ");
}

TEST(QbxregFormat, ExportKeepsOddStringsAsBytesAndWrapsLongHex) {
    using qbx::qbxreg::ExportLine;
    // The quoted form is used for a string with one NUL, at its end, and no line break. Other data
    // is written as hex(1), 1 being REG_SZ, so that no byte is lost. An empty name becomes @.
    EXPECT_EQ(ExportLine("s", REG_SZ, {'a', 'b'}), "\"s\"=hex(1):61,62");          // no NUL
    EXPECT_EQ(ExportLine("s", REG_SZ, {'a', 0, 'b', 0}), "\"s\"=hex(1):61,00,62,00");
    EXPECT_EQ(ExportLine("", REG_SZ, {0}), "@=\"\"");
    EXPECT_EQ(ExportLine("s", REG_SZ, {'a', '\n', 0}), "\"s\"=hex(1):61,0a,00");
    EXPECT_EQ(ExportLine("d", REG_DWORD, {1, 2}), "\"d\"=hex(4):01,02");  // not four bytes
    // The number in the parentheses is the type in hex, so type 0x20 gives hex(20).
    EXPECT_EQ(ExportLine("x", 0x20, {7}), "\"x\"=hex(20):07");
    // The prefix takes 11 characters and 60 bytes with their commas take 179. The 190 together
    // need at least three lines of 80.
    const std::string wrapped = ExportLine("long", REG_BINARY, std::vector<BYTE>(60, 0xAB));
    std::size_t start = 0;
    int lines = 0;
    while (start < wrapped.size()) {
        // The last line has no line feed: find returns npos there, and min turns that into the end
        // of the text. start then moves past the size and the loop ends.
        const std::size_t end = std::min(wrapped.find('\n', start), wrapped.size());
        EXPECT_LE(end - start, 80u);
        if (end < wrapped.size()) {
            EXPECT_EQ(wrapped[end - 1], '\\');
        }
        start = end + 1;
        ++lines;
    }
    EXPECT_GT(lines, 1);
    std::string joined;
    // With the backslashes, line feeds and indentation taken out, the text must equal the
    // unwrapped line. This shows that no byte or comma is lost or doubled where a line is broken.
    for (char c : wrapped)
        if (c != '\\' && c != '\n' && c != ' ') joined += c;
    std::string expected = "\"long\"=hex:";
    for (int i = 0; i < 60; ++i) expected += i ? ",ab" : "ab";
    EXPECT_EQ(joined, expected);
}

TEST_F(Qbxreg, ABrokenHiveIsReportedAndLeftAlone) {
    WriteFile(hive(), "definitely not a database");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"query", "HKCU"}, {"add", "HKCU\\X", "/v", "v", "/d", "1"},
          {"delete", "HKCU\\X", "/f"}}) {
        const Result r = RunTool(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(Lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("not a registry database"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(hive().string()), std::string::npos) << r.err;
    }
    // Not even add may replace the file with a new database.
    EXPECT_EQ(ReadFile(hive()), "definitely not a database");
}

TEST_F(Qbxreg, AFullDiskIsNamedAsTheCause) {
    const auto small = folder() / "small";
    std::filesystem::create_directory(small);
    // The callback gives its verdict as a return value and prints the messages to standard error,
    // so a failure can still be explained.
    qbx::registry::testing::WithSmallFilesystem(small, 1 << 20, [&] {
        const auto hiveFile = small / "registry.sqlite";
        // The programs started from here on inherit this variable and so use the hive on the small
        // filesystem.
        setenv("QBX_REGISTRY", hiveFile.c_str(), 1);
        const Result made = RunTool({"add", "HKCU\\Software\\Kept", "/v", "v", "/d", "1"});
        // The order matters: the key has to be stored while there is room, and the rest of the
        // space is taken up afterwards.
        if (made.status != 0 || !qbx::registry::testing::FillUp(small)) return false;
        // A write and a read that needs room (the shared-memory file made anew).
        const Result write =
            RunTool({"add", "HKCU\\Software\\Big", "/v", "v", "/d", std::string(20000, 'x')});
        // SQLite keeps the index of its write-ahead log in the -shm file and must make it again
        // before it can read. Removing it also frees some room, hence the second filling up before
        // the query.
        std::filesystem::remove(hiveFile.string() + "-shm");
        const bool refilled = qbx::registry::testing::FillUp(small);
        const Result read = RunTool({"query", "HKCU\\Software\\Kept"});
        std::fprintf(stderr, "write: %d %s\nread: %d %s\n", write.status, write.err.c_str(),
                     read.status, read.err.c_str());
        const std::string expected =
            "No space left on device for the registry file " + hiveFile.string() + ";";
        auto named = [&](const Result& r) {
            // The message must name the cause and the hive file, and still fit on one line.
            return r.status == 1 && Lines(r.err) == 1 && r.err.find(expected) != std::string::npos;
        };
        return named(write) && refilled && named(read);
    });
}
