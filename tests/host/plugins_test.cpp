// quillbox's plug-in loading with the fixture modules: folders, registration, creation, the
// menu entry, the Plugin call's arguments and results, and modules that fail a step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "host/plugin_menu.h"
#include "host/plugins.h"
#include "platform/registry/registry_hive.h"
#include "tests/support/process_gone.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace qbx::host;
using namespace qbx::modules;

using qbx::testing::ReadAll;
using qbx::testing::ScopedEnv;

// The fixture ends each call it logs with a newline and escapes newlines inside the texts, so one
// element here is one call, in call order.
std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A private hive, a call log and a folder to put modules in.
class PluginsTest : public ::testing::Test {
protected:
    void SetUp() override {
        modules_ = dir_ / "plugins";
        fs::create_directories(modules_);
        // The fixture modules look up the log's name at each call, so these variables must be set
        // before a test loads a module. Both paths lie in the test's own folder, which keeps the
        // user's registry out of it.
        setenv("QBX_REGISTRY", (dir_ / "registry.sqlite").c_str(), 1);
        setenv("QBX_FIXTURE_LOG", log().c_str(), 1);
        // Values left in the shell that runs the tests would change the fixture's answers, so each
        // test starts from its defaults.
        unsetenv("QBX_FIXTURE_RESULT");
        unsetenv("QBX_FIXTURE_RESULT_FILE");
        unsetenv("QBX_FIXTURE_DOMODULE");
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    }
    void TearDown() override {
        // The plug-in sets are locals of the test bodies, so they are gone before this runs. Keep
        // it so: a set held as a fixture member would outlive the COM shutdown.
        CoUninitialize();
    }

    fs::path log() const { return dir_ / "calls.log"; }
    void AddModule(const std::string& name, const fs::path& folder) {
        fs::create_directories(folder);
        // A copy, so that a test can change the file or its time without touching the built
        // module. copy_file throws if the target exists, so a name can be added only once per
        // folder.
        fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / name, folder / name);
    }
    void AddModule(const std::string& name) { AddModule(name, modules_); }

    // GoogleTest builds a new fixture object for each test, so each gets a fresh folder and with
    // it an empty hive, log and probe memory.
    const qbx::testing::TempDir dir_{"quillbox_plugins"};
    fs::path modules_;
};

TEST(PluginFolders, FollowTheEnvironment) {
    struct Case {
        const char* name;
        std::optional<std::string> pluginPath, dataHome, home;
        std::vector<fs::path> expected;
        std::vector<std::string> ignored = {};
    };
    // An unset or empty plugin path gives the three default folders, while one that is set
    // replaces them entirely. That holds even when nothing usable remains: "." yields no folders
    // at all, not the defaults. A relative data home falls back to the one under HOME and isn't
    // reported, since the ignored list names only plugin path entries.
    const Case cases[] = {
        {"plugin path, empty parts dropped", "/a:/b::/c", "/data", "/home/u", {"/a", "/b", "/c"}},
        {"default folders", std::nullopt, "/data", "/home/u",
         {"/opt/q/bin", "/opt/q/lib/quillbox/plugins", "/data/quillbox/plugins"}},
        {"relative data home ignored", std::nullopt, "data", "/home/u",
         {"/opt/q/bin", "/opt/q/lib/quillbox/plugins", "/home/u/.local/share/quillbox/plugins"}},
        {"empty plugin path is unset", "", std::nullopt, "/home/u",
         {"/opt/q/bin", "/opt/q/lib/quillbox/plugins", "/home/u/.local/share/quillbox/plugins"}},
        {"relative entries ignored", "plugins:/a:.:b/c:/d", "/data", "/home/u", {"/a", "/d"},
         {"plugins", ".", "b/c"}},
        {"only relative entries: no folder", ".", "/data", "/home/u", {}, {"."}},
    };
    for (const Case& c : cases) {
        ScopedEnv path("QUILLBOX_PLUGIN_PATH", c.pluginPath);
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        ScopedEnv home("HOME", c.home);
        // Called without and then with the list of ignored entries, since asking for the list must
        // not change the folders returned.
        EXPECT_EQ(PluginFolders("/opt/q/bin"), c.expected) << c.name;
        std::vector<std::string> ignored;
        EXPECT_EQ(PluginFolders("/opt/q/bin", &ignored), c.expected) << c.name;
        EXPECT_EQ(ignored, c.ignored) << c.name;
    }
}

TEST_F(PluginsTest, LoadsGoodModulesInFileNameOrderAndNamesEachBadOneOnce) {
    // Added out of name order, so that the order checked below can't come from the order of
    // creation. failing.qbx belongs to the good ones here: it raises only when Plugin is called,
    // which loading doesn't do.
    for (const char* name : {"recorder.qbx", "failreg.qbx", "noclass.qbx", "failing.qbx"}) {
        AddModule(name);
    }
    std::ofstream(modules_ / "text.qbx") << "not a shared object\n";
    // A file without the module extension must be passed over silently, so it has no share in the
    // three skipped lines expected below.
    std::ofstream(modules_ / "readme.txt") << "not looked at\n";

    const PluginSet set = LoadPlugins({modules_}, 4242);

    ASSERT_EQ(set.plugins.size(), 2u);
    EXPECT_EQ(set.plugins[0]->fileName(), "failing.qbx");
    EXPECT_EQ(set.plugins[0]->menuName(), u"Failing");
    EXPECT_EQ(set.plugins[1]->fileName(), "recorder.qbx");
    EXPECT_EQ(set.plugins[1]->menuName(), u"Recorder");
    EXPECT_TRUE(set.plugins[1]->hasConfig());
    EXPECT_TRUE(set.plugins[1]->hasAbout());

    struct Skip {
        const char* file;
        const char* reason;
    };
    // failreg.qbx has two rows because its one line must hold both the failing function and the
    // status. That is why four rows go with three skipped lines.
    const Skip skips[] = {
        {"failreg.qbx", "DllRegisterServer"},
        {"failreg.qbx", "0x80070005"},
        {"noclass.qbx", "0x800401F9"},  // no DllGetClassObject: CO_E_ERRORINDLL
        {"text.qbx", "not a module"},
    };
    ASSERT_EQ(set.skipped.size(), 3u);
    for (const Skip& skip : skips) {
        int mentions = 0;
        for (const std::string& line : set.skipped) {
            if (line.find(skip.file) != std::string::npos) {
                ++mentions;
                EXPECT_NE(line.find(skip.reason), std::string::npos) << line;
            }
        }
        EXPECT_EQ(mentions, 1) << skip.file;
    }
    // The good modules were registered and asked for their entry with the host's handle.
    const std::vector<std::string> calls = Lines(log());
    // Only the two good modules get this far: failreg.qbx stops at registration, and noclass.qbx
    // registers but can't be created.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "InitPlugin 4242"), 2);
    // The four real modules are each registered once; text.qbx is turned away before anything in
    // it could be called.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DllRegisterServer"), 4);
}

TEST_F(PluginsTest, AModuleWhoseInitPluginRaisesIsSkippedWithTheErrorsNumberAndText) {
    AddModule("failinit.qbx");
    const PluginSet set = LoadPlugins({modules_}, 1);
    EXPECT_TRUE(set.plugins.empty());
    ASSERT_EQ(set.skipped.size(), 1u);
    // The fixture raises runtime error 5, which arrives as 0x800A0000 plus that number. The text
    // in brackets is the description that the module gave with it.
    EXPECT_EQ(set.skipped[0], (modules_ / "failinit.qbx").string() +
                                  ": InitPlugin failed: 0x800A0005 (Модуль не готов)");
}

TEST_F(PluginsTest, AModuleFoundTwiceIsLoadedFromTheFirstFolder) {
    AddModule("recorder.qbx", dir_ / "first");
    AddModule("recorder.qbx", dir_ / "second");
    // The folder in the middle doesn't exist. It must neither end the search nor add a skipped
    // line, so the only line left is the one for the second copy.
    const PluginSet set = LoadPlugins({dir_ / "first", dir_ / "missing", dir_ / "second"}, 1);
    ASSERT_EQ(set.plugins.size(), 1u);
    EXPECT_EQ(set.plugins[0]->path(), dir_ / "first" / "recorder.qbx");
    ASSERT_EQ(set.skipped.size(), 1u);
    EXPECT_NE(set.skipped[0].find((dir_ / "second" / "recorder.qbx").string()), std::string::npos);
}

TEST_F(PluginsTest, PluginReceivesTheTextsAndHandlesAndAnswers) {
    AddModule("recorder.qbx");
    PluginSet set = LoadPlugins({modules_}, 7);
    ASSERT_EQ(set.plugins.size(), 1u);
    LoadedPlugin& plugin = *set.plugins[0];

    struct Case {
        const char* name;
        std::optional<std::string> doModule, result;
        LONG expectedDoModule;
        std::u16string expectedText;
    };
    // Without a configured number the fixture answers 4000, which must equal kReplaceSelection.
    // The character references in the first row must come back undecoded. In the second row the
    // result variable is set but empty, which the fixture returns as an empty text; only an unset
    // one, as in the third row, makes it answer with the selection in brackets.
    const Case cases[] = {
        {"replace", std::nullopt, "<a href=\"&#109;\">&#120;</a>", kReplaceSelection,
         u"<a href=\"&#109;\">&#120;</a>"},
        {"nothing to insert", "0", "", kLeaveDocument, u""},
        {"default answer", std::nullopt, std::nullopt, kReplaceSelection, u"[line one\nтекст]"},
    };
    for (const Case& c : cases) {
        ScopedEnv doModule("QBX_FIXTURE_DOMODULE", c.doModule);
        ScopedEnv result("QBX_FIXTURE_RESULT", c.result);
        // Drops the lines from loading and from the previous row, so that the log holds this one
        // call.
        fs::remove(log());
        const PluginRun run = plugin.Run(u"line one\nтекст", u"before\nline one\nтекст\nafter", 11, 12);
        ASSERT_TRUE(run.outcome.ok) << c.name;
        EXPECT_EQ(run.doModule, c.expectedDoModule) << c.name;
        EXPECT_EQ(run.text, c.expectedText) << c.name;
        // The fixture logs the arguments before it answers, so DoModule=0 is the value the host
        // passed in. Both RTF arguments must arrive empty, and the selection and the whole text
        // must not be swapped.
        EXPECT_EQ(Lines(log()),
                  std::vector<std::string>{
                      "Plugin DoModule=0 MainHandle=11 TextHandle=12 strRTF= strSelRTF= "
                      "strTXT=before\\nline one\\nтекст\\nafter strSelTXT=line one\\nтекст"})
            << c.name;
    }
}

TEST_F(PluginsTest, AFailingPluginGivesItsErrorDescription) {
    AddModule("failing.qbx");
    PluginSet set = LoadPlugins({modules_}, 7);
    ASSERT_EQ(set.plugins.size(), 1u);
    const PluginRun run = set.plugins[0]->Run(u"sel", u"whole sel", 1, 1);
    EXPECT_FALSE(run.outcome.ok);
    // Runtime error 75 is 0x4B, so the status is 0x800A0000 + 0x4B.
    EXPECT_EQ(static_cast<std::uint32_t>(run.outcome.status), 0x800A004Bu);
    EXPECT_EQ(run.outcome.description, u"Нет доступа к хранилищу ссылок");
    // A failed call must leave the document alone: the host has to report no replacement and no
    // text, whatever the module did before it raised.
    EXPECT_EQ(run.doModule, kLeaveDocument);
    EXPECT_TRUE(run.text.empty());
}

TEST_F(PluginsTest, ConfigAndAboutReachTheModule) {
    AddModule("recorder.qbx");
    PluginSet set = LoadPlugins({modules_}, 7);
    ASSERT_EQ(set.plugins.size(), 1u);
    // Loading has already logged the registration and InitPlugin, so the log is emptied to leave
    // only the two calls below.
    fs::remove(log());
    EXPECT_TRUE(set.plugins[0]->Configure().ok);
    EXPECT_TRUE(set.plugins[0]->ShowAbout().ok);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Lines(log()), (std::vector<std::string>{"Config", "About"}));
}

// Probing: each module tried by the built quillbox (--probe-module) before it is loaded here.
class ProbedPluginsTest : public PluginsTest {
protected:
    // The five-second default leaves a healthy module ample time; a test with a hanging one passes
    // a shorter limit, because it has to wait it out.
    ProbeSettings Probe(std::chrono::seconds timeout = std::chrono::seconds(5)) const {
        ProbeSettings probe;
        probe.program = qbx::testing::BuiltProgram("quillbox");
        probe.arguments = {kProbeOption};
        probe.timeout = timeout;
        probe.memory = memory();
        return probe;
    }
    // Neither of the two folders above this file exists at the start, so the host has to create
    // them and their modes can be tested.
    fs::path memory() const { return dir_ / "cache" / "quillbox" / "probed-modules"; }
    // Probing and loading each register the module once, and both write to the same log. The count
    // is therefore the number of probes plus the number of loads.
    long Registrations() const {
        const std::vector<std::string> calls = Lines(log());
        return std::count(calls.begin(), calls.end(), "DllRegisterServer");
    }
};

TEST_F(ProbedPluginsTest, OnlyModulesThatPassedAreLoadedAndEachOtherIsNamedOnceWithWhatHappened) {
    for (const char* name : {"recorder.qbx", "throwreg.qbx", "crashreg.qbx", "crashnew.qbx",
                             "hanginit.qbx", "exitinit.qbx", "failreg.qbx", "abortreg.qbx",
                             "forkhang.qbx"}) {
        AddModule(name);
    }
    const std::string pidFile = (dir_ / "forked.pid").string();
    const ScopedEnv forked("QBX_FIXTURE_PID_FILE", pidFile);
    const std::string good = ReadAll(modules_ / "recorder.qbx");
    qbx::testing::WriteAll(modules_ / "cut.qbx", good.substr(0, 3000));

    const PluginSet set = LoadPlugins({modules_}, 4242, Probe(std::chrono::seconds(2)));

    ASSERT_EQ(set.plugins.size(), 1u);
    EXPECT_EQ(set.plugins[0]->fileName(), "recorder.qbx");
    EXPECT_EQ(set.plugins[0]->menuName(), u"Recorder");
    const std::string at = modules_.string() + "/";
    const std::vector<std::string> expected = {
        at + "abortreg.qbx: crashed (SIGABRT) in DllRegisterServer",
        at + "crashnew.qbx: crashed (SIGSEGV) while creating crashnew.Data",
        at + "crashreg.qbx: crashed (SIGSEGV) in DllRegisterServer",
        "file is cut short: " + at + "cut.qbx (3000 of at least " + std::to_string(good.size()) +
            " bytes)",
        at + "exitinit.qbx: exited (status 0) in InitPlugin",
        "DllRegisterServer in " + at + "failreg.qbx failed: 0x80070005",
        // Its child holds the report pipe: the time limit ends both.
        at + "forkhang.qbx: did not answer in 2 s (in DllRegisterServer)",
        at + "hanginit.qbx: did not answer in 2 s (in InitPlugin)",
        at + "throwreg.qbx: threw a C++ exception in DllRegisterServer "
             "(the registration table is locked)",
    };
    EXPECT_EQ(set.skipped, expected);
    // The good module, probed and then loaded here, was asked for its entry with the host's
    // handle only here (the probe passes its own).
    const std::vector<std::string> calls = Lines(log());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "InitPlugin 4242"), 1);
    // The hanging module's whole process group is gone, its child with it.
    qbx::testing::ExpectGoneFromPidFile(pidFile);
}

TEST_F(ProbedPluginsTest, TheTimeLimitIsForEachStep) {
    AddModule("slow.qbx");
    // Three steps of 0.6 times the limit each: more than the limit together, each within it.
    const ScopedEnv slow("QBX_FIXTURE_STEP_MS", "600");
    const ProbeResult probed = ProbeModule(modules_ / "slow.qbx", Probe(std::chrono::seconds(1)));
    EXPECT_TRUE(probed.passed) << probed.problem;
    // One step of 1.5 times the limit is too long.
    const ScopedEnv slower("QBX_FIXTURE_STEP_MS", "1500");
    const ProbeResult tooSlow = ProbeModule(modules_ / "slow.qbx", Probe(std::chrono::seconds(1)));
    EXPECT_FALSE(tooSlow.passed);
    EXPECT_EQ(tooSlow.problem,
              (modules_ / "slow.qbx").string() + ": did not answer in 1 s (in DllRegisterServer)");
}

TEST_F(ProbedPluginsTest, AModuleThatPassedIsNotProbedAgainUntilItsFileChanges) {
    AddModule("recorder.qbx");
    AddModule("failing.qbx");
    const ProbeSettings probe = Probe();
    ASSERT_EQ(LoadPlugins({modules_}, 1, probe).plugins.size(), 2u);
    EXPECT_EQ(Registrations(), 4);  // two probes, two loads

    fs::remove(log());
    ASSERT_EQ(LoadPlugins({modules_}, 1, probe).plugins.size(), 2u);
    EXPECT_EQ(Registrations(), 2);  // loaded only

    // A new modification time, and a copy put in its place: each is probed again.
    fs::remove(log());
    fs::last_write_time(modules_ / "recorder.qbx",
                        fs::last_write_time(modules_ / "recorder.qbx") - std::chrono::hours(1));
    ASSERT_EQ(LoadPlugins({modules_}, 1, probe).plugins.size(), 2u);
    EXPECT_EQ(Registrations(), 3);

    fs::remove(log());
    const std::string bytes = ReadAll(modules_ / "failing.qbx");
    fs::remove(modules_ / "failing.qbx");
    qbx::testing::WriteAll(modules_ / "failing.qbx", bytes);
    ASSERT_EQ(LoadPlugins({modules_}, 1, probe).plugins.size(), 2u);
    EXPECT_EQ(Registrations(), 3);

    // Rewritten in place, same size, its modification time put back: only the change time
    // tells, and it is probed again.
    const fs::path rewritten = modules_ / "recorder.qbx";
    struct stat before {};
    ASSERT_EQ(::stat(rewritten.c_str(), &before), 0);
    struct stat after {};
    // Its own bytes written over its start, without truncating: this process has it mapped.
    const std::string head = ReadAll(rewritten).substr(0, 64);
    do {  // until the clock of the change time has moved on
        const int fd = ::open(rewritten.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        ::close(fd);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, rewritten.c_str(), times, 0), 0);
        ASSERT_EQ(::stat(rewritten.c_str(), &after), 0);
    } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
             after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    fs::remove(log());
    ASSERT_EQ(LoadPlugins({modules_}, 1, probe).plugins.size(), 2u);
    EXPECT_EQ(Registrations(), 3);
}

TEST_F(ProbedPluginsTest, AModuleThatFailedIsNamedFromMemoryUntilItsFileChanges) {
    for (const char* name : {"recorder.qbx", "failreg.qbx", "crashreg.qbx"}) AddModule(name);
    const ProbeSettings probe = Probe();
    const PluginSet first = LoadPlugins({modules_}, 1, probe);
    ASSERT_EQ(first.plugins.size(), 1u);
    ASSERT_EQ(first.skipped.size(), 2u);
    EXPECT_EQ(Registrations(), 4);  // three probes, one load

    // The same lines, and no module but the good one runs (loaded, not probed).
    fs::remove(log());
    const PluginSet second = LoadPlugins({modules_}, 1, probe);
    ASSERT_EQ(second.plugins.size(), 1u);
    EXPECT_EQ(second.skipped, first.skipped);
    EXPECT_EQ(Registrations(), 1);

    // A module put in the failed one's place is probed: here the good one under its name.
    fs::remove(log());
    fs::remove(modules_ / "crashreg.qbx");
    fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / "failreg.qbx", modules_ / "crashreg.qbx");
    const PluginSet third = LoadPlugins({modules_}, 1, probe);
    ASSERT_EQ(third.skipped.size(), 2u);
    EXPECT_EQ(third.skipped[1], first.skipped[1]);  // failreg.qbx, as it was
    EXPECT_EQ(third.skipped[0],
              "DllRegisterServer in " + (modules_ / "crashreg.qbx").string() + " failed: 0x80070005");
    EXPECT_EQ(Registrations(), 2);  // the new file probed, the good one loaded
}

TEST_F(ProbedPluginsTest, TheMemoryIsTheUsersAloneAndACorruptOneMeansProbingAgain) {
    AddModule("recorder.qbx");
    const ProbeSettings probe = Probe();
    ASSERT_EQ(LoadPlugins({modules_}, 1, probe).plugins.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(memory().c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits,
    // so none of those may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    for (const fs::path& folder : {memory().parent_path(), memory().parent_path().parent_path()}) {
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
    const std::string remembered = ReadAll(memory());
    EXPECT_NE(remembered.find((modules_ / "recorder.qbx").string()), std::string::npos);

    // Each text must be rejected as a whole. The third lacks only its final newline, and the
    // fourth names the right module but has a letter among its numbers; taking either at its word
    // could skip a probe that is due.
    const std::string corrupt[] = {
        "",  // no header
        "garbage\n",
        remembered.substr(0, remembered.size() - 1),  // the last line cut
        "quillbox probed modules 1\n1 2 x 4 5 " + (modules_ / "recorder.qbx").string() + "\n",
    };
    for (const std::string& text : corrupt) {
        qbx::testing::WriteAll(memory(), text);
        fs::remove(log());
        ASSERT_EQ(LoadPlugins({modules_}, 1, probe).plugins.size(), 1u);
        EXPECT_EQ(Registrations(), 2) << text;  // probed and loaded
        // The module hasn't changed between rounds, so the rewritten memory must match the first
        // one byte for byte, with nothing left of the corrupt text.
        EXPECT_EQ(ReadAll(memory()), remembered);  // and written anew
    }
}

// A quillbox that dies inside a module's call, played by a child process of this test: it loads
// the modules with its calls marked and runs the module that crashes on its second Plugin call.
class CrashMarksTest : public ProbedPluginsTest {
protected:
    fs::path marks() const { return dir_ / "state" / "quillbox"; }
    CrashGuard Guard(std::function<bool(const ModuleCall&)> loadAgain = {}) const {
        return {marks(), std::move(loadAgain)};
    }
    // Loads the modules in a child and runs plug-in `index` twice; the child's wait status.
    int DieInPlugin(std::size_t index) {
        const pid_t child = ::fork();
        if (child == 0) {
            PluginSet set = LoadPlugins({modules_}, 1, Probe(), Guard());
            for (int i = 0; i < 2 && index < set.plugins.size(); ++i) {
                set.plugins[index]->Run(u"sel", u"sel", 1, 1);
            }
            std::_Exit(set.plugins.size() == 2 ? 0 : 10);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }
};

TEST_F(CrashMarksTest, AModuleThatTookTheHostDownIsLeftOutAtTheNextStartAndTheOthersLoad) {
    AddModule("crashlate.qbx");
    AddModule("recorder.qbx");
    const fs::path crashing = modules_ / "crashlate.qbx";
    // Both pass the probe; the first (by file name) crashes in its second Plugin call.
    // Ended by its crash's signal (SIGSEGV; SIGABRT where a sanitizer reports it first).
    const int status = DieInPlugin(0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;

    // A start that cannot ask (no question) leaves it out and keeps the mark for one that can.
    std::vector<ModuleCall> asked;
    const PluginSet listing = LoadPlugins({modules_}, 1, Probe(), Guard());
    ASSERT_EQ(listing.plugins.size(), 1u);
    EXPECT_EQ(listing.plugins[0]->fileName(), "recorder.qbx");
    const std::string leftOut = crashing.string() +
                                ": stopped Quillbox during Plugin at an earlier start (Crashes "
                                "late); left out";
    EXPECT_EQ(listing.skipped, std::vector<std::string>{leftOut});

    // The editor asks, by the module's menu name and the call's; "no" leaves it out.
    PluginSet set = LoadPlugins({modules_}, 1, Probe(), Guard([&](const ModuleCall& call) {
                                    asked.push_back(call);
                                    return false;
                                }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].menuName, "Crashes late");
    EXPECT_EQ(asked[0].call, "Plugin");
    EXPECT_EQ(asked[0].module, crashing);
    ASSERT_EQ(set.plugins.size(), 1u);
    EXPECT_EQ(set.plugins[0]->fileName(), "recorder.qbx");
    EXPECT_EQ(set.skipped, std::vector<std::string>{leftOut});
    // The one that ran well runs as before; its calls are marked and unmarked.
    EXPECT_TRUE(set.plugins[0]->Run(u"a", u"a", 1, 1).outcome.ok);
    set = {};

    // Answered once: the next start names it from memory without asking again.
    asked.clear();
    const PluginSet later = LoadPlugins({modules_}, 1, Probe(), Guard([&](const ModuleCall& call) {
                                            asked.push_back(call);
                                            return true;
                                        }));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(later.plugins.size(), 1u);
    EXPECT_EQ(later.skipped, std::vector<std::string>{leftOut});
}

TEST_F(CrashMarksTest, ACrashWhileTheHostLoadsAModuleNamesTheStepByTheFileName) {
    AddModule("initcrash.qbx");
    AddModule("recorder.qbx");
    // The probe passes (it gives InitPlugin the handle 1); the host's own InitPlugin crashes.
    const pid_t child = ::fork();
    if (child == 0) {
        const PluginSet set = LoadPlugins({modules_}, 4242, Probe(), Guard());
        std::_Exit(10);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;

    std::vector<ModuleCall> asked;
    const PluginSet set = LoadPlugins({modules_}, 4242, Probe(), Guard([&](const ModuleCall& call) {
                                          asked.push_back(call);
                                          return false;
                                      }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].call, "InitPlugin");
    EXPECT_EQ(asked[0].menuName, "initcrash.qbx");  // it gave no menu entry before it crashed
    ASSERT_EQ(set.plugins.size(), 1u);
    EXPECT_EQ(set.plugins[0]->fileName(), "recorder.qbx");
}

TEST_F(CrashMarksTest, AModuleLoadedAgainOnRequestRunsAndOnlyACallThatNeverReturnedCounts) {
    AddModule("crashlate.qbx");
    AddModule("recorder.qbx");
    // The recorder's calls all returned before its quillbox died in the other module.
    const int status = DieInPlugin(0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // A quillbox that died outside any module call: it ran the recorder, whose call returned.
    const pid_t child = ::fork();
    if (child == 0) {
        PluginSet set = LoadPlugins({modules_}, 1, Probe(), Guard());
        const bool ran = set.plugins.size() == 1 && set.plugins[0]->Run(u"s", u"s", 1, 1).outcome.ok;
        std::_Exit(ran ? 0 : 10);  // no clean-up: its mark file stays, empty
    }
    int ended = 0;
    ::waitpid(child, &ended, 0);
    ASSERT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << ended;

    int questions = 0;
    PluginSet set = LoadPlugins({modules_}, 1, Probe(), Guard([&](const ModuleCall&) {
                                    ++questions;
                                    return true;  // "Load it again?" yes
                                }));
    EXPECT_EQ(questions, 1);
    ASSERT_EQ(set.plugins.size(), 2u);
    EXPECT_TRUE(set.skipped.empty());
    EXPECT_EQ(set.plugins[0]->fileName(), "crashlate.qbx");
    const PluginRun run = set.plugins[0]->Run(u"x", u"x", 1, 1);  // its first call in this process
    EXPECT_TRUE(run.outcome.ok);
    set = {};
    // Nothing left behind: every mark file went with its process.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(marks())) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(files.empty()) << files.front();

    // The mark of a call under way in a living quillbox is no leftover.
    CallMarks live(marks());
    ASSERT_TRUE(live.active());
    const CallMarks::Scope running(&live, ModuleCall{modules_ / "recorder.qbx", {}, "R", "Plugin"});
    EXPECT_TRUE(CallMarks::Leftovers(marks(), true).empty());
}

TEST_F(ProbedPluginsTest, AProbeThatCannotStartLoadsNothing) {
    AddModule("recorder.qbx");
    ProbeSettings probe = Probe();
    // The module itself is good, so only the failed start of the probe can keep it out. The host
    // must not fall back to loading it unprobed.
    probe.program = (dir_ / "no-such-program").string();
    const PluginSet set = LoadPlugins({modules_}, 1, probe);
    EXPECT_TRUE(set.plugins.empty());
    ASSERT_EQ(set.skipped.size(), 1u);
    EXPECT_NE(set.skipped[0].find("could not be probed"), std::string::npos) << set.skipped[0];
}

TEST_F(PluginsTest, TheStoreInFileSwitchIsAStringValue) {
    // The hive is new for each test, so nothing has stored the value yet.
    EXPECT_TRUE(StoreSettingsInFile());  // missing reads as true
    struct Case {
        bool set;
        const char* stored;
    };
    // Starting with false shows that a stored value overrides the default of true. The later
    // rounds overwrite an existing value in both directions.
    for (const Case c : {Case{false, "0"}, Case{true, "1"}, Case{false, "0"}}) {
        ASSERT_TRUE(SetStoreSettingsInFile(c.set));
        EXPECT_EQ(StoreSettingsInFile(), c.set);
        qbx::registry::Key key;
        ASSERT_EQ(qbx::registry::Key::Open(HKEY_CURRENT_USER,
                                           "Software\\Kestrane Software\\Quillbox\\Plugins", key),
                  ERROR_SUCCESS);
        qbx::registry::Value value;
        ASSERT_EQ(qbx::registry::ReadValue(key.get(), "AllAtFile", value), ERROR_SUCCESS);
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
        // The stored data includes the terminating zero, so "0" is two bytes, 0x30 and 0x00. The
        // length of 2 takes in the literal's own terminator for the comparison.
        EXPECT_EQ(std::string(value.data.begin(), value.data.end()), std::string(c.stored, 2));
    }
}

}  // namespace
