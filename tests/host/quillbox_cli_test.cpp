// The quillbox program's command line, where no window is needed: help, bad options, no
// display, and --list-plugins.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using qbx::testing::Outcome;

// Starts the built quillbox with a controlled environment and checks its exit status and both
// output streams, in cases that end without a window. Every run gets a temporary home, runtime
// folder and registry, so neither the user's session nor an earlier test shows through. The tests
// cover command line errors, a missing display, the language of messages, and the listing of
// plug-in modules, good and bad. Runs within one test share the temporary folder, which the test
// of bad modules uses to see what a second run remembers.
class QuillboxCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "plugins");
        fs::create_directories(dir_ / "runtime");
        // The default mode of permissions() replaces all bits, so group and others lose their
        // access whatever the umask was.
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);  // as Qt wants it
        for (const char* name : {"recorder.qbx", "failing.qbx", "failreg.qbx"}) {
            fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / name, dir_ / "plugins" / name);
        }
    }

    // Runs quillbox with nothing of this process's environment but a home, a runtime folder,
    // a private hive and `environment` ("NAME=value"), and standard input at its end.
    Outcome Run(const std::vector<std::string>& environment, const std::vector<std::string>& args) {
        qbx::testing::RunOptions options;
        // Without this, DISPLAY, WAYLAND_DISPLAY or LANG from the developer's session would reach
        // the program and change both its status and its texts.
        options.clearEnvironment = true;
        options.environment = {"HOME=" + dir_.path().string(),
                               "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(),
                               "QBX_REGISTRY=" + (dir_ / "registry.sqlite").string()};
        // The callers add names other than the three fixed ones, so no variable is given twice.
        options.environment.insert(options.environment.end(), environment.begin(), environment.end());
        return qbx::testing::RunProgram(qbx::testing::BuiltProgram("quillbox"), args, options);
    }

    const qbx::testing::TempDir dir_{"quillbox_cli"};
};

TEST_F(QuillboxCommandLine, WithoutWindowsItAnswersInOneLine) {
    struct Case {
        const char* name;
        std::vector<std::string> environment, args;
        int status;
        std::string errorText;  // in the one line on standard error
    };
    // Status 1 means no display and 2 a bad command line. The Wayland row sets DISPLAY to show
    // that an X display does not stand in for a Wayland one. "--frobnicate" is refused with no
    // display set, so that check comes before the search for one; the offscreen platform needs
    // none, which lets "-z" get past it. A lone E9 byte is not valid UTF-8 and is shown as EF BF
    // BD, the replacement character U+FFFD.
    const Case cases[] = {
        {"no display at all", {}, {"page.html"}, 1, "no display"},
        {"the X platform without an X display", {"QT_QPA_PLATFORM=xcb"}, {}, 1, "no display"},
        {"Wayland without its display", {"QT_QPA_PLATFORM=wayland", "DISPLAY=:99"}, {}, 1, "no display"},
        {"unknown long option", {}, {"--frobnicate"}, 2, "unknown option --frobnicate"},
        {"unknown option after Qt starts", {"QT_QPA_PLATFORM=offscreen"}, {"-z"}, 2, "unknown option -z"},
        {"unknown option after a file", {"QT_QPA_PLATFORM=offscreen"}, {"a.html", "-z"}, 2,
         "unknown option -z"},
        // Opened, it would be a new empty document saved under another name.
        {"a file name that is not UTF-8", {"QT_QPA_PLATFORM=offscreen"}, {"a.html", "caf\xe9.html"}, 2,
         "caf\xef\xbf\xbd.html: the name is not valid UTF-8; Quillbox cannot open a file of this "
         "name, nor save one under it"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.environment, c.args);
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_EQ(outcome.out, "") << c.name;
        EXPECT_EQ(outcome.err.rfind("quillbox: ", 0), 0u) << c.name << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(c.errorText), std::string::npos) << c.name << ": " << outcome.err;
        // The first line break must be the last character, which means exactly one line. Empty
        // output cannot slip through, as the prefix check above has already failed on it.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << c.name << ": " << outcome.err;
    }
}

// The environment names neither a display nor a Qt platform, so both options must be answered
// before either is needed.
TEST_F(QuillboxCommandLine, HelpAndVersionNeedNoDisplay) {
    const Outcome help = Run({}, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: quillbox [FILE...]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    const Outcome version = Run({}, {"--version"});
    EXPECT_EQ(version.status, 0);
    // The version is joined to its neighbours as adjacent string literals, so QBX_VERSION has to
    // be a quoted string and not a bare number.
    EXPECT_EQ(version.out, "quillbox " QBX_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// The help and the messages in the language of the user's locale (Russian under ru_RU.UTF-8,
// English under C and en_US.UTF-8), read by the program from the environment.
TEST_F(QuillboxCommandLine, HelpAndMessagesFollowTheUsersLanguage) {
    struct Case {
        std::vector<std::string> environment, args;
        int status;
        std::string out;  // how standard output starts
        std::string err;  // what standard error holds, after "quillbox: "
    };
    // Rows with the offscreen platform and rows without it show that the language is right on both
    // sides of the display check. "--" ends the options. The row after it expects status 2 for the
    // badly encoded name although there is no display, while "page.html" gets 1, so names are
    // checked before the display.
    const Case cases[] = {
        {{"LANG=ru_RU.UTF-8"}, {"--help"}, 0, "Использование: quillbox [ФАЙЛ...]\n", ""},
        {{"LANG=C"}, {"--help"}, 0, "usage: quillbox [FILE...]\n", ""},
        {{"LANG=en_US.UTF-8"}, {"--help"}, 0, "usage: quillbox [FILE...]\n", ""},
        {{"LANG=ru_RU.UTF-8"}, {"--frobnicate"}, 2, "",
         "неизвестный параметр --frobnicate (см. quillbox --help)\n"},
        {{"LANG=ru_RU.UTF-8", "QT_QPA_PLATFORM=offscreen"}, {"-z"}, 2, "",
         "неизвестный параметр -z (см. quillbox --help)\n"},
        {{"LANG=ru_RU.UTF-8"}, {"page.html"}, 1, "",
         "нет дисплея (не заданы DISPLAY и WAYLAND_DISPLAY); нужен графический сеанс\n"},
        {{"LANG=ru_RU.UTF-8"}, {"--", "caf\xe9.html"}, 2, "",
         "caf\xef\xbf\xbd.html: имя не в кодировке UTF-8; Quillbox не может ни открыть файл с таким "
         "именем, ни сохранить файл под ним\n"},
        {{"LANG=C"}, {"--frobnicate"}, 2, "", "unknown option --frobnicate (see quillbox --help)\n"},
        {{"LANG=en_US.UTF-8", "QT_QPA_PLATFORM=offscreen"}, {"-z"}, 2, "",
         "unknown option -z (see quillbox --help)\n"},
    };
    for (const Case& c : cases) {
        // front() needs an element, so every row must have at least one variable and one argument.
        const std::string name = c.environment.front() + " " + c.args.front();
        const Outcome outcome = Run(c.environment, c.args);
        EXPECT_EQ(outcome.status, c.status) << name;
        // Compares only as much output as the row gives. Output shorter than that yields a shorter
        // string and fails.
        EXPECT_EQ(outcome.out.substr(0, c.out.size()), c.out) << name;
        // An empty expectation would match any output in the comparison above, as both sides would
        // be "". Here it is made to mean that nothing at all was printed.
        if (c.out.empty()) {
            EXPECT_EQ(outcome.out, "") << name;
        }
        EXPECT_EQ(outcome.err, c.err.empty() ? "" : "quillbox: " + c.err) << name;
    }
}

TEST_F(QuillboxCommandLine, ListPluginsLoadsTheModulesOfThePluginPath) {
    const fs::path plugins = dir_ / "plugins";
    const Outcome outcome = Run({"QUILLBOX_PLUGIN_PATH=" + plugins.string()}, {"--list-plugins"});
    EXPECT_EQ(outcome.status, 0);
    // One line for each module, with file name, plug-in name and full path separated by tabs, in
    // order of file name: failing.qbx comes first although SetUp copied recorder.qbx before it.
    EXPECT_EQ(outcome.out, "failing.qbx\tFailing\t" + (plugins / "failing.qbx").string() +
                               "\nrecorder.qbx\tRecorder\t" + (plugins / "recorder.qbx").string() +
                               "\n");
    // The module that fails to register is left out of the list and named on standard error, yet
    // the status above stays 0.
    EXPECT_EQ(outcome.err, "quillbox: skipped plug-in module DllRegisterServer in " +
                               (plugins / "failreg.qbx").string() + " failed: 0x80070005\n");
}

// Modules that throw, crash, hang, exit or are cut short: the good one is listed, each bad one
// is named once on standard error with what happened, and the listing still succeeds.
TEST_F(QuillboxCommandLine, ListPluginsSurvivesBadModules) {
    // A folder of its own, so that failreg.qbx from SetUp does not add a line to the exact text
    // expected below.
    const fs::path bad = dir_ / "bad";
    fs::create_directories(bad);
    for (const char* name : {"recorder.qbx", "throwreg.qbx", "crashreg.qbx", "crashnew.qbx",
                             "hanginit.qbx", "exitinit.qbx"}) {
        fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / name, bad / name);
    }
    const std::string glyvel = qbx::testing::ReadAll(qbx::testing::BuiltProgram("glyvel.qbx"));
    qbx::testing::WriteAll(bad / "glyvel.qbx", glyvel.substr(0, 3000));
    const std::string at = bad.string() + "/";
    // The lines are in order of file name, not in the order of copying. The modules fail at
    // different stages: when the file is examined, in DllRegisterServer, in InitPlugin and while
    // the object is created. The hanging one makes the first run last at least its 5 s.
    const std::string expectedErr =
        "quillbox: skipped plug-in module " + at + "crashnew.qbx: crashed (SIGSEGV) while creating crashnew.Data\n"
        "quillbox: skipped plug-in module " + at + "crashreg.qbx: crashed (SIGSEGV) in DllRegisterServer\n"
        "quillbox: skipped plug-in module " + at + "exitinit.qbx: exited (status 0) in InitPlugin\n"
        "quillbox: skipped plug-in module file is cut short: " + at + "glyvel.qbx (3000 of at least " +
        std::to_string(glyvel.size()) + " bytes)\n"
        "quillbox: skipped plug-in module " + at + "hanginit.qbx: did not answer in 5 s (in InitPlugin)\n"
        "quillbox: skipped plug-in module " + at + "throwreg.qbx: threw a C++ exception in "
        "DllRegisterServer (the registration table is locked)\n";
    // Kept outside the plug-in folder, so the log is not among the files that the program looks
    // through.
    const std::string log = (dir_ / "calls.log").string();
    const Outcome first = Run({"QUILLBOX_PLUGIN_PATH=" + bad.string(), "QBX_FIXTURE_LOG=" + log}, {"--list-plugins"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "recorder.qbx\tRecorder\t" + (bad / "recorder.qbx").string() + "\n");
    EXPECT_EQ(first.err, expectedErr);
    // The probes' memory is in the home's cache folder; no module is probed again: the bad
    // ones are named again from it, as they were.
    EXPECT_TRUE(fs::exists(dir_ / ".cache" / "quillbox" / "probed-modules"));
    // Drops the calls logged during the first run, so that what is read at the end comes from the
    // second run alone.
    fs::remove(log);
    const Outcome again = Run({"QUILLBOX_PLUGIN_PATH=" + bad.string(), "QBX_FIXTURE_LOG=" + log}, {"--list-plugins"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(again.err, expectedErr);
    const std::string calls = qbx::testing::ReadAll(log);
    // A new probe of recorder.qbx would add its own calls to the log. Exactly one registration and
    // one InitPlugin show that the module was loaded once and not tried out beforehand.
    EXPECT_EQ(calls, "DllRegisterServer\nInitPlugin 1\n");  // the good one, loaded only
}

TEST_F(QuillboxCommandLine, RelativePluginFoldersAreIgnoredAndSaidOnce) {
    const fs::path plugins = dir_ / "plugins";
    // The list is separated by colons: "plugins" and "." are relative, and only the third folder
    // is absolute. The listing must therefore be the same as with that folder alone.
    const Outcome outcome = Run({"QUILLBOX_PLUGIN_PATH=plugins:.:" + plugins.string()}, {"--list-plugins"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "failing.qbx\tFailing\t" + (plugins / "failing.qbx").string() +
                               "\nrecorder.qbx\tRecorder\t" + (plugins / "recorder.qbx").string() +
                               "\n");
    // Both ignored folders share one line, in the order given, and it comes before the messages
    // about modules.
    EXPECT_EQ(outcome.err,
              "quillbox: QUILLBOX_PLUGIN_PATH: ignored relative folders \"plugins\", \".\"\n"
              "quillbox: skipped plug-in module DllRegisterServer in " +
                  (plugins / "failreg.qbx").string() + " failed: 0x80070005\n");
}

TEST_F(QuillboxCommandLine, OutputThatCannotBeWrittenIsSaid) {
    // Holds only the good module. A skipped one would add its own line to standard error, which is
    // compared whole below.
    fs::create_directories(dir_ / "one");
    fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / "recorder.qbx", dir_ / "one" / "recorder.qbx");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list-plugins"}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"--version"}}) {
        // Works as in the qbxsvr test: the program becomes $0 and args become "$@", so only
        // standard output is redirected.
        std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" >/dev/full",
                                       qbx::testing::BuiltProgram("quillbox")};
        shell.insert(shell.end(), args.begin(), args.end());
        qbx::testing::RunOptions options;
        // Unlike Run(), this leaves clearEnvironment at its default, so the registry and the cache
        // are pointed into the temporary folder by name to keep the runs away from the user's own.
        options.environment = {"QUILLBOX_PLUGIN_PATH=" + (dir_ / "one").string(),
                               "QBX_REGISTRY=" + (dir_ / "registry.sqlite").string(),
                               "XDG_CACHE_HOME=" + (dir_ / "cache").string()};
        const Outcome outcome = qbx::testing::RunProgram("/bin/sh", shell, options);
        // All three options report the failed write in the same way, so a listing or help text
        // that was lost does not end with status 0.
        EXPECT_EQ(outcome.status, 1) << args[0];
        EXPECT_EQ(outcome.err, "quillbox: the output could not be written: No space left on device\n")
            << args[0];
    }
}

}  // namespace
