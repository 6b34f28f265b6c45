// The quillbox program's command line, where no window is needed: help, bad options, no
// display, and --list-plugins.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

class QuillboxCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillbox_cli_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "plugins");
        fs::create_directories(dir_ / "runtime");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);  // as Qt wants it
        for (const char* name : {"recorder.qbx", "failing.qbx", "failreg.qbx"}) {
            fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / name, dir_ / "plugins" / name);
        }
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Outcome {
        int status = -1;
        std::string out, err;
    };
    // Runs quillbox with `environment` (assignments for env -i) and `args`.
    Outcome Run(const std::string& environment, const std::string& args) {
        const std::string command =
            "env -i HOME='" + dir_.string() + "' XDG_RUNTIME_DIR='" + (dir_ / "runtime").string() +
            "' QBX_REGISTRY='" + (dir_ / "registry.sqlite").string() + "' " + environment + " '" + QBX_BINARY_DIR + "/bin/quillbox' " + args + " >'" +
            (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "' </dev/null";
        Outcome outcome;
        const int raw = std::system(command.c_str());
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = ReadAll(dir_ / "out");
        outcome.err = ReadAll(dir_ / "err");
        return outcome;
    }

    fs::path dir_;
};

TEST_F(QuillboxCommandLine, WithoutWindowsItAnswersInOneLine) {
    struct Case {
        const char* name;
        std::string environment, args;
        int status;
        std::string errorText;  // in the one line on standard error
    };
    const Case cases[] = {
        {"no display at all", "", "page.html", 1, "no display"},
        {"the X platform without an X display", "QT_QPA_PLATFORM=xcb", "", 1, "no display"},
        {"Wayland without its display", "QT_QPA_PLATFORM=wayland DISPLAY=:99", "", 1, "no display"},
        {"unknown long option", "", "--frobnicate", 2, "unknown option --frobnicate"},
        {"unknown option after Qt starts", "QT_QPA_PLATFORM=offscreen", "-z", 2, "unknown option -z"},
        {"two files", "QT_QPA_PLATFORM=offscreen", "a.html b.html", 2, "one file at a time"},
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
    const Outcome outcome = Run("", "--help");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.rfind("usage: quillbox [FILE]\n", 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err, "");
}

TEST_F(QuillboxCommandLine, ListPluginsLoadsTheModulesOfThePluginPath) {
    const fs::path plugins = dir_ / "plugins";
    const Outcome outcome = Run("QUILLBOX_PLUGIN_PATH='" + plugins.string() + "'", "--list-plugins");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "failing.qbx\tFailing\t" + (plugins / "failing.qbx").string() +
                               "\nrecorder.qbx\tRecorder\t" + (plugins / "recorder.qbx").string() +
                               "\n");
    EXPECT_EQ(outcome.err, "quillbox: skipped plug-in module DllRegisterServer in " +
                               (plugins / "failreg.qbx").string() + " failed: 0x80070005\n");
}

}  // namespace
