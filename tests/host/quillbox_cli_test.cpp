// The quillbox program's command line, where no window is needed: help, bad options, no
// display, and --list-plugins.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qbx::testing::Outcome;

class QuillboxCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "plugins");
        fs::create_directories(dir_ / "runtime");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);  // as Qt wants it
        for (const char* name : {"recorder.qbx", "failing.qbx", "failreg.qbx"}) {
            fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / name, dir_ / "plugins" / name);
        }
    }

    // Runs quillbox with nothing of this process's environment but a home, a runtime folder,
    // a private hive and `environment` ("NAME=value"), and standard input at its end.
    Outcome Run(const std::vector<std::string>& environment, const std::vector<std::string>& args) {
        qbx::testing::RunOptions options;
        options.clearEnvironment = true;
        options.environment = {"HOME=" + dir_.path().string(),
                               "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(),
                               "QBX_REGISTRY=" + (dir_ / "registry.sqlite").string()};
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
    const Case cases[] = {
        {"no display at all", {}, {"page.html"}, 1, "no display"},
        {"the X platform without an X display", {"QT_QPA_PLATFORM=xcb"}, {}, 1, "no display"},
        {"Wayland without its display", {"QT_QPA_PLATFORM=wayland", "DISPLAY=:99"}, {}, 1, "no display"},
        {"unknown long option", {}, {"--frobnicate"}, 2, "unknown option --frobnicate"},
        {"unknown option after Qt starts", {"QT_QPA_PLATFORM=offscreen"}, {"-z"}, 2, "unknown option -z"},
        {"two files", {"QT_QPA_PLATFORM=offscreen"}, {"a.html", "b.html"}, 2, "one file at a time"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.environment, c.args);
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_EQ(outcome.out, "") << c.name;
        EXPECT_EQ(outcome.err.rfind("quillbox: ", 0), 0u) << c.name << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(c.errorText), std::string::npos) << c.name << ": " << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << c.name << ": " << outcome.err;
    }
}

TEST_F(QuillboxCommandLine, HelpNeedsNoDisplay) {
    const Outcome outcome = Run({}, {"--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.rfind("usage: quillbox [FILE]\n", 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err, "");
}

TEST_F(QuillboxCommandLine, ListPluginsLoadsTheModulesOfThePluginPath) {
    const fs::path plugins = dir_ / "plugins";
    const Outcome outcome = Run({"QUILLBOX_PLUGIN_PATH=" + plugins.string()}, {"--list-plugins"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "failing.qbx\tFailing\t" + (plugins / "failing.qbx").string() +
                               "\nrecorder.qbx\tRecorder\t" + (plugins / "recorder.qbx").string() +
                               "\n");
    EXPECT_EQ(outcome.err, "quillbox: skipped plug-in module DllRegisterServer in " +
                               (plugins / "failreg.qbx").string() + " failed: 0x80070005\n");
}

}  // namespace
