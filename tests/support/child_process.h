// A second process for tests that need one (another process reads what this one wrote, or a
// process that has become another user): a forked child runs a function and hands back the text
// it returned through a pipe.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace qbx::testing {

// Runs `body` in a forked child; what it returned, or a note of how the child failed ("<the
// child failed: wait status N>") when it did not end with status 0: its body may _exit with
// another status to say that it could not start.
inline std::string InChildProcess(const std::function<std::string()>& body) {
    int ends[2];
    if (::pipe(ends) != 0) return "<no pipe>";
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return "<no child>";
    }
    if (pid == 0) {
        ::close(ends[0]);
        const std::string said = body();
        const bool ok =
            ::write(ends[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(ok ? 0 : 1);
    }
    ::close(ends[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "<the child failed: wait status " + std::to_string(status) + ">";
    return said;
}

}  // namespace qbx::testing
