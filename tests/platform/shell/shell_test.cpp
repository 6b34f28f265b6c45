// ShellExecuteA: xdg-open found through PATH, run without a shell, not waited for, reaped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/shell/shell.h"

namespace {

namespace fs = std::filesystem;

std::intptr_t Open(LPCSTR verb, LPCSTR file, LPCSTR params = "", LPCSTR dir = "") {
    return reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, verb, file, params, dir, SW_SHOWNORMAL));
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether process `pid` is gone for good (neither running nor a zombie). The child's end is an
// event of another process, so this polls, for a bounded time.
bool Reaped(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const fs::path proc = "/proc/" + std::to_string(pid);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!fs::exists(proc)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class ShellExecuteTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("shell_test." + std::to_string(getpid()));
        fs::create_directories(dir_);
        old_path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        setenv("PATH", dir_.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(dir_);
    }
    // An xdg-open that writes its pid and arguments to a FIFO, which the test reads: reading
    // waits until the child has written.
    void FakeXdgOpen() {
        fifo_ = dir_ / "report";
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        const fs::path script = dir_ / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$$\" \"$#\" \"$1\" > '" << fifo_.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
    }

    fs::path dir_;
    fs::path fifo_;
    std::string old_path_;
};

TEST_F(ShellExecuteTest, OpensTheAddressWithXdgOpenAndReapsIt) {
    FakeXdgOpen();
    // Characters a shell would act on arrive untouched: there is no shell in between.
    EXPECT_GT(Open("Open", "https://example.org/a b;$(x)&c"), 32);
    const std::string report = ReadAll(fifo_);
    const std::string::size_type first = report.find('\n');
    const pid_t pid = static_cast<pid_t>(std::stol(report.substr(0, first)));
    EXPECT_EQ(report.substr(first + 1), "1\nhttps://example.org/a b;$(x)&c\n");
    EXPECT_TRUE(Reaped(pid)) << "the finished child stays as a zombie";
}

TEST_F(ShellExecuteTest, ANameInTheAnsiCodePageReachesTheChildAsUtf8) {
    FakeXdgOpen();
    EXPECT_GT(Open(nullptr, "/tmp/\xcf\xf0\xe8\xe2\xe5\xf2"), 32);  // "Привет" in Windows-1251
    const std::string report = ReadAll(fifo_);
    EXPECT_NE(report.find("/tmp/Привет\n"), std::string::npos) << report;
}

TEST_F(ShellExecuteTest, FailuresComeBackAsStatusesOfThirtyTwoOrLess) {
    struct Case {
        const char* what;
        LPCSTR verb;
        LPCSTR file;
        LPCSTR params;
        std::intptr_t status;
    };
    const Case cases[] = {
        {"xdg-open missing from PATH", "Open", "https://example.org", "", SE_ERR_FNF},
        {"an empty file", "Open", "", "", SE_ERR_FNF},
        {"a null file", "open", nullptr, nullptr, SE_ERR_FNF},
        {"another verb", "print", "https://example.org", "", SE_ERR_NOASSOC},
        {"parameters", "Open", "https://example.org", "-x", SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) EXPECT_EQ(Open(c.verb, c.file, c.params), c.status) << c.what;
}

TEST_F(ShellExecuteTest, AnXdgOpenThatCannotBeRunIsAccessDenied) {
    std::ofstream(dir_ / "xdg-open") << "#!/bin/sh\n";
    fs::permissions(dir_ / "xdg-open", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Open("Open", "https://example.org"), SE_ERR_ACCESSDENIED);
}

}  // namespace
