#include "modules/module_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "modules/module_file.h"
#include "modules/module_problems.h"
#include "platform/posix_handles.h"

extern char** environ;

namespace qbx::modules {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kMemoryHeader[] = "quillbox probed modules 2";
constexpr std::size_t kMemoryLimit = 1 << 20;  // far more than any real list

// Signals that mean the program itself failed, as opposed to being told to stop.
bool IsCrash(int signal) {
    switch (signal) {
    case SIGSEGV: case SIGBUS: case SIGILL: case SIGFPE: case SIGABRT: case SIGTRAP: case SIGSYS:
        return true;
    }
    return false;
}

std::string SignalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation
                                   : "signal " + std::to_string(signal);
}

// Runs `argv` with `reportFd` as its report descriptor, nothing on standard input and output,
// in a process group of its own, every signal at its default.
pid_t Spawn(const std::vector<std::string>& args, int reportFd, int& error) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // A module's own output must not mix with the host's (quillbox --list-plugins).
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, reportFd, kProbeReportFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    pid_t pid = -1;
    error = posix_spawn(&pid, args.front().c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// The child's report as it arrives: the step it is in and how it ended, if it said so.
struct Report {
    std::string where = forms::kWhileStarting;
    std::optional<bool> passed;
    std::string failure;
    bool newStep = false;

    void Take(std::string_view bytes) {
        pending_.append(bytes);
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (passed) continue;  // nothing counts after the end
            if (line.rfind("step ", 0) == 0) {
                where = line.substr(5);
                newStep = true;
            } else if (line == "ok") {
                passed = true;
            } else if (line.rfind("fail ", 0) == 0) {
                passed = false;
                failure = line.substr(5);
            }
        }
    }

private:
    std::string pending_;
};

int PidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Ends the child and everything it started, and reaps it; its wait status.
int KillAndReap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// "pass <identity> <path>" or "fail <identity> <length> <problem> <path>", the identity as
// "<device> <inode> <size> <mtime ns> <ctime ns>".
bool ParseLine(std::string_view line, std::string& path, ModuleIdentity& identity,
               ProbeMemory::Outcome& outcome) {
    if (line.rfind("pass ", 0) == 0) {
        outcome.passed = true;
    } else if (line.rfind("fail ", 0) == 0) {
        outcome.passed = false;
    } else {
        return false;
    }
    const std::optional<std::string_view> rest = ReadIdentityText(line.substr(5), identity);
    if (!rest || rest->empty() || rest->front() != ' ') return false;
    const char* at = rest->data() + 1;
    const char* end = line.data() + line.size();
    if (!outcome.passed) {
        std::size_t length = 0;
        const auto [next, error] = std::from_chars(at, end, length);
        if (error != std::errc() || next == end || *next != ' ') return false;
        at = next + 1;
        if (length == 0 || static_cast<std::size_t>(end - at) <= length || at[length] != ' ') {
            return false;
        }
        outcome.problem.assign(at, length);
        at += length + 1;
    }
    path.assign(at, end);
    return !path.empty() && path.front() == '/';
}

std::optional<fs::path> AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value != '/') return std::nullopt;
    return fs::path(value);
}

ProbeResult WatchProbe(pid_t pid, int reportFd, const std::string& shown,
                       std::chrono::seconds limit) {
    auto failed = [&](const char* form, const std::string& detail) {
        return ProbeResult{false, FillForm(form, {shown, detail}), std::nullopt};
    };
    const UniqueFd exitFd(PidFd(pid));
    Report report;
    auto deadline = Clock::now() + limit;
    bool pipeOpen = true;
    int status = 0;
    bool ended = false;
    char buffer[4096];
    while (!ended) {
        const auto now = Clock::now();
        if (now >= deadline) {
            KillAndReap(pid);
            ProbeResult result{
                false, FillForm(forms::kNoAnswer, {shown, std::to_string(limit.count()), report.where}),
                std::nullopt};
            result.ran = true;
            return result;
        }
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd fds[2];
        nfds_t count = 0;
        if (pipeOpen) fds[count++] = {reportFd, POLLIN, 0};
        if (exitFd) {
            fds[count++] = {exitFd.get(), POLLIN, 0};
        } else {
            wait = std::min<decltype(wait)>(wait, 20);  // no pidfd: look for the end now and then
        }
        if (::poll(fds, count, static_cast<int>(wait)) < 0 && errno != EINTR) {
            KillAndReap(pid);
            return failed(forms::kNotProbed, std::strerror(errno));
        }
        if (pipeOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::read(reportFd, buffer, sizeof buffer);
            if (n > 0) {
                report.Take({buffer, static_cast<std::size_t>(n)});
                if (report.newStep) {
                    report.newStep = false;
                    deadline = Clock::now() + limit;
                }
            } else if (n == 0 || errno != EINTR) {
                pipeOpen = false;
            }
        }
        // Reaped only after the group is killed: the pid (and so the group's id) stays the
        // child's until then. A grandchild that holds the pipe does not keep this waiting.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            ::fcntl(reportFd, F_SETFL, O_NONBLOCK);
            for (ssize_t n; pipeOpen && (n = ::read(reportFd, buffer, sizeof buffer)) > 0;) {
                report.Take({buffer, static_cast<std::size_t>(n)});
            }
            status = KillAndReap(pid);
            ended = true;
        }
    }
    ProbeResult result;
    result.ran = true;
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (report.passed == true) {
        result.passed = true;
        return result;
    }
    if (report.passed == false) {
        result.problem = OneLine(report.failure);
    } else if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        result.problem = FillForm(IsCrash(signal) ? forms::kCrashed : forms::kEnded,
                                  {shown, SignalName(signal), report.where});
    } else {
        result.problem =
            FillForm(forms::kExited, {shown, std::to_string(WEXITSTATUS(status)), report.where});
    }
    return result;
}

// A pipe for the child's report: the read end, and the write end above kProbeReportFd, so
// that a dup2 onto that descriptor in the child really copies it.
bool ReportPipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    readEnd.reset(ends[0]);
    writeEnd.reset(::fcntl(ends[1], F_DUPFD_CLOEXEC, kProbeReportFd + 1));
    ::close(ends[1]);
    return static_cast<bool>(writeEnd);
}

}  // namespace

ProbeResult ProbeModule(const fs::path& module, const ProbeSettings& settings) {
    const std::string shown = OneLine(module.string());
    UniqueFd readEnd, writeEnd;
    if (!ReportPipe(readEnd, writeEnd)) {
        return {false, FillForm(forms::kNotProbed, {shown, std::strerror(errno)}), std::nullopt};
    }
    std::vector<std::string> args{settings.program};
    args.insert(args.end(), settings.arguments.begin(), settings.arguments.end());
    args.push_back(module.string());
    int error = 0;
    const pid_t pid = Spawn(args, writeEnd.get(), error);
    writeEnd.reset();
    if (pid < 0) {
        return {false,
                FillForm(forms::kProbeNotStarted, {shown, OneLine(settings.program), std::strerror(error)}),
                std::nullopt};
    }
    return WatchProbe(pid, readEnd.get(), shown, settings.timeout);
}

ProbeResult RunInChild(const fs::path& module, std::chrono::seconds timeout,
                       const std::function<int(const ProbeReport&)>& work) {
    const std::string shown = OneLine(module.string());
    auto failed = [&] { return ProbeResult{false, FillForm(forms::kNotRun, {shown, std::strerror(errno)}), std::nullopt}; };
    UniqueFd readEnd, writeEnd;
    if (!ReportPipe(readEnd, writeEnd)) return failed();
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = ::fork();
    if (pid < 0) return failed();
    if (pid == 0) {
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        PrepareProbeProcess();
        readEnd.reset();
        const int status = work(ProbeReport(writeEnd.get()));
        std::fflush(nullptr);
        std::_Exit(status);
    }
    // The group is the child's before it runs anything of the module (the child sets it too).
    ::setpgid(pid, pid);
    writeEnd.reset();
    return WatchProbe(pid, readEnd.get(), shown, timeout);
}

void ProbeReport::Line(std::string_view text) const {
    std::string line(text);
    line.push_back('\n');
    (void)WriteAll(fd_, line);
}

void ProbeReport::Step(std::string_view where) const { Line("step " + std::string(where)); }
void ProbeReport::Passed() const { Line("ok"); }
void ProbeReport::Failed(std::string_view line) const { Line("fail " + OneLine(line)); }

void PrepareProbeProcess() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGPIPE}) {
        ::sigaction(signal, &fallback, nullptr);
    }
}

std::optional<ModuleIdentity> IdentityOf(const fs::path& module) {
    struct stat info {};
    if (::stat(module.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    ModuleIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::int64_t>(info.st_size);
    identity.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                          info.st_mtim.tv_nsec;
    identity.changedNs = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 +
                         info.st_ctim.tv_nsec;
    return identity;
}

std::string IdentityText(const ModuleIdentity& identity) {
    return std::to_string(identity.device) + ' ' + std::to_string(identity.inode) + ' ' +
           std::to_string(identity.size) + ' ' + std::to_string(identity.modifiedNs) + ' ' +
           std::to_string(identity.changedNs);
}

std::optional<std::string_view> ReadIdentityText(std::string_view text, ModuleIdentity& identity) {
    const char* at = text.data();
    const char* end = text.data() + text.size();
    bool first = true;
    auto number = [&](auto& value) {
        if (!first) {
            if (at == end || *at != ' ') return false;
            ++at;
        }
        first = false;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc()) return false;
        at = next;
        return true;
    };
    ModuleIdentity read;
    if (!number(read.device) || !number(read.inode) || !number(read.size) ||
        !number(read.modifiedNs) || !number(read.changedNs)) {
        return std::nullopt;
    }
    identity = read;
    return std::string_view(at, static_cast<std::size_t>(end - at));
}

ProbeMemory ProbeMemory::Load(const fs::path& file) {
    ProbeMemory memory;
    memory.file_ = file;
    if (file.empty()) return memory;
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd) {
        memory.changed_ = errno != ENOENT;  // something is there that is no list: replace it
        return memory;
    }
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kMemoryLimit) {
        memory.changed_ = true;
        return memory;
    }
    std::string text;
    char buffer[8192];
    for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMemoryLimit) {
            memory.changed_ = true;
            return memory;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::map<std::string, Entry> entries;
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {  // every line ends: a cut file is no list
            memory.changed_ = true;
            return memory;
        }
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (first) {
            if (line != kMemoryHeader) {
                memory.changed_ = true;
                return memory;
            }
            first = false;
            continue;
        }
        std::string path;
        Entry entry;
        if (!ParseLine(line, path, entry.identity, entry.outcome)) {
            memory.changed_ = true;
            return memory;
        }
        entries[path] = std::move(entry);
    }
    if (first && !text.empty()) memory.changed_ = true;
    memory.entries_ = std::move(entries);
    return memory;
}

std::optional<ProbeMemory::Outcome> ProbeMemory::Recall(const fs::path& module,
                                                       const ModuleIdentity& identity) const {
    const auto found = entries_.find(module.string());
    if (found == entries_.end() || found->second.identity != identity) return std::nullopt;
    return found->second.outcome;
}

void ProbeMemory::Remember(const fs::path& module, const ModuleIdentity& identity,
                           Outcome outcome) {
    const std::string path = module.string();
    // A line holds one path: a name with a line break is simply probed every time.
    if (path.empty() || path.front() != '/' || path.find('\n') != std::string::npos) return;
    if (outcome.passed) {
        outcome.problem.clear();
    } else {
        outcome.problem = OneLine(outcome.problem);
        if (outcome.problem.empty()) outcome.problem = FillForm(forms::kFailedProbe, {OneLine(path)});
    }
    auto [where, added] = entries_.try_emplace(path, Entry{identity, outcome});
    if (!added && where->second.identity == identity &&
        where->second.outcome.passed == outcome.passed &&
        where->second.outcome.problem == outcome.problem) {
        return;
    }
    where->second = Entry{identity, std::move(outcome)};
    changed_ = true;
}

void ProbeMemory::Forget(const fs::path& module) {
    if (entries_.erase(module.string()) != 0) changed_ = true;
}

bool ProbeMemory::Save() const {
    if (!changed_ || file_.empty()) return true;
    const fs::path folder = file_.parent_path();
    if (!MakePrivateFolders(folder)) return false;
    std::string text = std::string(kMemoryHeader) + "\n";
    for (const auto& [path, entry] : entries_) {
        text += entry.outcome.passed ? "pass " : "fail ";
        text += IdentityText(entry.identity) + ' ';
        if (!entry.outcome.passed) {
            text += std::to_string(entry.outcome.problem.size()) + ' ' + entry.outcome.problem + ' ';
        }
        text += path + '\n';
    }
    std::string temporary = (folder / ("." + file_.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
    if (!fd) return false;
    if (!WriteAll(fd.get(), text) || !CloseChecked(fd) ||
        ::rename(temporary.c_str(), file_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool MakePrivateFolders(const fs::path& folder) {
    fs::path partial;
    for (const fs::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

fs::path DefaultProbeMemoryFile() {
    if (auto cache = AbsoluteFromEnvironment("XDG_CACHE_HOME")) {
        return *cache / "quillbox" / "probed-modules";
    }
    if (auto home = AbsoluteFromEnvironment("HOME")) {
        return *home / ".cache" / "quillbox" / "probed-modules";
    }
    return {};
}

}  // namespace qbx::modules
