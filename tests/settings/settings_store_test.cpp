// The settings store over a real hive (QBX_REGISTRY pointing at a temporary file) and a real
// "Plugins.ini", beside a copy of the settings code loaded as a module from a temporary folder.
#include "settings/settings_store.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/posix_handles.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry_hive.h"
#include "platform/runtime_error.h"
#include "platform/text/codepage.h"
#include "tests/platform/profile/test_files.h"
#include "tests/settings/settings_probe.h"
#include "tests/support/scoped_env.h"

using qbx::testing::ReadFile;
using qbx::testing::TempDir;
using qbx::testing::WriteFile;
namespace fs = std::filesystem;

namespace {

// Relative to a root key. The raw helpers below use it to look at the registry without going
// through the store.
const char kKeyPath[] = "Software\\Kestrane Software\\Quillbox\\Plugins";
// Parses as both switches on with an empty address. The tests store other texts, so getting this
// one back shows that no value was found.
const std::u16string kDefault = u"+FILL,+ADR=";

std::string Shown(std::u16string_view s) { return qbx::text::Utf16ToUtf8(s); }

// Gives each test its own folder, hive and loaded copy of the settings module. Tests act through
// store_, the module's function table, and check the outcome with the raw registry and INI
// helpers, which bypass the store. store_ points into the module and is valid only while module_
// holds it.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override { Load(dir_.path() / "plugins"); }

    // Unloads the module while its folder and the hive setting still exist; store_ must not be
    // used after this.
    void TearDown() override { module_.reset(); }

    // Loads a fresh copy of the settings module from `folder`; the hive is beside it.
    void Load(const fs::path& folder) {
        // The old module goes before the copy, so a file still mapped is not overwritten. Until
        // the new table is fetched below, store_ points into unloaded memory.
        module_.reset();
        fs::create_directories(folder);
        moduleFolder_ = folder;
        // A copy is needed because the module's own location decides where "Plugins.ini" is looked
        // for.
        fs::copy_file(QBX_SETTINGS_PROBE, folder / "glyvel.qbx",
                      fs::copy_options::overwrite_existing);
        // RTLD_NOW resolves the functions at once, so a missing one fails here with a message and
        // not in the middle of a test. RTLD_LOCAL keeps the module's symbols out of later lookups
        // by other libraries.
        module_.reset(::dlopen((folder / "glyvel.qbx").c_str(), RTLD_NOW | RTLD_LOCAL));
        // When SetUp is the caller, a fatal failure here makes the test framework skip the test
        // body, so it never runs without a table.
        ASSERT_TRUE(module_) << ::dlerror();
        auto entry = reinterpret_cast<const SettingsProbe* (*)()>(
            ::dlsym(module_.get(), QBX_SETTINGS_PROBE_ENTRY));
        ASSERT_NE(entry, nullptr);
        store_ = entry();
    }

    std::string IniPath() const { return (moduleFolder_ / "Plugins.ini").string(); }
    bool IniExists() const { return fs::exists(IniPath()); }
    std::string IniEntry(const char* key = "Options") const {
        char buf[2048];
        GetPrivateProfileStringA("Glyphveil", key, "<none>", buf, sizeof buf, IniPath().c_str());
        return buf;
    }

    // Raw registry values of the plug-ins key.
    static void SetValue(const char* name, DWORD type, const std::string& data) {
        qbx::registry::Key key;
        ASSERT_EQ(qbx::registry::Key::Create(HKEY_CURRENT_USER, kKeyPath, key), ERROR_SUCCESS);
        // The bytes are stored as given, with no terminator added, so a test can leave out the NUL
        // or store no data at all.
        ASSERT_EQ(
            RegSetValueExA(key.get(), name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
    }
    // The NUL is part of a REG_SZ value's size. It is appended as a counted character, since a
    // plain "\0" literal would add nothing.
    static void SetText(const char* name, const std::string& ansi) {
        SetValue(name, REG_SZ, ansi + std::string(1, '\0'));
    }
    static void SetSwitch(const std::string& ansi) { SetText("AllAtFile", ansi); }
    // A missing key and a missing value both give nullopt; KeyExists tells them apart.
    static std::optional<qbx::registry::Value> GetValue(const char* name) {
        qbx::registry::Key key;
        if (qbx::registry::Key::Open(HKEY_CURRENT_USER, kKeyPath, key) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        qbx::registry::Value value;
        if (qbx::registry::ReadValue(key.get(), name, value) != ERROR_SUCCESS) return std::nullopt;
        return value;
    }
    static bool KeyExists() {
        qbx::registry::Key key;
        return qbx::registry::Key::Open(HKEY_CURRENT_USER, kKeyPath, key) == ERROR_SUCCESS;
    }
    // Keeps the terminating NUL, so comparisons must include it.
    static std::optional<std::string> RegData(const char* name) {
        auto v = GetValue(name);
        if (!v) return std::nullopt;
        return std::string(v->data.begin(), v->data.end());
    }

    // Declared first because hive_ takes its file path from it. Members are destroyed in reverse
    // order, so the folder outlives the module and the environment setting.
    TempDir dir_;
    const qbx::testing::ScopedEnv hive_{"QBX_REGISTRY", dir_.File("registry.sqlite")};
    fs::path moduleFolder_;
    qbx::UniqueModule module_;
    const SettingsProbe* store_ = nullptr;
};

// Without a key there is no switch, and the INI file is the store. Reading must create neither key
// nor file; the first write creates the file alone.
TEST_F(SettingsStore, NoKeyAtAllReadsTheIniDefault) {
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), kDefault);
    EXPECT_FALSE(KeyExists());
    EXPECT_FALSE(IniExists());
    store_->writeSetting(u"Options", u"+FILL");
    EXPECT_EQ(ReadFile(IniPath()), "[Glyphveil]\r\nOptions=+FILL\r\n");
    EXPECT_FALSE(KeyExists());  // the switch is read, never written
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), u"+FILL");
}

TEST_F(SettingsStore, OtherPluginsSectionsStayAsTheyWere) {
    const std::string original = qbx::testing::Fixture("profile/mixed.ini");
    WriteFile(IniPath(), original);
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), u"+FILL,+ADR=me@example.com");
    store_->writeSetting(u"Options", u",+ADR=you@example.com");
    // Only the one line is replaced in the expected text, so a change to another section, a
    // comment or a line ending fails the comparison.
    std::string expected = original;
    const std::string line = "Options=+FILL,+ADR=me@example.com";
    expected.replace(expected.find(line), line.size(), "Options=,+ADR=you@example.com");
    EXPECT_EQ(ReadFile(IniPath()), expected);
}

// The switch text is converted to a truth value, and anything non-zero picks the file: "0.5" is
// not rounded down to 0, while "&H0" and "(0)" are zero. Each store starts with a text of its own,
// so a read shows where it came from and a write must leave the other one alone.
TEST_F(SettingsStore, SwitchChoosesTheStore) {
    struct Case {
        std::string allAtFile;
        bool ini;
    } cases[] = {{"0", false},   {"1", true},      {"2", true},    {"-1", true},  {" 0 ", false},
                 {"True", true}, {"false", false}, {"&H0", false}, {"0.5", true}, {"(0)", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("AllAtFile=\"" + c.allAtFile + "\"");
        fs::remove(IniPath());
        SetSwitch(c.allAtFile);
        SetText("Options", "in registry");
        WriteFile(IniPath(), "[Glyphveil]\r\nOptions=in file\r\n");

        EXPECT_EQ(store_->readSetting(u"Options", kDefault), c.ini ? u"in file" : u"in registry");
        store_->writeSetting(u"Options", u"written");
        EXPECT_EQ(IniEntry(), c.ini ? "written" : "in file");
        // The counts take in the NUL: 11 characters and 1 make 12, 7 and 1 make 8. Without them
        // the string would end before it.
        EXPECT_EQ(RegData("Options"),
                  c.ini ? std::string("in registry\0", 12) : std::string("written\0", 8));
        EXPECT_EQ(RegData("AllAtFile"), c.allAtFile + std::string(1, '\0'));
    }
}

// These texts are neither numbers nor truth words. The error must come before either store is
// touched, so no file and no registry value may appear.
TEST_F(SettingsStore, SwitchThatIsNoTruthValueIsATypeMismatch) {
    for (std::string text : {"", " ", "yes", "1 0", "#True#"}) {
        SCOPED_TRACE("AllAtFile=\"" + text + "\"");
        SetSwitch(text);
        // Call 0 reads and call 1 writes, so both paths are shown to convert the switch.
        for (int call = 0; call < 2; ++call) {
            try {
                if (call == 0) {
                    store_->readSetting(u"Options", kDefault);
                } else {
                    store_->writeSetting(u"Options", u"+FILL");
                }
                ADD_FAILURE() << "no error from call " << call;
            } catch (const qbx::RuntimeError& e) {
                EXPECT_EQ(e.number(), 13);
                EXPECT_EQ(e.description(), u"Type mismatch");
                // The error number sits in the low word: 13 is 0x000D, added to 0x800A0000.
                EXPECT_EQ(static_cast<uint32_t>(e.hresult()), 0x800A000Du);
            }
        }
        EXPECT_FALSE(IniExists());
        EXPECT_EQ(RegData("Options"), std::nullopt);
    }
    // Options record operations pass the error on, writing nothing either.
    SetSwitch("no");
    EXPECT_THROW(store_->readOptions(), qbx::RuntimeError);
    EXPECT_THROW(store_->writeOptions(true, true, u"a@b.c"), qbx::RuntimeError);
    EXPECT_THROW(store_->updateRememberedAddress(u"a@b.c"), qbx::RuntimeError);
    EXPECT_FALSE(IniExists());
    EXPECT_EQ(RegData("Options"), std::nullopt);
}

// Each store keeps its own text while the switch moves between them within one loaded module. A
// cached switch value would make the later reads return the wrong store's text.
TEST_F(SettingsStore, SwitchIsReadOnEveryCall) {
    SetSwitch("0");
    store_->writeSetting(u"Options", u"registry text");
    SetSwitch("1");
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), kDefault);  // nothing is copied over
    store_->writeSetting(u"Options", u"file text");
    SetSwitch("0");
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), u"registry text");
    SetSwitch("1");
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), u"file text");
}

// The stored space reads back differently: INI mode trims it to the empty text, while registry
// mode returns the space itself. Callers therefore have to accept both as empty.
TEST_F(SettingsStore, EmptyValueIsStoredAsOneSpace) {
    SetSwitch("1");
    store_->writeSetting(u"Options", u"");
    EXPECT_EQ(ReadFile(IniPath()), "[Glyphveil]\r\nOptions= \r\n");
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), u"");
    SetSwitch("0");
    store_->writeSetting(u"Options", u"");
    EXPECT_EQ(RegData("Options"), std::string(" \0", 2));
    EXPECT_EQ(GetValue("Options")->type, REG_SZ);
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), u" ");
}

TEST_F(SettingsStore, SpacesAroundAreTrimmedInIniModeOnly) {
    SetSwitch("1");
    store_->writeSetting(u"Options", u"  +FILL,+ADR=a@b.c  ");
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), u"+FILL,+ADR=a@b.c");
    // Also a default comes back trimmed.
    EXPECT_EQ(store_->readSetting(u"Missing", u"  dflt  "), u"dflt");
    SetSwitch("0");
    store_->writeSetting(u"Options", u"  +FILL,+ADR=a@b.c  ");
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), u"  +FILL,+ADR=a@b.c  ");
    EXPECT_EQ(store_->readSetting(u"Missing", u"  dflt  "), u"  dflt  ");
}

TEST_F(SettingsStore, ValuesOfAnyLengthReadBackWhole) {
    // Lengths around the first buffer of 1024 bytes, and far beyond it.
    for (std::size_t length : {1022u, 1023u, 1024u, 1025u, 2047u, 2048u, 5000u, 100000u}) {
        // The differing end letters reveal a value that is cut or shifted. The middle letter takes
        // one byte in the ANSI code page, so the byte count equals the character count.
        const std::u16string value = u"x" + std::u16string(length - 2, u'\u0436') + u"y";  // ж
        for (const char* position : {"0", "1"}) {
            SCOPED_TRACE(std::to_string(length) + " characters, AllAtFile=" + position);
            SetSwitch(position);
            store_->writeSetting(u"Options", value);
            EXPECT_EQ(store_->readSetting(u"Options", kDefault), value);
        }
        // One byte for each character, and one for the NUL.
        EXPECT_EQ(RegData("Options")->size(), length + 1);
        EXPECT_EQ(IniEntry().size(), std::min<std::size_t>(length, 2047));  // IniEntry cuts at 2047
    }
    // Spaces around a long value are trimmed in INI mode as around a short one.
    SetSwitch("1");
    const std::u16string spaced = u"x" + std::u16string(1500, u'i') + u"    ";
    store_->writeSetting(u"Options", u"  " + spaced);
    // The kept part is "x" and 1500 letters, 1501 characters; the two spaces in front and the four
    // behind are gone.
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), spaced.substr(0, 1501));
}

// Raw values written around the store show that the byte count decides: no bytes give the default,
// one byte gives the empty text, and three bytes give two characters.
TEST_F(SettingsStore, RegistryDataIsTakenAsText) {
    SetSwitch("0");
    // Only the terminating NUL: the empty text.
    SetValue("Options", REG_SZ, std::string(1, '\0'));
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), u"");
    // No data at all: the default.
    SetValue("Options", REG_SZ, "");
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), kDefault);
    // The type is not looked at; the last byte is dropped as the NUL.
    SetValue("Options", REG_DWORD, std::string("234\0", 4));
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), u"234");
    SetValue("Options", REG_BINARY, "abc");
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), u"ab");
}

TEST_F(SettingsStore, TextsPassInTheAnsiCodePage) {
    const std::u16string cyrillic = u"\u0410\u0434\u0440\u0435\u0441 \u2116 \u0451";  // Адрес № ё
    for (const char* position : {"0", "1"}) {
        SCOPED_TRACE(position);
        SetSwitch(position);
        store_->writeSetting(u"\u041E\u043F\u0446\u0438\u0438", cyrillic);  // Опции
        EXPECT_EQ(store_->readSetting(u"\u041E\u043F\u0446\u0438\u0438", u""), cyrillic);
        // Replacement goes by UTF-16 unit: the Chinese character is one unit and gives one "?",
        // the emoji is a surrogate pair and gives two.
        store_->writeSetting(u"Options", u"a\u4E2Db\U0001F600");  // not in the code page
        EXPECT_EQ(store_->readSetting(u"Options", u""), u"a?b??");
    }
    // The escapes spell the same name in Windows-1251, so the raw lookups prove that names, like
    // values, are stored in the ANSI code page.
    EXPECT_EQ(IniEntry("\xce\xef\xf6\xe8\xe8"), qbx::text::ToAnsi(cyrillic));
    EXPECT_EQ(RegData("\xce\xef\xf6\xe8\xe8"), qbx::text::ToAnsi(cyrillic) + std::string(1, '\0'));
}

// These two calls take the root from the caller and work with no switch stored. The first read
// finds no key and gives the default; the write then creates the key.
TEST_F(SettingsStore, RegReadAndWriteStringUnderARoot) {
    EXPECT_EQ(store_->regReadString(HKEY_CURRENT_USER, u"Options", u"dflt"), u"dflt");
    store_->regWriteString(HKEY_CURRENT_USER, u"Options", u"value");
    auto stored = GetValue("OPTIONS");  // names match without regard to case
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, REG_SZ);
    EXPECT_EQ(std::string(stored->data.begin(), stored->data.end()), std::string("value\0", 6));
    EXPECT_EQ(store_->regReadString(HKEY_CURRENT_USER, u"options", u"dflt"), u"value");
    EXPECT_EQ(store_->regReadString(HKEY_CURRENT_USER, u"Missing", u"dflt"), u"dflt");
    // Another root has a plug-ins key of its own.
    EXPECT_EQ(store_->regReadString(HKEY_CLASSES_ROOT, u"Options", u"dflt"), u"dflt");
}

// A failed INI write is silent and does not fall back to the registry; the next read simply gives
// the default.
TEST_F(SettingsStore, UnwritableIniLeavesEverythingAsItWas) {
    SetSwitch("1");
    fs::create_directory(IniPath());  // a folder where the file should be
    EXPECT_NO_THROW(store_->writeSetting(u"Options", u"+FILL"));
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), kDefault);
    EXPECT_EQ(RegData("Options"), std::nullopt);
}

// The result ends in a separator, so a file name can be appended directly. The second Load changes
// moduleFolder_ and store_ but keeps the hive.
TEST_F(SettingsStore, AppFolderIsTheModulesFolder) {
    EXPECT_EQ(store_->appFolder(), moduleFolder_.u16string() + u"/");
    // A folder with a Cyrillic name: found through the ANSI path and the file system's UTF-8.
    Load(dir_.path() / u8"\u041F\u043B\u0430\u0433\u0438\u043D\u044B");  // Плагины
    EXPECT_EQ(store_->appFolder(), moduleFolder_.u16string() + u"/");
    SetSwitch("1");
    store_->writeSetting(u"Options", u"+FILL");
    EXPECT_EQ(ReadFile((moduleFolder_ / "Plugins.ini").string()),
              "[Glyphveil]\r\nOptions=+FILL\r\n");
}

TEST_F(SettingsStore, IniFileBesideAModuleInAFolderOutsideTheCodePage) {
    // "é" has no place in Windows-1251: the INI path must not go through it.
    Load(dir_.path() / u8"Jos\u00e9");
    EXPECT_EQ(store_->appFolder(), moduleFolder_.u16string() + u"/");
    SetSwitch("1");
    store_->writeSetting(u"Options", u"+FILL,+ADR=jose@example.es");
    EXPECT_EQ(ReadFile((moduleFolder_ / "Plugins.ini").string()),
              "[Glyphveil]\r\nOptions=+FILL,+ADR=jose@example.es\r\n");
    // Sent through the code page, "é" would turn into "?", and the file would be looked for under
    // this other folder name.
    EXPECT_FALSE(fs::exists(dir_.path() / "Jos?"));
    EXPECT_EQ(store_->readSetting(u"Options", kDefault), u"+FILL,+ADR=jose@example.es");
}

// Calls the copy linked into the test program, not the loaded module, so the folder is the
// program's own. canonical follows the /proc link to the real file.
TEST(AppFolder, ProgramFolderWhenLinkedIn) {
    EXPECT_EQ(qbx::settings::AppFolder(),
              fs::canonical("/proc/self/exe").parent_path().u16string() + u"/");
}

// Works on the path text alone, so the files need not exist: everything up to and including the
// last separator is kept.
TEST(AppFolder, FolderOfModule) {
    using qbx::settings::FolderOfModule;
    EXPECT_EQ(FolderOfModule(u"/opt/quillbox/plugins/glyvel.qbx"), u"/opt/quillbox/plugins/");
    EXPECT_EQ(FolderOfModule(u"/glyvel.qbx"), u"/");  // the root folder: no second separator
    EXPECT_EQ(FolderOfModule(u"/opt/glyvel.qbx"), u"/opt/");
}

// The options record over the store, in both switch positions.
class OptionsOverStore : public SettingsStore, public ::testing::WithParamInterface<const char*> {
protected:
    // The base call must stay, or no module would be loaded and store_ would be null. The
    // parameter then fixes the switch for the test.
    void SetUp() override {
        SettingsStore::SetUp();
        SetSwitch(GetParam());
    }
    // Reads through the store, so INI trimming applies. The unusual default tells a missing value
    // from an empty one.
    std::u16string Stored() { return store_->readSetting(u"Options", u"<nothing>"); }
};

// The default record already holds the marker, so an update on an empty store writes a whole
// record, switches included.
TEST_P(OptionsOverStore, NothingStored) {
    EXPECT_EQ(store_->readOptions(), (qbx::settings::Options{true, true, u""}));
    store_->updateRememberedAddress(u"me@example.com");
    EXPECT_EQ(Stored(), u"+FILL,+ADR=me@example.com");
}

// The leading comma stays in place, so replacing the address does not turn the gradient on.
TEST_P(OptionsOverStore, UpdateKeepsWhatIsBeforeTheMarker) {
    store_->writeSetting(u"Options", u",+ADR=old@example.com");
    EXPECT_EQ(store_->readOptions(), (qbx::settings::Options{false, true, u"old@example.com"}));
    store_->updateRememberedAddress(u"new@example.com");
    EXPECT_EQ(Stored(), u",+ADR=new@example.com");
}

TEST_P(OptionsOverStore, NoMarkerNoUpdate) {
    for (std::u16string value : {u"+FILL", u"", u"other"}) {
        store_->writeSetting(u"Options", value);
        // Read back and not taken from value, because an empty text returns as one space from the
        // registry.
        std::u16string before = Stored();
        store_->updateRememberedAddress(u"new@example.com");
        EXPECT_EQ(Stored(), before) << Shown(value);
        EXPECT_FALSE(store_->readOptions().rememberAddress);
    }
}

TEST_P(OptionsOverStore, DialogWritesEveryCombination) {
    struct Case {
        bool gradient, remember;
        std::u16string ini, registry;
    } cases[] = {{true, true, u"+FILL,+ADR=a@b.c", u"+FILL,+ADR=a@b.c"},
                 {true, false, u"+FILL", u"+FILL"},
                 {false, true, u",+ADR=a@b.c", u",+ADR=a@b.c"},
                 {false, false, u"", u" "}};
    // Only the last row differs between the stores: the empty record is kept as a space, which INI
    // mode trims. Both forms parse to the same options.
    const bool ini = std::string(GetParam()) == "1";
    for (const auto& c : cases) {
        store_->writeOptions(c.gradient, c.remember, u"a@b.c");
        EXPECT_EQ(Stored(), ini ? c.ini : c.registry);
        EXPECT_EQ(store_->readOptions(),
                  (qbx::settings::Options{c.gradient, c.remember, c.remember ? u"a@b.c" : u""}));
    }
}

// The address ends the record, so its trailing spaces are the record's own and INI trimming
// removes them.
TEST_P(OptionsOverStore, TrailingSpacesOfTheAddressSurviveOnlyInTheRegistry) {
    store_->writeOptions(true, true, u"a@b.c  ");
    const bool ini = std::string(GetParam()) == "1";
    EXPECT_EQ(store_->readOptions().address, ini ? u"a@b.c" : u"a@b.c  ");
}

TEST_P(OptionsOverStore, ALongRememberedAddressKeepsTheSwitches) {
    // Longer than the 1,012 characters that fit a first buffer of 1024 bytes behind the markers.
    const std::u16string address = std::u16string(1500, u'a') + u"@example.com";
    store_->writeOptions(false, true, address);
    EXPECT_EQ(store_->readOptions(), (qbx::settings::Options{false, true, address}));
    // The update has to find the marker in the long record; the added letter at the very end shows
    // that the new text is stored whole.
    store_->updateRememberedAddress(address + u"m");
    EXPECT_EQ(store_->readOptions(), (qbx::settings::Options{false, true, address + u"m"}));
}

// Runs every test of the class once for each switch value.
INSTANTIATE_TEST_SUITE_P(Switch, OptionsOverStore, ::testing::Values("0", "1"),
                         [](const auto& info) {
                             // Names the runs by store, so a failure report says which one was in
                             // use.
                             return std::string(info.param) == "1" ? "IniFile" : "Registry";
                         });

}  // namespace
