#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "registry_test_support.h"
#include "small_filesystem.h"

using qbx::registry::Key;
using qbx::registry::testing::FillUp;
using qbx::registry::testing::TempHive;
using qbx::registry::testing::WithSmallFilesystem;

extern "C" int RegistryFromC(void);

namespace {

const BYTE* Bytes(const char* s) { return reinterpret_cast<const BYTE*>(s); }

// REG_SZ as a Win32 program writes it: the text and its terminating NUL.
LONG SetString(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, Bytes(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

struct Read {
    LONG rc = -1;
    DWORD type = 0xFFFF;
    std::string data;
};

Read ReadValue(HKEY key, const char* name) {
    Read r;
    std::vector<BYTE> buffer(4096);
    DWORD size = static_cast<DWORD>(buffer.size());
    r.rc = RegQueryValueExA(key, name, nullptr, &r.type, buffer.data(), &size);
    if (r.rc == ERROR_SUCCESS) r.data.assign(reinterpret_cast<char*>(buffer.data()), size);
    return r;
}

bool KeyExists(HKEY root, const char* path) {
    Key key;
    return Key::Open(root, path, key) == ERROR_SUCCESS;
}

using Registry = TempHive;

// Runs `body` in a child process that ends with a normal exit, so that whatever it has open
// closes the usual way (SQLite's last connection to close removes the WAL); true when the
// body returned true.
bool InChild(const std::function<bool()>& body) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) std::exit(body() ? 0 : 1);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another process with its own SQLite connection to the hive, in the middle of a transaction
// (`sql` begins it and does its work) until Finish lets it commit or Kill ends it. The
// connection is the child's, so nothing this process does touches its locks.
class HeldOpen {
public:
    HeldOpen(const std::filesystem::path& hive, const std::string& sql) {
        int ready[2];
        int finish[2];
        if (pipe(ready) != 0 || pipe(finish) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(finish[1]);
            sqlite3* db = nullptr;
            if (sqlite3_open(hive.c_str(), &db) != SQLITE_OK) _exit(2);
            sqlite3_busy_timeout(db, 10000);
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) _exit(3);
            if (write(ready[1], "!", 1) != 1) _exit(4);
            char go;
            if (read(finish[0], &go, 1) != 0) _exit(5);  // until the parent closes the pipe
            const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_close(db);
            _exit(committed ? 0 : 6);
        }
        close(ready[1]);
        close(finish[0]);
        finish_ = finish[1];
        char signal = 0;
        holding_ = pid_ > 0 && read(ready[0], &signal, 1) == 1;
        close(ready[0]);
    }
    ~HeldOpen() {
        if (pid_ > 0) Kill();
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    // Whether the child got as far as holding its transaction open.
    bool holding() const { return holding_; }

    // Commits and closes the connection; true when that went well.
    bool Finish() {
        close(finish_);
        int status = 0;
        const bool ok = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) &&
                        WEXITSTATUS(status) == 0;
        pid_ = 0;
        return ok;
    }
    // Ends the child at once: its connection closes without a checkpoint.
    void Kill() {
        kill(pid_, SIGKILL);
        close(finish_);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    int finish_ = -1;
    bool holding_ = false;
};

// A read transaction that has read something, so that it holds its place in the WAL.
constexpr const char* kReading = "BEGIN; SELECT count(*) FROM vals;";

}  // namespace

TEST_F(Registry, CreateSetQueryRoundTrip) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Software\\Kestrane Software\\Quillbox\\Plugins", key),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "Options", "+FILL,+ADR=a@b.c"), ERROR_SUCCESS);
    const Read r = ReadValue(key.get(), "Options");
    EXPECT_EQ(r.rc, ERROR_SUCCESS);
    EXPECT_EQ(r.type, REG_SZ);
    EXPECT_EQ(r.data, std::string("+FILL,+ADR=a@b.c\0", 17));
    EXPECT_TRUE(std::filesystem::exists(hive()));
}

TEST_F(Registry, CreateKeyMakesEveryMissingParent) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "A\\B\\C\\D", key), ERROR_SUCCESS);
    for (const char* path : {"A", "A\\B", "A\\B\\C", "A\\B\\C\\D"})
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, path)) << path;
    // Creating again opens the same key.
    ASSERT_EQ(SetString(key.get(), "v", "1"), ERROR_SUCCESS);
    Key again;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "a\\b\\c\\d", again), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(again.get(), "V").data, std::string("1\0", 2));
}

TEST_F(Registry, OpeningAMissingKeyCreatesNothing) {
    HKEY key = reinterpret_cast<HKEY>(0x1234);
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Missing\\Deeper", &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    std::vector<std::string> names;
    ASSERT_EQ(qbx::registry::ListSubkeys(HKEY_CURRENT_USER, names), ERROR_SUCCESS);
    EXPECT_TRUE(names.empty());
    // Nor through the classes view, nor by querying or deleting values.
    EXPECT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, "glyvel.Data", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, "x").rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(HKEY_CLASSES_ROOT, "x"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(qbx::registry::ListSubkeys(HKEY_CURRENT_USER, names), ERROR_SUCCESS);
    EXPECT_TRUE(names.empty());
}

TEST_F(Registry, NamesKeepTheirCaseAndMatchWithoutIt) {
    // Names arrive as Windows-1251 bytes: "Ключ" and "КЛЮЧ", "Имя" and "иМЯ".
    const char* stored_key = "Software\\\xCA\xEB\xFE\xF7";   // Ключ
    const char* other_case = "SOFTWARE\\\xCA\xCB\xDE\xD7";   // КЛЮЧ
    const char* stored_value = "\xC8\xEC\xFF";               // Имя
    const char* value_other_case = "\xE8\xCC\xDF";           // иМЯ
    {
        Key key;
        ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, stored_key, key), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key.get(), stored_value, "x"), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key.get(), "MixedCase", "y"), ERROR_SUCCESS);
    }
    Key key;
    ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, other_case, key), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key.get(), value_other_case).rc, ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key.get(), "MIXEDCASE").rc, ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key.get(), "mixedcase").rc, ERROR_SUCCESS);

    // Writing under another case changes the value, not its name.
    ASSERT_EQ(SetString(key.get(), "mixedCASE", "z"), ERROR_SUCCESS);
    std::vector<qbx::registry::Value> values;
    ASSERT_EQ(qbx::registry::ListValues(key.get(), values), ERROR_SUCCESS);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "MixedCase");
    EXPECT_EQ(values[0].data, (std::vector<BYTE>{'z', 0}));
    EXPECT_EQ(values[1].name, stored_value);

    // Creating a key under another case opens the existing one, whose name is kept.
    Key same;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, other_case, same), ERROR_SUCCESS);
    std::vector<std::string> names;
    Key software;
    ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, "software", software), ERROR_SUCCESS);
    ASSERT_EQ(qbx::registry::ListSubkeys(software.get(), names), ERROR_SUCCESS);
    EXPECT_EQ(names, std::vector<std::string>{"\xCA\xEB\xFE\xF7"});
    ASSERT_EQ(qbx::registry::ListSubkeys(HKEY_CURRENT_USER, names), ERROR_SUCCESS);
    EXPECT_EQ(names, std::vector<std::string>{"Software"});
}

TEST_F(Registry, DifferentLettersAreDifferentNames) {
    // Е (0xC5) and Ё (0xA8) are different letters; so are the Latin and Cyrillic "A".
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "K", key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "\xC5", "e"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "\xA8", "yo"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "A", "latin"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "\xC0", "cyrillic"), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key.get(), "\xE5").data, std::string("e\0", 2));     // е
    EXPECT_EQ(ReadValue(key.get(), "\xB8").data, std::string("yo\0", 3));    // ё
    EXPECT_EQ(ReadValue(key.get(), "a").data, std::string("latin\0", 6));
    EXPECT_EQ(ReadValue(key.get(), "\xE0").data, std::string("cyrillic\0", 9));  // а
}

TEST_F(Registry, NamesWithTheUnassignedByteAreListedAsGiven) {
    // 0x98 has no character in Windows-1251. A name holding it is still one name: listed with
    // its own bytes, so that what enumeration gives opens the key and reads the value, and
    // apart from a name that has "?" in its place.
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "U\\k\x98", key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "v\x98", "unassigned"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "v?", "question"), ERROR_SUCCESS);
    Key parent;
    ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, "U", parent), ERROR_SUCCESS);
    std::vector<std::string> names;
    ASSERT_EQ(qbx::registry::ListSubkeys(parent.get(), names), ERROR_SUCCESS);
    ASSERT_EQ(names, std::vector<std::string>{"k\x98"});
    Key listed;
    ASSERT_EQ(Key::Open(parent.get(), names[0], listed), ERROR_SUCCESS);
    std::vector<qbx::registry::Value> values;
    ASSERT_EQ(qbx::registry::ListValues(listed.get(), values), ERROR_SUCCESS);
    ASSERT_EQ(values.size(), 2u);
    std::vector<std::string> valueNames{values[0].name, values[1].name};
    std::sort(valueNames.begin(), valueNames.end());
    EXPECT_EQ(valueNames, (std::vector<std::string>{"v?", "v\x98"}));
    EXPECT_EQ(ReadValue(listed.get(), "V\x98").data, std::string("unassigned\0", 11));
    EXPECT_EQ(ReadValue(listed.get(), "v?").data, std::string("question\0", 9));
}

TEST_F(Registry, QuerySizes) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Sizes", key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "v", "abcdef"), ERROR_SUCCESS);  // 7 bytes with the NUL

    struct Case {
        DWORD buffer;
        LONG rc;
        DWORD reported;
        bool copied;
    } cases[] = {
        {7, ERROR_SUCCESS, 7, true},     // exact fit
        {6, ERROR_MORE_DATA, 7, false},  // one byte short
        {1, ERROR_MORE_DATA, 7, false},
        {0, ERROR_MORE_DATA, 7, false},
        {1024, ERROR_SUCCESS, 7, true},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> buffer(1024, 0xEE);
        DWORD size = c.buffer;
        DWORD type = 0;
        EXPECT_EQ(RegQueryValueExA(key.get(), "v", nullptr, &type, buffer.data(), &size), c.rc)
            << c.buffer;
        EXPECT_EQ(size, c.reported) << c.buffer;
        EXPECT_EQ(type, REG_SZ) << c.buffer;
        if (c.copied) {
            EXPECT_EQ(std::memcmp(buffer.data(), "abcdef", 7), 0) << c.buffer;
            EXPECT_EQ(buffer[7], 0xEE) << "wrote past the data, buffer " << c.buffer;
        } else {
            EXPECT_EQ(buffer[0], 0xEE) << "copied into a short buffer " << c.buffer;
        }
    }

    // No data buffer: the size only.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key.get(), "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 7u);
    // Neither data nor size: only whether the value exists, and its type.
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key.get(), "v", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(RegQueryValueExA(key.get(), "nope", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, BytesAreStoredExactly) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Bytes", key), ERROR_SUCCESS);
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"binary", REG_BINARY, all},
        {"embedded NULs", REG_BINARY, std::string("\0a\0\0b\0", 6)},
        {"sz without NUL", REG_SZ, "text"},  // stored as given: no NUL added
        {"sz with two NULs", REG_SZ, std::string("t\0\0", 3)},
        {"empty", REG_SZ, ""},
        {"dword", REG_DWORD, std::string("\x2A\0\0\0", 4)},
        {"odd type", 0x12345678u, "x"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RegSetValueExA(key.get(), c.name, 0, c.type, Bytes(c.data.data()),
                                 static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS)
            << c.name;
    }
    for (const Case& c : cases) {
        const Read r = ReadValue(key.get(), c.name);
        EXPECT_EQ(r.rc, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(r.type, c.type) << c.name;
        EXPECT_EQ(r.data, c.data) << c.name;
    }
    // A shorter length stores only that many bytes.
    ASSERT_EQ(RegSetValueExA(key.get(), "cut", 0, REG_SZ, Bytes("abcdef"), 3), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key.get(), "cut").data, "abc");
    // No data with length 0 is an empty value; no data with a length is refused.
    ASSERT_EQ(RegSetValueExA(key.get(), "none", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key.get(), "none").rc, ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key.get(), "none").data, "");
    EXPECT_EQ(RegSetValueExA(key.get(), "bad", 0, REG_BINARY, nullptr, 4),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ReadValue(key.get(), "bad").rc, ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DefaultValueIsTheEmptyName) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Default", key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), nullptr, "through NULL"), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key.get(), "").data, std::string("through NULL\0", 13));
    ASSERT_EQ(SetString(key.get(), "", "through empty"), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key.get(), nullptr).data, std::string("through empty\0", 14));
    EXPECT_EQ(RegDeleteValueA(key.get(), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key.get(), "").rc, ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DeleteValue) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Del", key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "a", "1"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "b", "2"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key.get(), "A"), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key.get(), "a").rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadValue(key.get(), "b").rc, ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key.get(), "a"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ClassesRootIsAViewOfSoftwareClasses) {
    {  // Written through HKCR, read through HKCU.
        Key key;
        ASSERT_EQ(Key::Create(HKEY_CLASSES_ROOT, "glyvel.Data\\CLSID", key), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key.get(), nullptr, "{guid}"), ERROR_SUCCESS);
        Key seen;
        ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, "Software\\Classes\\glyvel.data\\clsid", seen),
                  ERROR_SUCCESS);
        EXPECT_EQ(ReadValue(seen.get(), nullptr).data, std::string("{guid}\0", 7));
    }
    {  // Written through HKCU, read through HKCR, values directly on the root too.
        Key key;
        ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Software\\Classes\\.qbx", key), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key.get(), nullptr, "Quillbox.Plugin"), ERROR_SUCCESS);
        Key classes;
        ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, "Software\\Classes", classes), ERROR_SUCCESS);
        ASSERT_EQ(SetString(classes.get(), "OnTheRoot", "r"), ERROR_SUCCESS);

        Key seen;
        ASSERT_EQ(Key::Open(HKEY_CLASSES_ROOT, ".QBX", seen), ERROR_SUCCESS);
        EXPECT_EQ(ReadValue(seen.get(), nullptr).data, std::string("Quillbox.Plugin\0", 16));
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, "onTheRoot").data, std::string("r\0", 2));
    }
    std::vector<std::string> names;
    ASSERT_EQ(qbx::registry::ListSubkeys(HKEY_CLASSES_ROOT, names), ERROR_SUCCESS);
    EXPECT_EQ(names, (std::vector<std::string>{".qbx", "glyvel.Data"}));
    // The view holds only what is under Software\Classes.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Software"));
    // Deleting through the view deletes the key behind it.
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "glyvel.Data"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\glyvel.Data"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\.qbx"));
}

TEST_F(Registry, ClassesRootOnItsOwnAlwaysOpens) {
    Key key;
    ASSERT_EQ(Key::Open(HKEY_CLASSES_ROOT, "", key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "x", "1"), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "x").rc, ERROR_FILE_NOT_FOUND);
    Key classes;
    ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, "Software\\Classes", classes), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(classes.get(), "x").rc, ERROR_SUCCESS);
}

TEST_F(Registry, EmptySubkeyGivesANewHandleToTheSameKey) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Same", key), ERROR_SUCCESS);
    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
        HKEY again = nullptr;
        ASSERT_EQ(RegOpenKeyA(key.get(), empty, &again), ERROR_SUCCESS);
        EXPECT_NE(again, key.get());
        ASSERT_EQ(SetString(again, "through copy", "1"), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
        // Closing the copy leaves the original open.
        EXPECT_EQ(ReadValue(key.get(), "through copy").rc, ERROR_SUCCESS);
    }
}

TEST_F(Registry, ClassesRootHandleOnAnEmptyHiveCreatesNothing) {
    Key view;
    ASSERT_EQ(Key::Open(HKEY_CLASSES_ROOT, "", view), ERROR_SUCCESS);
    std::vector<std::string> names;
    ASSERT_EQ(qbx::registry::ListSubkeys(view.get(), names), ERROR_SUCCESS);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(ReadValue(view.get(), "x").rc, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software"));
    // Keys made through the view handle land under Software\Classes.
    Key sub;
    ASSERT_EQ(Key::Create(view.get(), "CLSID\\{x}", sub), ERROR_SUCCESS);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{x}"));
    // Deleting Software\Classes does not break the view handle: it is empty again.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Classes"), ERROR_SUCCESS);
    ASSERT_EQ(qbx::registry::ListSubkeys(view.get(), names), ERROR_SUCCESS);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(SetString(view.get(), "back", "1"), ERROR_SUCCESS);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Classes"));
}

TEST_F(Registry, UsableFromC) { EXPECT_EQ(RegistryFromC(), 0); }

TEST_F(Registry, SeveralThreadsAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kEach; ++i) {
                const std::string name = "t" + std::to_string(t) + "v" + std::to_string(i);
                Key key;
                if (Key::Create(HKEY_CURRENT_USER, "Threads", key) != ERROR_SUCCESS ||
                    SetString(key.get(), name.c_str(), name) != ERROR_SUCCESS ||
                    ReadValue(key.get(), name.c_str()).data != name + '\0')
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    Key key;
    ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, "Threads", key), ERROR_SUCCESS);
    std::vector<qbx::registry::Value> values;
    ASSERT_EQ(qbx::registry::ListValues(key.get(), values), ERROR_SUCCESS);
    EXPECT_EQ(values.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST_F(Registry, AHiveFileDeletedOrReplacedUnderneath) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Before", key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "v", "1"), ERROR_SUCCESS);
    std::filesystem::remove(hive());
    // The old file's keys are gone for their handles; nothing is written into the void.
    EXPECT_EQ(SetString(key.get(), "v", "2"), ERROR_KEY_DELETED);
    EXPECT_EQ(ReadValue(key.get(), "v").rc, ERROR_KEY_DELETED);
    // Calls through the root use a new file at the same place.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "v").rc, ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "after", "3"), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(hive()));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Before"));
    EXPECT_EQ(RegCloseKey(key.release()), ERROR_SUCCESS);

    // Replaced by another file (a restored copy, say): the new file is read.
    const auto copy = folder() / "copy.sqlite";
    ASSERT_EQ(setenv("QBX_REGISTRY", copy.c_str(), 1), 0);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "from copy", "4"), ERROR_SUCCESS);
    ASSERT_EQ(setenv("QBX_REGISTRY", hive().c_str(), 1), 0);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "after").rc, ERROR_SUCCESS);
    std::filesystem::rename(copy, hive());
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "after").rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "from copy").data, std::string("4\0", 2));
}

TEST_F(Registry, PathSeparators) {
    struct Case {
        const char* path;
        LONG rc;
    } cases[] = {
        {"P\\Q", ERROR_SUCCESS},
        {"\\P\\Q", ERROR_SUCCESS},  // a separator at either end is ignored
        {"P\\Q\\", ERROR_SUCCESS},
        {"\\P\\Q\\", ERROR_SUCCESS},
        {"P\\\\Q", ERROR_BAD_PATHNAME},
        {"P\\Q\\\\", ERROR_BAD_PATHNAME},
        {"\\\\P", ERROR_BAD_PATHNAME},
    };
    {
        Key key;
        ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "P\\Q", key), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key.get(), "here", "1"), ERROR_SUCCESS);
    }
    for (const Case& c : cases) {
        Key key;
        EXPECT_EQ(Key::Open(HKEY_CURRENT_USER, c.path, key), c.rc) << c.path;
        if (c.rc == ERROR_SUCCESS) {
            EXPECT_EQ(ReadValue(key.get(), "here").rc, ERROR_SUCCESS) << c.path;
        }
        EXPECT_EQ(Key::Create(HKEY_CURRENT_USER, c.path, key), c.rc) << c.path;
    }
    std::vector<std::string> names;
    ASSERT_EQ(qbx::registry::ListSubkeys(HKEY_CURRENT_USER, names), ERROR_SUCCESS);
    EXPECT_EQ(names, std::vector<std::string>{"P"});
}

TEST_F(Registry, BadHandlesAndPointers) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "H", key), ERROR_SUCCESS);
    HKEY closed = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "H", &closed), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);

    const HKEY bad[] = {nullptr, closed, reinterpret_cast<HKEY>(0x1),
                        reinterpret_cast<HKEY>(0x80000002u), reinterpret_cast<HKEY>(&key)};
    for (HKEY h : bad) {
        HKEY out = nullptr;
        DWORD size = 4;
        BYTE data[4];
        EXPECT_EQ(RegOpenKeyA(h, "x", &out), ERROR_INVALID_HANDLE) << h;
        EXPECT_EQ(RegCreateKeyA(h, "x", &out), ERROR_INVALID_HANDLE) << h;
        EXPECT_EQ(RegQueryValueExA(h, "x", nullptr, nullptr, data, &size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegSetValueExA(h, "x", 0, REG_SZ, Bytes("1"), 2), ERROR_INVALID_HANDLE) << h;
        EXPECT_EQ(RegDeleteValueA(h, "x"), ERROR_INVALID_HANDLE) << h;
        EXPECT_EQ(RegDeleteTreeA(h, "x"), ERROR_INVALID_HANDLE) << h;
        EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE) << h;
        std::vector<std::string> names;
        EXPECT_EQ(qbx::registry::ListSubkeys(h, names), ERROR_INVALID_HANDLE) << h;
    }
    // Closing twice: the second time the handle is unknown.
    HKEY twice = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "H", &twice), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(twice), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(twice), ERROR_INVALID_HANDLE);
    // The roots may be closed; they stay usable.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "H"));

    // NULL out pointers and a reserved pointer.
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "H", nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "New", nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "New"));
    BYTE data[4];
    DWORD reserved = 0;
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExA(key.get(), "x", nullptr, nullptr, data, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(key.get(), "x", &reserved, nullptr, data, &size),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, HandleOfADeletedKey) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Gone\\Child", key), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Gone"), ERROR_SUCCESS);
    EXPECT_EQ(SetString(key.get(), "x", "1"), ERROR_KEY_DELETED);
    EXPECT_EQ(ReadValue(key.get(), "x").rc, ERROR_KEY_DELETED);
    Key sub;
    EXPECT_EQ(Key::Create(key.get(), "Sub", sub), ERROR_KEY_DELETED);
    // A key created anew under the same name is another key.
    Key fresh;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Gone\\Child", fresh), ERROR_SUCCESS);
    EXPECT_EQ(SetString(key.get(), "x", "1"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(key.release()), ERROR_SUCCESS);
}

TEST_F(Registry, DeleteTreeAndDeleteKey) {
    {
        Key key;
        ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "T\\A\\B", key), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key.get(), "deep", "1"), ERROR_SUCCESS);
        ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "T\\C", key), ERROR_SUCCESS);
        ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, "T", key), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key.get(), "top", "1"), ERROR_SUCCESS);
        ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Keep", key), ERROR_SUCCESS);
    }
    // A key with subkeys is not deleted by RegDeleteKeyA.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "T\\A"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "T\\A\\B"));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "t\\c"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "T\\C"));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "T\\C"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_INVALID_PARAMETER);

    // With no subkey, RegDeleteTreeA empties the key and keeps it.
    {
        Key t;
        ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, "T", t), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteTreeA(t.get(), nullptr), ERROR_SUCCESS);
        EXPECT_EQ(ReadValue(t.get(), "top").rc, ERROR_FILE_NOT_FOUND);
        std::vector<std::string> names;
        ASSERT_EQ(qbx::registry::ListSubkeys(t.get(), names), ERROR_SUCCESS);
        EXPECT_TRUE(names.empty());
    }
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "T"));
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "T"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "T"));
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "T"), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Keep"));

    // Values of a deleted tree are gone with it: a new key of that name starts empty.
    Key again;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "T\\A\\B", again), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(again.get(), "deep").rc, ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ListValuesInNameOrderDefaultFirst) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "L", key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "beta", "b"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "Alpha", "a"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), nullptr, "d"), ERROR_SUCCESS);
    const DWORD number = 42;
    ASSERT_EQ(RegSetValueExA(key.get(), "Gamma", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_SUCCESS);
    std::vector<qbx::registry::Value> values;
    ASSERT_EQ(qbx::registry::ListValues(key.get(), values), ERROR_SUCCESS);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].name, "");
    EXPECT_EQ(values[1].name, "Alpha");
    EXPECT_EQ(values[2].name, "beta");
    EXPECT_EQ(values[3].name, "Gamma");
    EXPECT_EQ(values[3].type, REG_DWORD);
    EXPECT_EQ(values[3].data, (std::vector<BYTE>{42, 0, 0, 0}));

    qbx::registry::Value one;
    ASSERT_EQ(qbx::registry::ReadValue(key.get(), "ALPHA", one), ERROR_SUCCESS);
    EXPECT_EQ(one.name, "Alpha");
    EXPECT_EQ(one.data, (std::vector<BYTE>{'a', 0}));
    EXPECT_EQ(qbx::registry::ReadValue(key.get(), "delta", one), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, FollowsTheEnvironment) {
    const auto second = folder() / "nested" / "second.sqlite";
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "where", "first"), ERROR_SUCCESS);
    Key first_key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Bound", first_key), ERROR_SUCCESS);

    ASSERT_EQ(setenv("QBX_REGISTRY", second.c_str(), 1), 0);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "where").rc, ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "where", "second"), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(second));  // parent folder made as needed
    // A handle stays with the hive it was opened in.
    ASSERT_EQ(SetString(first_key.get(), "v", "1"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Bound"));

    ASSERT_EQ(setenv("QBX_REGISTRY", hive().c_str(), 1), 0);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "where").data, std::string("first\0", 6));
    Key bound;
    ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, "Bound", bound), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(bound.get(), "v").rc, ERROR_SUCCESS);
}

TEST_F(Registry, ANewHiveAndItsFoldersAreForTheUserAlone) {
    const mode_t saved = umask(022);
    const auto hiveFile = folder() / "config" / "quillbox" / "registry.sqlite";
    ASSERT_EQ(setenv("QBX_REGISTRY", hiveFile.c_str(), 1), 0);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Options", "+FILL,+ADR=ivan@example.ru"),
              ERROR_SUCCESS);
    umask(saved);
    auto mode = [](const std::filesystem::path& p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
    };
    EXPECT_EQ(mode(folder() / "config"), 0700u);
    EXPECT_EQ(mode(folder() / "config" / "quillbox"), 0700u);
    EXPECT_EQ(mode(hiveFile), 0600u);
    {
        // The WAL files exist while a connection uses the hive; the last one to close removes
        // them. A reader in another process keeps them there to be looked at.
        HeldOpen reader(hiveFile, kReading);
        ASSERT_TRUE(reader.holding());
        for (const char* sidecar : {"-wal", "-shm"}) {
            const std::filesystem::path p = hiveFile.string() + sidecar;
            ASSERT_TRUE(std::filesystem::exists(p)) << sidecar;
            EXPECT_EQ(mode(p), 0600u) << sidecar;
        }
        EXPECT_TRUE(reader.Finish());
    }
    // An existing folder and file keep the modes they have.
    const auto shared = folder() / "shared";
    std::filesystem::create_directory(shared);
    chmod(shared.c_str(), 0755);
    TempHive::WriteFile(shared / "hive.sqlite", "");
    chmod((shared / "hive.sqlite").c_str(), 0640);
    ASSERT_EQ(setenv("QBX_REGISTRY", (shared / "hive.sqlite").c_str(), 1), 0);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "v", "1"), ERROR_SUCCESS);
    EXPECT_EQ(mode(shared), 0755u);
    EXPECT_EQ(mode(shared / "hive.sqlite"), 0640u);
}

TEST_F(Registry, ARelativePathStaysWithItsFileWhenTheFolderChanges) {
    const auto saved = std::filesystem::current_path();
    std::filesystem::create_directory(folder() / "elsewhere");
    std::filesystem::current_path(folder());
    ASSERT_EQ(setenv("QBX_REGISTRY", "relative.sqlite", 1), 0);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "v", "1"), ERROR_SUCCESS);
    std::filesystem::current_path(folder() / "elsewhere");
    // Now the same name means another file: a new, empty hive.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "v").rc, ERROR_FILE_NOT_FOUND);
    std::filesystem::current_path(folder());
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "v").rc, ERROR_SUCCESS);
    std::filesystem::current_path(saved);
    EXPECT_TRUE(std::filesystem::exists(folder() / "relative.sqlite"));
    EXPECT_TRUE(std::filesystem::exists(folder() / "elsewhere" / "relative.sqlite"));
}

TEST(RegistryPath, FromTheEnvironment) {
    const char* saved_reg = getenv("QBX_REGISTRY");
    const char* saved_xdg = getenv("XDG_CONFIG_HOME");
    const char* saved_home = getenv("HOME");
    const std::string reg = saved_reg ? saved_reg : "";
    const std::string xdg = saved_xdg ? saved_xdg : "";
    const std::string home = saved_home ? saved_home : "";

    setenv("HOME", "/home/someone", 1);
    setenv("QBX_REGISTRY", "/tmp/x/hive.sqlite", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(qbx::registry::HivePath(), "/tmp/x/hive.sqlite");
    setenv("QBX_REGISTRY", "", 1);
    EXPECT_EQ(qbx::registry::HivePath(), "/cfg/quillbox/registry.sqlite");
    unsetenv("QBX_REGISTRY");
    EXPECT_EQ(qbx::registry::HivePath(), "/cfg/quillbox/registry.sqlite");
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: ignored
    EXPECT_EQ(qbx::registry::HivePath(), "/home/someone/.config/quillbox/registry.sqlite");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(qbx::registry::HivePath(), "/home/someone/.config/quillbox/registry.sqlite");

    auto restore = [](const char* name, const char* saved, const std::string& value) {
        if (saved) setenv(name, value.c_str(), 1);
        else unsetenv(name);
    };
    restore("QBX_REGISTRY", saved_reg, reg);
    restore("XDG_CONFIG_HOME", saved_xdg, xdg);
    restore("HOME", saved_home, home);
}

TEST_F(Registry, AFullDiskIsReportedAsSuchAndLosesNothing) {
    const auto small = folder() / "small";
    std::filesystem::create_directory(small);
    WithSmallFilesystem(small, 1 << 20, [&] {
        const auto hiveFile = small / "registry.sqlite";
        setenv("QBX_REGISTRY", hiveFile.c_str(), 1);
        const std::string big(20000, 'x');
        const LONG first = SetString(HKEY_CURRENT_USER, "kept", "1");
        if (first != ERROR_SUCCESS || !FillUp(small)) {
            std::fprintf(stderr, "could not set up: %ld, %s\n", static_cast<long>(first),
                        std::strerror(errno));
            return false;
        }
        const LONG full = SetString(HKEY_CURRENT_USER, "big", big);
        Key key;
        const LONG fullCreate = Key::Create(HKEY_CURRENT_USER, std::string(3000, 'k'), key);
        const Read kept = ReadValue(HKEY_CURRENT_USER, "kept");
        // Without its shared-memory file, even a read needs room: SQLite reports that as an
        // I/O error of that file, and only errno says why.
        std::filesystem::remove(hiveFile.string() + "-shm");
        const bool refilled = FillUp(small);
        const LONG fullRead = ReadValue(HKEY_CURRENT_USER, "kept").rc;
        std::filesystem::remove(small / "filler");
        const LONG roomAgain = SetString(HKEY_CURRENT_USER, "big", big);
        qbx::registry::Value written;
        const LONG readBack = qbx::registry::ReadValue(HKEY_CURRENT_USER, "big", written);
        std::fprintf(stderr, "full disk: %ld, %ld; kept %ld; read %ld; with room again %ld, %ld\n",
                     static_cast<long>(full), static_cast<long>(fullCreate),
                     static_cast<long>(kept.rc), static_cast<long>(fullRead),
                     static_cast<long>(roomAgain), static_cast<long>(readBack));
        const std::string back(written.data.begin(), written.data.end());
        return full == ERROR_DISK_FULL && fullCreate == ERROR_DISK_FULL &&
               kept.data == std::string("1\0", 2) && refilled && fullRead == ERROR_DISK_FULL &&
               roomAgain == ERROR_SUCCESS &&
               readBack == ERROR_SUCCESS && back == big + '\0';
    });
}

// ---- A hive file that is not ours ----

class ForeignHive : public TempHive {};

TEST_F(ForeignHive, EveryCallFailsAndTheFileStaysAsItWas) {
    std::string sqlite_header("SQLite format 3\0", 16);
    const std::string contents[] = {
        "this is not a database\n",
        std::string(5000, '\xAB'),
        std::string("\0", 1),
        sqlite_header + std::string(84, '\xFF'),  // a header and nothing sensible after it
    };
    for (const std::string& garbage : contents) {
        WriteFile(hive(), garbage);
        HKEY key = nullptr;
        DWORD size = 16;
        BYTE data[16];
        const LONG results[] = {
            RegOpenKeyA(HKEY_CURRENT_USER, "Software", &key),
            RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key),
            RegCreateKeyA(HKEY_CLASSES_ROOT, "x", &key),
            RegQueryValueExA(HKEY_CURRENT_USER, "v", nullptr, nullptr, data, &size),
            RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_SZ, Bytes("1"), 2),
            RegDeleteValueA(HKEY_CURRENT_USER, "v"),
            RegDeleteTreeA(HKEY_CURRENT_USER, "Software"),
        };
        for (LONG rc : results) {
            EXPECT_NE(rc, ERROR_SUCCESS);
            EXPECT_NE(rc, ERROR_FILE_NOT_FOUND);  // a broken hive is not an empty one
        }
        EXPECT_EQ(results[0], ERROR_BADDB);
        EXPECT_EQ(key, nullptr);
        EXPECT_TRUE(ReadFile(hive()) == garbage) << "the file was changed";
    }
}

TEST_F(ForeignHive, AnotherProgramsDatabaseIsRefused) {
    struct Case {
        const char* what;
        const char* sql;
    } cases[] = {
        {"other tables", "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine');"},
        {"tables of our names", "CREATE TABLE keys(x); CREATE TABLE vals(y);"},
        {"no tables, but marked", "PRAGMA application_id = 7;"},
        {"no tables, but versioned", "PRAGMA user_version = 3;"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(hive());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(hive().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.what;
        sqlite3_close(db);
        const std::string before = ReadFile(hive());

        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, nullptr, &key), ERROR_BADDB) << c.what;
        EXPECT_EQ(SetString(HKEY_CURRENT_USER, "y", "2"), ERROR_BADDB) << c.what;
        EXPECT_TRUE(ReadFile(hive()) == before) << c.what;
    }
}

// A hive whose pages were overwritten, all after the header or all after the first page (its
// schema, so that it still reads as a hive until a key is looked up), in WAL mode as the registry
// writes it or in rollback journal mode (an older SQLite's, or bytes changed): every call fails
// and the file stays as it was; the switch to WAL must not rewrite the header of a broken file.
TEST_F(ForeignHive, AHiveWithItsPagesOverwritten) {
    // A real hive, written through another file so that no connection is left on it.
    const auto made = folder() / "made.sqlite";
    ASSERT_EQ(setenv("QBX_REGISTRY", made.c_str(), 1), 0);
    {
        Key key;
        ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Software\\Data", key), ERROR_SUCCESS);
        ASSERT_EQ(SetString(key.get(), "v", std::string(3000, 'x')), ERROR_SUCCESS);
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Software\\Data\\k" + std::to_string(i), key),
                      ERROR_SUCCESS);
    }
    ASSERT_EQ(setenv("QBX_REGISTRY", hive().c_str(), 1), 0);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "unrelated", "1"), ERROR_SUCCESS);  // closes made
    const std::string made_bytes = ReadFile(made);
    std::filesystem::remove(made.string() + "-wal");
    std::filesystem::remove(made.string() + "-shm");
    struct Case {
        const char* what;
        std::size_t kept;  // bytes kept from the start
        char journal;      // the header's read and write versions: 2 WAL, 1 rollback journal
    } const cases[] = {
        {"header kept, WAL", 100, 2},
        {"first page kept, WAL", 4096, 2},
        {"header kept, rollback journal", 100, 1},
        {"first page kept, rollback journal", 4096, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = made_bytes;
        ASSERT_GT(bytes.size(), 2 * c.kept);
        for (std::size_t i = c.kept; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
        bytes[18] = bytes[19] = c.journal;
        // A fresh file and path for each case: the registry keeps a hive open by its path.
        const auto file = folder() / (std::string("broken-") + std::to_string(&c - cases) + ".sqlite");
        WriteFile(file, bytes);
        ASSERT_EQ(setenv("QBX_REGISTRY", file.c_str(), 1), 0);

        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Data\\k7", &key), ERROR_BADDB);
        EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_BADDB);
        EXPECT_EQ(SetString(HKEY_CURRENT_USER, "v", "1"), ERROR_BADDB);
        const std::string after = ReadFile(file);
        EXPECT_EQ(after.size(), bytes.size());
        EXPECT_TRUE(after == bytes) << "the file was changed";
    }
    ASSERT_EQ(setenv("QBX_REGISTRY", hive().c_str(), 1), 0);
}

TEST_F(ForeignHive, GarbageWrittenOverAHiveInUse) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Software\\Data", key), ERROR_SUCCESS);
    // A reader in another process keeps the WAL from being copied into the file, and is killed
    // before it could do so itself.
    HeldOpen reader(hive(), kReading);
    ASSERT_TRUE(reader.holding());
    for (int i = 0; i < 20; ++i)  // enough for pages waiting in the WAL
        ASSERT_EQ(SetString(key.get(), ("v" + std::to_string(i)).c_str(), std::string(500, 'x')),
                  ERROR_SUCCESS);
    reader.Kill();
    struct stat wal {};
    ASSERT_EQ(stat((hive().string() + "-wal").c_str(), &wal), 0) << "no WAL to be left";
    EXPECT_GT(wal.st_size, 20 * 500);
    const std::string garbage = "the user wrote this over the file\n";
    WriteFile(hive(), garbage);  // in place: the same file, new bytes

    EXPECT_EQ(SetString(key.get(), "after", "1"), ERROR_BADDB);
    EXPECT_EQ(ReadValue(key.get(), "v0").rc, ERROR_KEY_DELETED);
    EXPECT_EQ(SetString(HKEY_CURRENT_USER, "after", "1"), ERROR_BADDB);
    HKEY other = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software", &other), ERROR_BADDB);
    EXPECT_TRUE(ReadFile(hive()) == garbage);
    // Letting go of every handle and of the hive copies nothing into the file either.
    key.reset();
    ASSERT_EQ(setenv("QBX_REGISTRY", (folder() / "other.sqlite").c_str(), 1), 0);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "x", "1"), ERROR_SUCCESS);
    EXPECT_TRUE(ReadFile(hive()) == garbage);
    EXPECT_FALSE(std::filesystem::exists(hive().string() + "-wal"));
}

TEST_F(ForeignHive, AnEmptyFileBecomesAHive) {
    WriteFile(hive(), "");
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "x", "1"), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "x").rc, ERROR_SUCCESS);
}

TEST_F(ForeignHive, RepairedFileIsUsedAgain) {
    WriteFile(hive(), "garbage");
    EXPECT_EQ(SetString(HKEY_CURRENT_USER, "x", "1"), ERROR_BADDB);
    std::filesystem::remove(hive());
    EXPECT_EQ(SetString(HKEY_CURRENT_USER, "x", "1"), ERROR_SUCCESS);
}

// ---- Several processes ----

TEST_F(Registry, AnotherCloseOfTheFileInThisProcessLosesNoWrite) {
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "first", "1"), ERROR_SUCCESS);
    // What a file dialog does: reads the file through a descriptor of its own and closes it,
    // which drops every POSIX lock this process holds on the file.
    {
        const int fd = open(hive().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        char header[100];
        EXPECT_EQ(read(fd, header, sizeof header), static_cast<ssize_t>(sizeof header));
        close(fd);
    }
    // Another process reads and closes; were this one's locks gone, it would take the WAL for
    // unused and delete it, and the next write here would go to the deleted file.
    EXPECT_TRUE(InChild([] { return ReadValue(HKEY_CURRENT_USER, "first").data == "1" + std::string(1, '\0'); }));
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "second", "2"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "third", "3"), ERROR_SUCCESS);
    EXPECT_TRUE(InChild([] {
        return ReadValue(HKEY_CURRENT_USER, "first").rc == ERROR_SUCCESS &&
               ReadValue(HKEY_CURRENT_USER, "second").rc == ERROR_SUCCESS &&
               ReadValue(HKEY_CURRENT_USER, "third").rc == ERROR_SUCCESS;
    }));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "third").data, std::string("3\0", 2));
}

namespace {

// How many descriptors this process has open on the hive file or its -wal and -shm files.
int DescriptorsOnHive(const std::filesystem::path& hive) {
    const std::string file = std::filesystem::weakly_canonical(hive).string();
    int count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
        if (ec) continue;
        const std::string name = target.string();
        if (name == file || name == file + "-wal" || name == file + "-shm") ++count;
    }
    return count;
}

}  // namespace

// A held hive shares one connection between calls, each still a transaction of its own: the
// connection stays open between the calls, what another process writes between two calls is
// read by the second, and what this one writes is read by others at once. Once released, the
// process keeps nothing of the file open.
TEST_F(Registry, AHeldHiveReadsWhatOthersWroteBetweenItsCalls) {
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "v", "1"), ERROR_SUCCESS);
    EXPECT_EQ(DescriptorsOnHive(hive()), 0) << "an unheld hive keeps the file open between calls";
    {
        const qbx::registry::HeldHive held;
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "v").data, std::string("1\0", 2));
        EXPECT_GT(DescriptorsOnHive(hive()), 0) << "the held connection was closed after the call";
        EXPECT_TRUE(InChild([] { return SetString(HKEY_CURRENT_USER, "v", "2") == ERROR_SUCCESS; }));
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "v").data, std::string("2\0", 2));
        ASSERT_EQ(SetString(HKEY_CURRENT_USER, "w", "3"), ERROR_SUCCESS);
        EXPECT_TRUE(InChild([] { return ReadValue(HKEY_CURRENT_USER, "w").rc == ERROR_SUCCESS; }));
        EXPECT_GT(DescriptorsOnHive(hive()), 0);
        {
            // Holds nest: the inner one going leaves the outer's connection.
            const qbx::registry::HeldHive inner;
            EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "w").rc, ERROR_SUCCESS);
        }
        EXPECT_GT(DescriptorsOnHive(hive()), 0);
    }
    EXPECT_EQ(DescriptorsOnHive(hive()), 0) << "the released hive left the file open";
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "w").data, std::string("3\0", 2));
    EXPECT_EQ(DescriptorsOnHive(hive()), 0);
}

TEST_F(Registry, ANewHiveIsInWalMode) {
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "v", "1"), ERROR_SUCCESS);
    const std::string header = ReadFile(hive()).substr(0, 100);
    ASSERT_EQ(header.size(), 100u);
    // The file format's read and write versions: 2 is WAL, 1 the rollback journal.
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
}

TEST_F(Registry, AReaderReadsWhileAnotherProcessHoldsAWrite) {
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "v", "before"), ERROR_SUCCESS);
    // The strongest lock a writer can ask for: with a rollback journal it shuts readers out.
    HeldOpen writer(hive(),
                    "BEGIN EXCLUSIVE; INSERT INTO vals(key, name, folded, type, data) "
                    "VALUES(1, 'pending', 'pending', 1, x'3100');");
    ASSERT_TRUE(writer.holding());
    EXPECT_TRUE(InChild([] {
        return ReadValue(HKEY_CURRENT_USER, "v").data == std::string("before\0", 7) &&
               ReadValue(HKEY_CURRENT_USER, "pending").rc == ERROR_FILE_NOT_FOUND;
    }));
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "pending").data, std::string("1\0", 2));
}

TEST_F(Registry, SeveralProcessesWritingAtOnceLoseNothing) {
    constexpr int kProcesses = 6;
    constexpr int kValuesEach = 40;
    // Every process writes its own values into one shared key and into a key of its own, and
    // all of them start at the same moment on a hive that does not exist yet.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(gate[1]);
            char go;
            if (read(gate[0], &go, 1) != 0) _exit(3);  // wait until the parent closes the pipe
            int failures = 0;
            for (int i = 0; i < kValuesEach; ++i) {
                const std::string name = "p" + std::to_string(p) + "v" + std::to_string(i);
                HKEY shared = nullptr;
                HKEY own = nullptr;
                if (RegCreateKeyA(HKEY_CURRENT_USER, "Shared", &shared) != ERROR_SUCCESS ||
                    SetString(shared, name.c_str(), name) != ERROR_SUCCESS)
                    ++failures;
                RegCloseKey(shared);
                const std::string own_path = "Own\\" + std::to_string(p);
                if (RegCreateKeyA(HKEY_CURRENT_USER, own_path.c_str(), &own) != ERROR_SUCCESS ||
                    SetString(own, name.c_str(), name) != ERROR_SUCCESS)
                    ++failures;
                RegCloseKey(own);
            }
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
    }

    Key shared;
    ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, "Shared", shared), ERROR_SUCCESS);
    std::vector<qbx::registry::Value> values;
    ASSERT_EQ(qbx::registry::ListValues(shared.get(), values), ERROR_SUCCESS);
    EXPECT_EQ(values.size(), static_cast<std::size_t>(kProcesses * kValuesEach));
    for (int p = 0; p < kProcesses; ++p) {
        Key own;
        ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, ("Own\\" + std::to_string(p)).c_str(), own),
                  ERROR_SUCCESS);
        for (int i = 0; i < kValuesEach; ++i) {
            const std::string name = "p" + std::to_string(p) + "v" + std::to_string(i);
            EXPECT_EQ(ReadValue(shared.get(), name.c_str()).data, name + '\0') << name;
            EXPECT_EQ(ReadValue(own.get(), name.c_str()).data, name + '\0') << name;
        }
    }
}

TEST_F(Registry, WritesOfAnotherProcessAreSeenAtOnce) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Seen", key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "v", "start"), ERROR_SUCCESS);
    for (int i = 0; i < 5; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            HKEY child = nullptr;
            const bool ok = RegOpenKeyA(HKEY_CURRENT_USER, "Seen", &child) == ERROR_SUCCESS &&
                            SetString(child, "v", std::to_string(i)) == ERROR_SUCCESS &&
                            RegCloseKey(child) == ERROR_SUCCESS;
            std::exit(ok ? 0 : 1);  // a normal exit: the child's connection closes as usual
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(ReadValue(key.get(), "v").data, std::to_string(i) + '\0') << i;
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "x").rc, ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(Registry, AProcessKilledWhileWritingLeavesNoHalfWrite) {
    // A child writes big values and deep keys without pause and is killed in the middle.
    // Each call is one transaction: afterwards every value is whole and every key path that
    // was begun is complete.
    constexpr DWORD kSize = 6000;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ready[0]);
        std::vector<BYTE> data(kSize);
        for (int i = 0;; ++i) {
            std::fill(data.begin(), data.end(), static_cast<BYTE>(i));
            HKEY key = nullptr;
            const std::string path = "K\\" + std::to_string(i) + "\\a\\b\\c";
            if (RegCreateKeyA(HKEY_CURRENT_USER, path.c_str(), &key) != ERROR_SUCCESS ||
                RegSetValueExA(key, "v", 0, REG_BINARY, data.data(), kSize) != ERROR_SUCCESS)
                _exit(1);
            RegCloseKey(key);
            if (i == 20 && write(ready[1], "!", 1) != 1) _exit(2);
        }
    }
    close(ready[1]);
    char signal = 0;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    close(ready[0]);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    {  // The database itself is sound (checked before this process opens the hive).
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(hive().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* check = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
        sqlite3_finalize(check);
        sqlite3_close(db);
    }
    Key k;
    ASSERT_EQ(Key::Open(HKEY_CURRENT_USER, "K", k), ERROR_SUCCESS);
    std::vector<std::string> begun;
    ASSERT_EQ(qbx::registry::ListSubkeys(k.get(), begun), ERROR_SUCCESS);
    EXPECT_GE(begun.size(), 21u);
    std::size_t whole = 0;
    for (const std::string& i : begun) {
        Key leaf;
        ASSERT_EQ(Key::Open(k.get(), i + "\\a\\b\\c", leaf), ERROR_SUCCESS) << i;
        qbx::registry::Value value;
        const LONG rc = qbx::registry::ReadValue(leaf.get(), "v", value);
        if (rc == ERROR_FILE_NOT_FOUND) continue;  // killed between the two calls
        ASSERT_EQ(rc, ERROR_SUCCESS);
        ASSERT_EQ(value.data.size(), kSize) << i;
        EXPECT_EQ(value.data, std::vector<BYTE>(kSize, static_cast<BYTE>(std::stoi(i)))) << i;
        ++whole;
    }
    EXPECT_GE(whole + 1, begun.size());  // at most the last key is without its value
}

TEST_F(Registry, AChildKeepsUsingHandlesOfItsParent) {
    Key key;
    ASSERT_EQ(Key::Create(HKEY_CURRENT_USER, "Inherited", key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "before", "1"), ERROR_SUCCESS);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const bool ok = SetString(key.get(), "from child", "2") == ERROR_SUCCESS &&
                        ReadValue(key.get(), "before").rc == ERROR_SUCCESS;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent's connection still works after the child went.
    EXPECT_EQ(ReadValue(key.get(), "from child").data, std::string("2\0", 2));
    ASSERT_EQ(SetString(key.get(), "after", "3"), ERROR_SUCCESS);
}
