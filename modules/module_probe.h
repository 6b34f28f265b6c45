// Trying a plug-in module in a child process before the host loads it (or, for qbxsvr, calling
// its registration there), and remembering what each probe found. Qt-free.
//
// The child is a program run with the module's path (quillbox itself, with kProbeOption): it
// does what the host will do (load, register, create, InitPlugin) and reports each step before
// it starts and the end on descriptor kProbeReportFd, one line each:
//   "step <where>"  the step that begins, as the failure text names it ("in InitPlugin")
//   "ok"            every step passed
//   "fail <line>"   a step failed in an orderly way; <line> says how
// A child that dies, exits without "ok" or "fail", or is silent for the time limit within one
// step failed in the step it last named.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qbx::modules {

inline constexpr char kProbeOption[] = "--probe-module";
inline constexpr int kProbeReportFd = 3;

struct ProbeSettings {
    std::string program;                // run as: program arguments... MODULE
    std::vector<std::string> arguments;
    std::chrono::seconds timeout{5};    // for each step
    std::filesystem::path memory;       // the file of what the probes found; empty: none kept
};

struct ProbeResult {
    bool passed = false;
    std::string problem;  // one line, "<path>: crashed (SIGSEGV) in DllRegisterServer"
    std::optional<int> exitStatus;  // the child's, when it exited rather than being ended
    // Whether the child ran, so that the outcome is the module's own (and worth remembering)
    // and not that of a probe that could not start.
    bool ran = false;
};

// Runs the probe program on `module` and waits for its end, at most the time limit per step;
// a child that overstays it is killed with everything it started.
ProbeResult ProbeModule(const std::filesystem::path& module, const ProbeSettings& settings);

class ProbeReport;

// Runs `work` in a child forked from this process, in a process group of its own, fit for a
// module (PrepareProbeProcess), and watches it as ProbeModule watches its program: the child
// reports its steps through the ProbeReport it gets, and its exit status is `work`'s result.
// For a program without threads (qbxsvr); the module is never loaded in this process.
ProbeResult RunInChild(const std::filesystem::path& module, std::chrono::seconds timeout,
                       const std::function<int(const ProbeReport&)>& work);

// The child's side: what it writes to the report descriptor.
class ProbeReport {
public:
    explicit ProbeReport(int fd) : fd_(fd) {}
    void Step(std::string_view where) const;
    void Passed() const;
    void Failed(std::string_view line) const;

private:
    void Line(std::string_view text) const;
    int fd_;
};

// Makes the calling process fit to run a module under test: a crash ends it by its signal
// (no handler of a sanitizer or of anything else turns it into an exit), it writes no core
// file, and it ends when its parent does.
void PrepareProbeProcess();

// What identifies one version of a module file: a changed, replaced or rewritten file differs.
struct ModuleIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const ModuleIdentity&) const = default;
};
std::optional<ModuleIdentity> IdentityOf(const std::filesystem::path& module);

// An identity as the files that keep one write it: "<device> <inode> <size> <mtime ns> <ctime
// ns>", in decimal.
std::string IdentityText(const ModuleIdentity& identity);
// Reads IdentityText's five numbers from the start of `text` into `identity`; what follows
// them (a view into `text`), or nothing (and `identity` as it was) when `text` does not start so.
std::optional<std::string_view> ReadIdentityText(std::string_view text, ModuleIdentity& identity);

// What the probes found, by path and identity: the modules that passed, and those that failed
// with the line that named them, kept in one small file of the user's (0600, in a folder made
// 0700). A file that cannot be read whole as such a list counts as empty, so every module is
// probed again.
class ProbeMemory {
public:
    struct Outcome {
        bool passed = false;
        std::string problem;  // for a failure: its one line
    };

    static ProbeMemory Load(const std::filesystem::path& file);

    // What the probe found for this very file; nothing when it was not probed as it is now.
    std::optional<Outcome> Recall(const std::filesystem::path& module,
                                  const ModuleIdentity& identity) const;
    void Remember(const std::filesystem::path& module, const ModuleIdentity& identity,
                  Outcome outcome);
    void Forget(const std::filesystem::path& module);
    // Writes the file when something changed since Load (a new file, then renamed into place);
    // false when it could not be written.
    bool Save() const;

private:
    struct Entry {
        ModuleIdentity identity;
        Outcome outcome;
    };
    std::filesystem::path file_;
    std::map<std::string, Entry> entries_;
    bool changed_ = false;
};

// Makes the missing folders of `folder`, each 0700 (what they hold is the user's alone);
// folders that exist keep their mode. True when `folder` is a folder afterwards. The same as
// qbx::MakePrivateFolders of the platform, which qbx_modules does not link.
bool MakePrivateFolders(const std::filesystem::path& folder);

// $XDG_CACHE_HOME/quillbox/probed-modules (~/.cache without it or when it is relative); empty
// when neither gives an absolute folder.
std::filesystem::path DefaultProbeMemoryFile();

}  // namespace qbx::modules
