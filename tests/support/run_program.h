// Runs a built program as its users do and captures what it says: arguments in, standard
// input through a pipe, standard output and standard error kept apart, the exit status.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix_handles.h"

namespace qbx::testing {

// A program's path in the build's bin folder.
inline std::string BuiltProgram(const std::string& name) {
    return std::string(QBX_BINARY_DIR) + "/bin/" + name;
}

struct RunOptions {
    std::string input;             // written to standard input, which is then closed
    std::string workingDirectory;  // the child's, when not empty
    bool clearEnvironment = false; // start from an empty environment instead of this process's
    std::vector<std::string> environment;  // "NAME=value" set in the child
    rlim_t stackBytes = 0;         // a limit on the main thread's stack, when not 0
};

struct Outcome {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
    long peakKilobytes = 0;  // the program's peak resident memory
};

inline int StatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

// The two ends of one pipe.
struct Pipe {
    UniqueFd read, write;
    Pipe() {
        int ends[2];
        if (::pipe(ends) != 0) std::abort();
        read.reset(ends[0]);
        write.reset(ends[1]);
    }
};

inline Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options = {}) {
    Pipe in, out, err;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        if (options.clearEnvironment) clearenv();
        for (const std::string& assignment : options.environment) {
            const std::size_t equals = assignment.find('=');
            setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
        }
        if (options.stackBytes != 0) {
            const rlimit limit{options.stackBytes, options.stackBytes};
            if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(126);
        }
        dup2(in.read.get(), 0);
        dup2(out.write.get(), 1);
        dup2(err.write.get(), 2);
        for (Pipe* p : {&in, &out, &err}) {
            p->read.reset();
            p->write.reset();
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    in.read.reset();
    out.write.reset();
    err.write.reset();
    signal(SIGPIPE, SIG_IGN);  // a program that stops reading early must not end this one

    Outcome outcome;
    std::size_t written = 0;
    if (options.input.empty()) in.write.reset();
    while (out.read || err.read) {
        std::vector<pollfd> fds;
        if (in.write) fds.push_back({in.write.get(), POLLOUT, 0});
        if (out.read) fds.push_back({out.read.get(), POLLIN, 0});
        if (err.read) fds.push_back({err.read.get(), POLLIN, 0});
        const int ready = poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        for (const pollfd& p : fds) {
            if (!p.revents) continue;
            if (p.fd == in.write.get()) {
                const ssize_t n = ::write(p.fd, options.input.data() + written,
                                          options.input.size() - written);
                if (n <= 0 || (written += static_cast<std::size_t>(n)) == options.input.size())
                    in.write.reset();
                continue;
            }
            const bool isOut = p.fd == out.read.get();
            char buffer[65536];
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) (isOut ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(n));
            else (isOut ? out.read : err.read).reset();
        }
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    outcome.status = StatusOf(status);
    outcome.peakKilobytes = usage.ru_maxrss;
    return outcome;
}

// A shell command's standard output and exit status (standard error goes where this
// process's goes unless the command sends it elsewhere).
struct ShellOutcome {
    int status = -1;
    std::string out;
};

inline ShellOutcome RunShell(const std::string& command) {
    ShellOutcome outcome;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        outcome.out.append(buffer, n);
    outcome.status = StatusOf(pclose(pipe));
    return outcome;
}

// `text` quoted for the shell, whatever it holds.
inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

}  // namespace qbx::testing
