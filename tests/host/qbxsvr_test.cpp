// qbxsvr, the built program, on good, missing and broken modules.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "tests/support/process_gone.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qbx::testing::Outcome;
using qbx::testing::ReadAll;

// Runs the built qbxsvr as a separate process on copies of fixture modules and checks its exit
// status, standard output and standard error. Each test gets a fresh folder that holds both the
// modules and a private registry file. The program finds that registry through QBX_REGISTRY in the
// environment, and the test process reads the same one to see whether a registration really
// happened. Table-driven tests run their rows in order against that one registry, so an earlier
// row's effect is still there for later rows.
class Qbxsvr : public ::testing::Test {
protected:
    // The variables are set in the test process itself, so both the programs it starts and its own
    // registry lookups see them. Each test overwrites the path left by the test before it.
    void SetUp() override {
        setenv("QBX_REGISTRY", (dir_ / "registry.sqlite").c_str(), 1);
        unsetenv("QBX_FIXTURE_LOG");
        fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / "recorder.qbx", dir_ / "recorder.qbx");
        for (const char* name : {"failreg.qbx", "exitreg.qbx", "crashreg.qbx", "abortreg.qbx",
                                 "forkhang.qbx"}) {
            fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / name, dir_ / name);
        }
        // An existing regular file with a module's extension but no ELF content, which separates
        // "not a module" from "not found".
        qbx::testing::WriteAll(dir_ / "text.qbx", "plain text\n");
    }

    Outcome Run(const std::vector<std::string>& args) {
        return qbx::testing::RunProgram(qbx::testing::BuiltProgram("qbxsvr"), args);
    }
    // Looks the ProgID up from this process, not from qbxsvr's output. It knows only
    // recorder.Data, so it says nothing about the other fixture modules.
    bool Registered() {
        CLSID clsid{};
        return SUCCEEDED(CLSIDFromProgID(u"recorder.Data", &clsid));
    }
    std::string Path(const char* name) { return (dir_ / name).string(); }

    // googletest builds a new fixture object for each test, so no registration or copied file is
    // carried from one test to the next.
    const qbx::testing::TempDir dir_{"qbxsvr_test"};
};

TEST_F(Qbxsvr, RegistersAndUnregisters) {
    const std::string module = (dir_ / "recorder.qbx").string();
    Outcome registered = Run({Path("recorder.qbx")});
    EXPECT_EQ(registered.status, 0);
    EXPECT_EQ(registered.out, "DllRegisterServer in " + module + " succeeded.\n");
    EXPECT_EQ(registered.err, "");
    EXPECT_TRUE(Registered());

    // Removal has to follow the successful registration above, otherwise the Registered() check
    // after it would hold without qbxsvr having done anything.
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
    // A loadable shared library that exports neither entry point. It gets past the file checks of
    // status 3 and fails only at the lookup, status 4.
    const std::string platform = std::string(QBX_BINARY_DIR) + "/bin/libqbxplatform.so";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // the one line on standard error begins with "qbxsvr: " and holds this
    };
    // The statuses group as 2 for a bad command line, 3 for a file that cannot be used as a
    // module, 4 for a missing entry point and 5 for an entry point that returned a failure. The
    // "/s" row shows that silence covers success only: the error is still printed.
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
        {{"--timeout=0", Path("recorder.qbx")}, 2, "--timeout takes whole seconds"},
        {{"--timeout=1s", Path("recorder.qbx")}, 2, "--timeout takes whole seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, "");
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with".
        EXPECT_EQ(outcome.err.rfind("qbxsvr: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // Needed before the next line: for an empty string find gives npos and size() - 1 wraps
        // round to the same value, so the comparison would pass. With "qbxsvr: x\n" the size is 10
        // and the first line break must be at 9.
        ASSERT_FALSE(outcome.err.empty());
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
    // Four of the rows name the good recorder.qbx next to a bad option, a second module or a bad
    // time limit. A wrong command line must be refused before anything is registered.
    EXPECT_FALSE(Registered());
}

// Every kind of module qbxsvr meets, and what it says: one line, and the status of the kind.
TEST_F(Qbxsvr, EachKindOfModuleHasItsLineAndStatus) {
    const std::string glyvel = ReadAll(fs::path(QBX_BINARY_DIR) / "bin" / "glyvel.qbx");
    // With 3000 bytes or fewer, substr would return the whole file and the "cut" module would be a
    // good one.
    ASSERT_GT(glyvel.size(), 3000u);
    qbx::testing::WriteAll(dir_ / "cut.qbx", glyvel.substr(0, 3000));  // an interrupted copy
    std::string aarch64 = ReadAll(dir_ / "recorder.qbx");
    // The two bytes at offset 18 of the ELF header are read low byte first, so B7 00 is 0x00B7,
    // the number for AArch64. The explicit length 2 keeps the zero byte; without it the string
    // would end after B7, and the replacement would shorten the file and shift all that follows.
    aarch64.replace(18, 2, std::string("\xB7\x00", 2));  // e_machine
    qbx::testing::WriteAll(dir_ / "arm.qbx", aarch64);
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait for good.
    // The kind of file has to be found out first.
    ASSERT_EQ(::mkfifo(Path("fifo.qbx").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder.qbx");
    fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / "throwreg.qbx", dir_ / "throwreg.qbx");
    // The name holds a real line break. The expected texts spell it as a backslash and an n, which
    // keeps each message on one line.
    fs::copy_file(dir_ / "recorder.qbx", dir_ / "two\nlines.qbx");

    struct Case {
        const char* kind;
        std::vector<std::string> args;
        int status;
        std::string out, err;  // exactly
    };
    // The rows share one registry. Two registrations come before the first "/u", and the "/u /s"
    // row then unregisters a module that is already gone and still expects status 0. In the "cut
    // short" rows the stated minimum must equal the size of the whole glyvel.qbx, though the
    // program is given only its first 3000 bytes.
    const Case cases[] = {
        {"good", {Path("recorder.qbx")}, 0,
         "DllRegisterServer in " + Path("recorder.qbx") + " succeeded.\n", ""},
        {"good, /s", {"/s", Path("recorder.qbx")}, 0, "", ""},
        {"good, /u", {"/u", Path("recorder.qbx")}, 0,
         "DllUnregisterServer in " + Path("recorder.qbx") + " succeeded.\n", ""},
        {"good, /u /s", {"/u", "/s", Path("recorder.qbx")}, 0, "", ""},
        {"a line break in the name", {Path("two\nlines.qbx")}, 0,
         "DllRegisterServer in " + Path("two\\nlines.qbx") + " succeeded.\n", ""},
        {"missing", {Path("missing.qbx")}, 3, "", "qbxsvr: module not found: " + Path("missing.qbx") + "\n"},
        {"missing, line break", {Path("gone\n.qbx")}, 3, "",
         "qbxsvr: module not found: " + Path("gone\\n.qbx") + "\n"},
        {"folder", {Path("folder.qbx")}, 3, "",
         "qbxsvr: not a regular file: " + Path("folder.qbx") + " (a folder)\n"},
        {"FIFO", {Path("fifo.qbx")}, 3, "",
         "qbxsvr: not a regular file: " + Path("fifo.qbx") + " (a FIFO)\n"},
        {"cut short", {Path("cut.qbx")}, 3, "",
         "qbxsvr: file is cut short: " + Path("cut.qbx") + " (3000 of at least " +
             std::to_string(glyvel.size()) + " bytes)\n"},
        {"cut short, /u /s", {"/u", "/s", Path("cut.qbx")}, 3, "",
         "qbxsvr: file is cut short: " + Path("cut.qbx") + " (3000 of at least " +
             std::to_string(glyvel.size()) + " bytes)\n"},
        {"not ELF", {Path("text.qbx")}, 3, "",
         "qbxsvr: not a module: " + Path("text.qbx") + " (not an ELF file)\n"},
        {"other machine", {Path("arm.qbx")}, 3, "",
         "qbxsvr: built for another machine: " + Path("arm.qbx") + " (AArch64; this is x86-64)\n"},
        {"entry point failing", {Path("failreg.qbx")}, 5, "",
         "qbxsvr: DllRegisterServer in " + Path("failreg.qbx") + " failed: 0x80070005\n"},
        {"entry point throwing", {"/s", Path("throwreg.qbx")}, 5, "",
         "qbxsvr: " + Path("throwreg.qbx") +
             ": threw a C++ exception in DllRegisterServer (the registration table is locked)\n"},
        // The call runs in a child: whatever the module does to its process is one line.
        {"_exit(0) in the entry point", {"/s", Path("exitreg.qbx")}, 6, "",
         "qbxsvr: " + Path("exitreg.qbx") + ": exited (status 0) in DllRegisterServer\n"},
        {"a crash in the entry point", {Path("crashreg.qbx")}, 6, "",
         "qbxsvr: " + Path("crashreg.qbx") + ": crashed (SIGSEGV) in DllRegisterServer\n"},
        {"abort() in the entry point", {Path("abortreg.qbx")}, 6, "",
         "qbxsvr: " + Path("abortreg.qbx") + ": crashed (SIGABRT) in DllRegisterServer\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, c.status) << c.kind;
        EXPECT_EQ(outcome.out, c.out) << c.kind;
        EXPECT_EQ(outcome.err, c.err) << c.kind;
    }
}

TEST_F(Qbxsvr, AModuleThatHangsIsEndedWithEverythingItStartedAfterTheTimeLimit) {
    const std::string pidFile = (dir_ / "child.pid").string();
    // Set before the run so that the module inherits it, and removed straight after so that
    // programs started by later tests do not.
    setenv("QBX_FIXTURE_PID_FILE", pidFile.c_str(), 1);
    // Output to files: the module's child keeps every descriptor, and a pipe it held would keep
    // this test waiting should it survive.
    using qbx::testing::ShellQuoted;
    // exec puts qbxsvr in the shell's place, so the status is the program's own. The paths are
    // quoted because they become part of a command line that the shell parses.
    const auto run = qbx::testing::RunShell(
        "exec " + ShellQuoted(qbx::testing::BuiltProgram("qbxsvr")) + " --timeout=1 " +
        ShellQuoted(Path("forkhang.qbx")) + " </dev/null >" + ShellQuoted(Path("out")) + " 2>" +
        ShellQuoted(Path("err")));
    unsetenv("QBX_FIXTURE_PID_FILE");
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(ReadAll(dir_ / "out"), "");
    EXPECT_EQ(ReadAll(dir_ / "err"), "qbxsvr: " + Path("forkhang.qbx") +
                                         ": did not answer in 1 s (in DllRegisterServer)\n");
    // Checked only once qbxsvr has returned: by then the process whose id is in the file must have
    // been ended too, not just the one that made the call.
    qbx::testing::ExpectGoneFromPidFile(pidFile);
}

TEST_F(Qbxsvr, OutputThatCannotBeWrittenIsSaidAndHasItsOwnStatus) {
    // /dev/full as standard output: every write fails with ENOSPC.
    const auto toFull = [&](const std::vector<std::string>& args) {
        // After -c and the script, sh takes the next argument as $0 and the rest as "$@". For
        // {"--help"} it therefore runs qbxsvr --help, and no argument is parsed a second time,
        // whatever characters it holds.
        std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" >/dev/full",
                                       qbx::testing::BuiltProgram("qbxsvr")};
        shell.insert(shell.end(), args.begin(), args.end());
        return qbx::testing::RunProgram("/bin/sh", shell);
    };
    const Outcome registered = toFull({Path("recorder.qbx")});
    EXPECT_EQ(registered.status, 1);
    EXPECT_EQ(registered.err, "qbxsvr: the output could not be written: No space left on device\n");
    EXPECT_TRUE(Registered());  // the module was registered all the same

    const Outcome help = toFull({"--help"});
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, "qbxsvr: the output could not be written: No space left on device\n");

    // Relies on the registration made at the start of this test: the final check shows that this
    // run removed it. As no byte is written, the full device causes no error.
    const Outcome silent = toFull({"/s", "/u", Path("recorder.qbx")});  // nothing to write
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.err, "");
    EXPECT_FALSE(Registered());
}

TEST_F(Qbxsvr, HelpGoesToStandardOutput) {
    for (const char* option : {"--help", "-h", "/?"}) {
        const Outcome outcome = Run({option});
        EXPECT_EQ(outcome.status, 0) << option;
        // Only the first line of the help is fixed here, so the text below it can change freely.
        EXPECT_EQ(outcome.out.rfind("usage: qbxsvr [/u] [/s] MODULE\n", 0), 0u) << option;
        EXPECT_EQ(outcome.err, "") << option;
    }
}

}  // namespace
