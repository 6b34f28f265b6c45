// Whether a process has ended, for tests of what kills a module's processes. A process that has
// ended but is not yet reaped (its parent has gone and init has not come to it) counts as gone.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace qbx::testing {

// True once /proc no longer shows `pid` running (absent, or a zombie); false when it still runs
// after `patience`.
inline bool ProcessGone(pid_t pid, std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!stat || !std::getline(stat, line)) return true;
        const std::size_t close = line.rfind(')');  // the name may hold spaces and brackets
        if (close == std::string::npos || close + 2 >= line.size()) return true;
        const char state = line[close + 2];
        if (state == 'Z' || state == 'X') return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The process id written in `file` as text; 0 when there is none.
inline pid_t PidInFile(const std::string& file) {
    std::ifstream in(file);
    long pid = 0;
    return in >> pid ? static_cast<pid_t>(pid) : 0;
}

// Expects the process whose id `file` holds to have ended (ProcessGone); one that still runs is
// killed, so that it outlives no test.
inline void ExpectGoneFromPidFile(const std::string& file) {
    const pid_t pid = PidInFile(file);
    ASSERT_GT(pid, 0) << "no process id in " << file;
    const bool gone = ProcessGone(pid);
    EXPECT_TRUE(gone) << "process " << pid << " still runs";
    if (!gone) ::kill(pid, SIGKILL);
}

}  // namespace qbx::testing
