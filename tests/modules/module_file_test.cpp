// What the host makes of a module file before loading it: cut-short copies, files for another
// machine, FIFOs and folders, and names that would break a one-line message.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modules/module_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace qbx::modules;
using qbx::testing::ReadAll;
using qbx::testing::WriteAll;

// Read only: the tests damage copies of it, in memory or in a temporary folder, so one test cannot
// spoil the fixture for another.
const fs::path kGood = fs::path(QBX_FIXTURE_MODULES) / "recorder.qbx";

// The good module with `bytes` written over it at `offset`.
std::string Patched(std::size_t offset, const std::string& bytes) {
    // Replacing as many bytes as are written keeps the file's length, so a patched header is the
    // only difference and the file cannot count as cut short. An offset past the end throws
    // std::out_of_range.
    std::string file = ReadAll(kGood);
    file.replace(offset, bytes.size(), bytes);
    return file;
}

TEST(CheckModuleFile, NamesWhatIsWrongWithTheFileWithoutLoadingIt) {
    const qbx::testing::TempDir dir("module_file");
    const std::string good = ReadAll(kGood);
    // substr stops quietly at the end of the string, so with a smaller fixture the 3000-byte cut
    // could be the whole file.
    ASSERT_GT(good.size(), 4096u);
    struct Case {
        const char* name;
        std::string bytes;
        ModuleProblem problem;
        std::string detail;  // in the check's detail
    };
    // The ELF magic is four bytes long: three of them are not yet a module, while ten hold the
    // magic and count as a cut copy. The patches hit header fields: byte 4 is the word size, byte
    // 5 the byte order, and bytes 18 and 19 the machine, low byte first. The AArch64 string is
    // given its length because its second byte is zero and would otherwise end it.
    const Case cases[] = {
        {"good", good, ModuleProblem::None, ""},
        {"empty", "", ModuleProblem::NotAModule, "not an ELF file"},
        {"text", "plain text\n", ModuleProblem::NotAModule, "not an ELF file"},
        {"half a magic", good.substr(0, 3), ModuleProblem::NotAModule, "not an ELF file"},
        {"cut in the identification", good.substr(0, 10), ModuleProblem::CutShort, "10 of"},
        {"cut in the header", good.substr(0, 40), ModuleProblem::CutShort, "40 of"},
        {"cut in the segment table", good.substr(0, 100), ModuleProblem::CutShort, "100 of"},
        {"cut in the segments", good.substr(0, 3000), ModuleProblem::CutShort, "3000 of"},
        {"cut by one byte", good.substr(0, good.size() - 1), ModuleProblem::CutShort,
         std::to_string(good.size() - 1) + " of at least " + std::to_string(good.size())},
        {"AArch64", Patched(18, std::string("\xB7\x00", 2)), ModuleProblem::OtherMachine,
         "AArch64; this is x86-64"},
        {"32-bit", Patched(4, "\x01"), ModuleProblem::OtherMachine, "32-bit"},
        {"big-endian", Patched(5, "\x02"), ModuleProblem::OtherMachine, "big-endian"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / (std::string(c.name) + ".qbx");
        WriteAll(path, c.bytes);
        const ModuleFileCheck check = CheckModuleFile(path.string());
        EXPECT_EQ(check.problem, c.problem);
        // A substring match, so the empty detail of the good case matches whatever the check says.
        EXPECT_NE(check.detail.find(c.detail), std::string::npos) << check.detail;
        // The entry point call says the same and never gets as far as the loader.
        if (c.problem != ModuleProblem::None) {
            // The good module is left out because this call would go on to load it and run its
            // entry point.
            EXPECT_EQ(CallServerEntryPoint(path.string(), "DllRegisterServer").problem, c.problem);
        }
    }
}

TEST(CheckModuleFile, OpensNothingButARegularFile) {
    const qbx::testing::TempDir dir("module_file");
    ASSERT_EQ(::mkfifo((dir / "fifo.qbx").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.qbx");
    struct Case {
        const char* name;
        ModuleProblem problem;
        const char* detail;
    };
    // A check that opened the FIFO for reading would hang this test rather than fail it, as no
    // writer ever comes.
    const Case cases[] = {
        {"fifo.qbx", ModuleProblem::NotRegularFile, "a FIFO"},  // opening it would block
        {"folder.qbx", ModuleProblem::NotRegularFile, "a folder"},
        {"missing.qbx", ModuleProblem::NotFound, ""},
    };
    for (const Case& c : cases) {
        const ModuleFileCheck check = CheckModuleFile((dir / c.name).string());
        EXPECT_EQ(check.problem, c.problem) << c.name;
        // Compared whole here, so a missing file must come with no detail.
        EXPECT_EQ(check.detail, c.detail) << c.name;
    }
    const ModuleFileCheck device = CheckModuleFile("/dev/null");
    EXPECT_EQ(device.problem, ModuleProblem::NotRegularFile);
    EXPECT_EQ(device.detail, "a device");
}

TEST(CheckModuleFile, AFileThatCannotBeOpenedIsUnreadable) {
    if (::geteuid() == 0) GTEST_SKIP() << "root opens a file of mode 0000; run as an ordinary user";
    const qbx::testing::TempDir dir("module_file");
    // A copy, since the next step takes every permission away.
    fs::copy_file(kGood, dir / "locked.qbx");
    fs::permissions(dir / "locked.qbx", fs::perms::none);
    const ModuleFileCheck check = CheckModuleFile((dir / "locked.qbx").string());
    EXPECT_EQ(check.problem, ModuleProblem::Unreadable);
    EXPECT_EQ(check.detail, "Permission denied");
}

TEST(DescribeProblem, IsOneLineWhateverTheName) {
    EntryPointCall call;
    call.problem = ModuleProblem::CutShort;
    call.detail = "3000 of at least 9000 bytes";
    // The line feed and the escape byte must come out as visible backslash sequences.
    EXPECT_EQ(DescribeProblem(call, "/m/two\nlines\x1B.qbx", "DllRegisterServer"),
              "file is cut short: /m/two\\nlines\\x1B.qbx (3000 of at least 9000 bytes)");
    // The same record is used again with both fields replaced. The detail is escaped like the
    // path: its tab becomes a backslash and a t.
    call.problem = ModuleProblem::EntryPointThrew;
    call.detail = "bad\ttable";
    EXPECT_EQ(DescribeProblem(call, "/m/a.qbx", "DllRegisterServer"),
              "/m/a.qbx: threw a C++ exception in DllRegisterServer (bad\\ttable)");
}

TEST(CallServerEntryPoint, CatchesTheEntryPointsCxxException) {
    const EntryPointCall call =
        CallServerEntryPoint((fs::path(QBX_FIXTURE_MODULES) / "throwreg.qbx").string(),
                             "DllRegisterServer");
    EXPECT_EQ(call.problem, ModuleProblem::EntryPointThrew);
    // The exception's own message must survive as the detail.
    EXPECT_EQ(call.detail, "the registration table is locked");
}

}  // namespace
