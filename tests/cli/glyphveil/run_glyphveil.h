// Runs the built glyphveil as a filter: arguments in, standard input through a pipe, standard
// output and standard error captured.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace glyphveil_test {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    long peakKilobytes = 0;  // the program's peak resident memory
};

inline const std::string kBinary = std::string(QBX_BINARY_DIR) + "/bin/glyphveil";

// Owns a pipe's two ends.
class Pipe {
public:
    Pipe() {
        if (pipe(fds_) != 0) std::abort();
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    int read() const { return fds_[0]; }
    int write() const { return fds_[1]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

private:
    static void Close(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
};

inline Outcome RunGlyphveil(const std::vector<std::string>& args, const std::string& input = "",
            const std::string& workingDirectory = "") {
    Pipe in, out, err;
    const pid_t pid = fork();
    if (pid == 0) {
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
        dup2(in.read(), 0);
        dup2(out.write(), 1);
        dup2(err.write(), 2);
        for (int fd : {in.read(), in.write(), out.read(), out.write(), err.read(), err.write()}) {
            ::close(fd);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(kBinary.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kBinary.c_str(), argv.data());
        _exit(127);
    }
    in.CloseRead();
    out.CloseWrite();
    err.CloseWrite();
    signal(SIGPIPE, SIG_IGN);

    Outcome outcome;
    std::size_t written = 0;
    if (input.empty()) in.CloseWrite();
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        std::vector<pollfd> fds;
        if (in.write() >= 0) fds.push_back({in.write(), POLLOUT, 0});
        if (outOpen) fds.push_back({out.read(), POLLIN, 0});
        if (errOpen) fds.push_back({err.read(), POLLIN, 0});
        if (poll(fds.data(), fds.size(), 10000) <= 0) break;
        for (const pollfd& p : fds) {
            if (!p.revents) continue;
            if (p.fd == in.write()) {
                const ssize_t n = ::write(p.fd, input.data() + written, input.size() - written);
                if (n <= 0 || (written += n) == input.size()) in.CloseWrite();
                continue;
            }
            char buffer[65536];
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            std::string& sink = p.fd == out.read() ? outcome.out : outcome.err;
            if (n > 0) sink.append(buffer, n);
            else (p.fd == out.read() ? outOpen : errOpen) = false;
        }
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.peakKilobytes = usage.ru_maxrss;
    return outcome;
}

}  // namespace glyphveil_test
