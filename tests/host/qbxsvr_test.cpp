// qbxsvr, the built program, on good, missing and broken modules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qbx::testing::Outcome;

class Qbxsvr : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QBX_REGISTRY", (dir_ / "registry.sqlite").c_str(), 1);
        unsetenv("QBX_FIXTURE_LOG");
        fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / "recorder.qbx", dir_ / "recorder.qbx");
        fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / "failreg.qbx", dir_ / "failreg.qbx");
        qbx::testing::WriteAll(dir_ / "text.qbx", "plain text\n");
    }

    Outcome Run(const std::vector<std::string>& args) {
        return qbx::testing::RunProgram(qbx::testing::BuiltProgram("qbxsvr"), args);
    }
    bool Registered() {
        CLSID clsid{};
        return SUCCEEDED(CLSIDFromProgID(u"recorder.Data", &clsid));
    }
    std::string Path(const char* name) { return (dir_ / name).string(); }

    const qbx::testing::TempDir dir_{"qbxsvr_test"};
};

TEST_F(Qbxsvr, RegistersAndUnregisters) {
    const std::string module = (dir_ / "recorder.qbx").string();
    Outcome registered = Run({Path("recorder.qbx")});
    EXPECT_EQ(registered.status, 0);
    EXPECT_EQ(registered.out, "DllRegisterServer in " + module + " succeeded.\n");
    EXPECT_EQ(registered.err, "");
    EXPECT_TRUE(Registered());

    Outcome removed = Run({"/u", Path("recorder.qbx")});
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.out, "DllUnregisterServer in " + module + " succeeded.\n");
    EXPECT_FALSE(Registered());

    // Silent, in either spelling and letter case, prints nothing on success.
    for (const char* options : {"/s", "-s", "/S"}) {
        Outcome silent = Run({options, Path("recorder.qbx")});
        EXPECT_EQ(silent.status, 0) << options;
        EXPECT_EQ(silent.out + silent.err, "") << options;
        EXPECT_TRUE(Registered()) << options;
        Outcome silentRemove = Run({options, "-u", Path("recorder.qbx")});
        EXPECT_EQ(silentRemove.status, 0) << options;
        EXPECT_EQ(silentRemove.out + silentRemove.err, "") << options;
        EXPECT_FALSE(Registered()) << options;
    }
}

TEST_F(Qbxsvr, EachFailureIsOneLineAndItsOwnStatus) {
    const std::string platform = std::string(QBX_BINARY_DIR) + "/bin/libqbxplatform.so";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // the one line on standard error begins with "qbxsvr: " and holds this
    };
    const Case cases[] = {
        {{Path("missing.qbx")}, 3, "module not found: " + (dir_ / "missing.qbx").string()},
        {{"/s", Path("missing.qbx")}, 3, "module not found"},
        {{Path("text.qbx")}, 3, "not a module: " + (dir_ / "text.qbx").string()},
        {{platform}, 4, "entry point DllRegisterServer not found in " + platform},
        {{"/u", platform}, 4, "entry point DllUnregisterServer not found"},
        {{Path("failreg.qbx")}, 5,
         "DllRegisterServer in " + (dir_ / "failreg.qbx").string() + " failed: 0x80070005"},
        {{}, 2, "no module given"},
        {{"/x", Path("recorder.qbx")}, 2, "unknown option /x"},
        {{Path("recorder.qbx"), Path("failreg.qbx")}, 2, "one module at a time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.rfind("qbxsvr: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        ASSERT_FALSE(outcome.err.empty());
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
    EXPECT_FALSE(Registered());
}

TEST_F(Qbxsvr, HelpGoesToStandardOutput) {
    for (const char* option : {"--help", "-h", "/?"}) {
        const Outcome outcome = Run({option});
        EXPECT_EQ(outcome.status, 0) << option;
        EXPECT_EQ(outcome.out.rfind("usage: qbxsvr [/u] [/s] MODULE\n", 0), 0u) << option;
        EXPECT_EQ(outcome.err, "") << option;
    }
}

}  // namespace
