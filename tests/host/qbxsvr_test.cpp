// qbxsvr, the built program, on good, missing and broken modules.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/com/com.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

class Qbxsvr : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qbxsvr_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("QBX_REGISTRY", (dir_ / "registry.sqlite").c_str(), 1);
        unsetenv("QBX_FIXTURE_LOG");
        fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / "recorder.qbx", dir_ / "recorder.qbx");
        fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / "failreg.qbx", dir_ / "failreg.qbx");
        std::ofstream(dir_ / "text.qbx") << "plain text\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    Outcome Run(const std::string& args) {
        const std::string command = "'" + std::string(QBX_BINARY_DIR) + "/bin/qbxsvr' " + args +
                                    " >'" + (dir_ / "out").string() + "' 2>'" +
                                    (dir_ / "err").string() + "'";
        Outcome outcome;
        const int raw = std::system(command.c_str());
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = ReadAll(dir_ / "out");
        outcome.err = ReadAll(dir_ / "err");
        return outcome;
    }
    bool Registered() {
        CLSID clsid{};
        return SUCCEEDED(CLSIDFromProgID(u"recorder.Data", &clsid));
    }
    std::string Path(const char* name) { return "'" + (dir_ / name).string() + "'"; }

    fs::path dir_;
};

TEST_F(Qbxsvr, RegistersAndUnregisters) {
    const std::string module = (dir_ / "recorder.qbx").string();
    Outcome registered = Run(Path("recorder.qbx"));
    EXPECT_EQ(registered.status, 0);
    EXPECT_EQ(registered.out, "DllRegisterServer in " + module + " succeeded.\n");
    EXPECT_EQ(registered.err, "");
    EXPECT_TRUE(Registered());

    Outcome removed = Run("/u " + Path("recorder.qbx"));
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.out, "DllUnregisterServer in " + module + " succeeded.\n");
    EXPECT_FALSE(Registered());

    // Silent, in either spelling and letter case, prints nothing on success.
    for (const char* options : {"/s", "-s", "/S"}) {
        Outcome silent = Run(std::string(options) + " " + Path("recorder.qbx"));
        EXPECT_EQ(silent.status, 0) << options;
        EXPECT_EQ(silent.out + silent.err, "") << options;
        EXPECT_TRUE(Registered()) << options;
        Outcome silentRemove = Run(std::string(options) + " -u " + Path("recorder.qbx"));
        EXPECT_EQ(silentRemove.status, 0) << options;
        EXPECT_EQ(silentRemove.out + silentRemove.err, "") << options;
        EXPECT_FALSE(Registered()) << options;
    }
}

TEST_F(Qbxsvr, EachFailureIsOneLineAndItsOwnStatus) {
    const std::string platform = std::string(QBX_BINARY_DIR) + "/bin/libqbxplatform.so";
    struct Case {
        std::string args;
        int status;
        std::string message;  // the one line on standard error begins with "qbxsvr: " and holds this
    };
    const Case cases[] = {
        {Path("missing.qbx"), 3, "module not found: " + (dir_ / "missing.qbx").string()},
        {"/s " + Path("missing.qbx"), 3, "module not found"},
        {Path("text.qbx"), 3, "not a module: " + (dir_ / "text.qbx").string()},
        {"'" + platform + "'", 4, "entry point DllRegisterServer not found in " + platform},
        {"/u '" + platform + "'", 4, "entry point DllUnregisterServer not found"},
        {Path("failreg.qbx"), 5,
         "DllRegisterServer in " + (dir_ / "failreg.qbx").string() + " failed: 0x80070005"},
        {"", 2, "no module given"},
        {"/x " + Path("recorder.qbx"), 2, "unknown option /x"},
        {Path("recorder.qbx") + " " + Path("failreg.qbx"), 2, "one module at a time"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, c.status) << c.args;
        EXPECT_EQ(outcome.out, "") << c.args;
        EXPECT_EQ(outcome.err.rfind("qbxsvr: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        ASSERT_FALSE(outcome.err.empty());
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
    EXPECT_FALSE(Registered());
}

TEST_F(Qbxsvr, HelpGoesToStandardOutput) {
    for (const char* option : {"--help", "-h", "/?"}) {
        const Outcome outcome = Run(option);
        EXPECT_EQ(outcome.status, 0) << option;
        EXPECT_EQ(outcome.out.rfind("usage: qbxsvr [/u] [/s] MODULE\n", 0), 0u) << option;
        EXPECT_EQ(outcome.err, "") << option;
    }
}

}  // namespace
