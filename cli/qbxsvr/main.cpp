// qbxsvr [/u] [/s] MODULE: registers (or unregisters) an in-process server module by calling
// its DllRegisterServer (DllUnregisterServer). The call runs in a child process with a time
// limit, as quillbox probes a module, so that a module that crashes, hangs or ends the process
// is reported too. One line per outcome; exit 0 only on success.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "modules/module_file.h"
#include "modules/module_probe.h"
#include "platform/posix_handles.h"

namespace {

// Exit statuses, after the familiar tool's: bad usage, module not loaded, entry point missing,
// entry point failed; and the output that could not be written.
enum Exit {
    kSuccess = 0,
    kOutputFailed = 1,
    kUsage = 2,
    kLoadFailed = 3,
    kNoEntryPoint = 4,
    kEntryFailed = 5,
    kModuleEnded = 6,  // the module crashed, ended the process or did not answer in time
};

constexpr std::chrono::seconds kDefaultTimeout{30};

constexpr char kUsageText[] =
    "usage: qbxsvr [/u] [/s] MODULE\n"
    "Registers the in-process server MODULE (a .qbx file) for the current user by calling its\n"
    "DllRegisterServer.\n"
    "  /u, -u    unregister instead (DllUnregisterServer)\n"
    "  /s, -s    silent: print nothing on success (failures are still reported)\n"
    "  --timeout=SECONDS  how long the call may take (default 30)\n"
    "  --help    show this help\n"
    "The call runs in a child process: a module that crashes, hangs or ends the process\n"
    "is reported like any other failure.\n"
    "Exit status: 0 success, 1 the output could not be written, 2 bad usage,\n"
    "3 module not found or not loadable, 4 entry point missing, 5 the entry point failed,\n"
    "6 the module crashed, ended the process or did not answer in time.\n";

// The exit status of a call that did not succeed.
int FailureStatus(qbx::modules::ModuleProblem problem) {
    switch (problem) {
    case qbx::modules::ModuleProblem::NotFound:
    case qbx::modules::ModuleProblem::NotRegularFile:
    case qbx::modules::ModuleProblem::Unreadable:
    case qbx::modules::ModuleProblem::CutShort:
    case qbx::modules::ModuleProblem::OtherMachine:
    case qbx::modules::ModuleProblem::NotAModule:
        return kLoadFailed;
    case qbx::modules::ModuleProblem::EntryPointMissing:
        return kNoEntryPoint;
    case qbx::modules::ModuleProblem::None:
    case qbx::modules::ModuleProblem::EntryPointFailed:
    case qbx::modules::ModuleProblem::EntryPointThrew:
        break;
    }
    return kEntryFailed;
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "qbxsvr: %s (try qbxsvr --help)\n", qbx::modules::OneLine(problem).c_str());
    return kUsage;
}

// Writes `text` to standard output: kSuccess, or kOutputFailed after one line on standard error.
int Output(const std::string& text) {
    if (qbx::WriteAll(STDOUT_FILENO, text)) return kSuccess;
    std::fprintf(stderr, "qbxsvr: the output could not be written: %s\n", std::strerror(errno));
    return kOutputFailed;
}

// "--timeout=SECONDS": a whole number of seconds from 1 to a day.
std::optional<std::chrono::seconds> Timeout(const std::string& value) {
    unsigned seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error != std::errc() || end != value.data() + value.size() || seconds == 0 ||
        seconds > 86400) {
        return std::nullopt;
    }
    return std::chrono::seconds(seconds);
}

// What the child does: calls the entry point and says how that went. Its exit status is the
// one qbxsvr ends with.
int CallInChild(const std::string& path, const char* entry,
                const qbx::modules::ProbeReport& report) {
    report.Step(std::string("in ") + entry);
    const qbx::modules::EntryPointCall call = qbx::modules::CallServerEntryPoint(path, entry);
    if (call.problem == qbx::modules::ModuleProblem::None) {
        report.Passed();
        return kSuccess;
    }
    report.Failed(qbx::modules::DescribeProblem(call, path, entry));
    return FailureStatus(call.problem);
}

bool IsOption(const std::string& arg, char letter) {
    return arg.size() == 2 && (arg[0] == '/' || arg[0] == '-') &&
           (arg[1] == letter || arg[1] == letter - 'a' + 'A');
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    bool silent = false;
    bool optionsEnded = false;
    std::chrono::seconds timeout = kDefaultTimeout;
    std::vector<std::string> modules;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && (arg == "--help" || arg == "-h" || arg == "/?")) {
            return Output(kUsageText);
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && IsOption(arg, 'u')) {
            unregister = true;
        } else if (!optionsEnded && IsOption(arg, 's')) {
            silent = true;
        } else if (!optionsEnded && arg.rfind("--timeout=", 0) == 0) {
            const std::optional<std::chrono::seconds> given = Timeout(arg.substr(10));
            if (!given) return Usage("--timeout takes whole seconds from 1 to 86400: " + arg);
            timeout = *given;
        } else if (!optionsEnded && ((arg.size() > 1 && arg[0] == '-') ||
                                     (arg.size() == 2 && arg[0] == '/' && arg[1] != '/'))) {
            // "/x" is an option letter, as with the familiar tool; a module path is longer.
            return Usage("unknown option " + arg);
        } else {
            modules.push_back(arg);
        }
    }
    if (modules.empty()) return Usage("no module given");
    if (modules.size() > 1) return Usage("one module at a time");

    const std::string& path = modules.front();
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    // What the file shows is said without a child: nothing of it is loaded for that.
    if (const qbx::modules::ModuleFileCheck check = qbx::modules::CheckModuleFile(path);
        check.problem != qbx::modules::ModuleProblem::None) {
        qbx::modules::EntryPointCall call;
        call.problem = check.problem;
        call.detail = check.detail;
        std::fprintf(stderr, "qbxsvr: %s\n", qbx::modules::DescribeProblem(call, path, entry).c_str());
        return FailureStatus(call.problem);
    }
    const qbx::modules::ProbeResult result = qbx::modules::RunInChild(
        path, timeout,
        [&](const qbx::modules::ProbeReport& report) { return CallInChild(path, entry, report); });
    if (result.passed) {
        if (silent) return kSuccess;
        // Registered all the same: the status says only that the report was lost.
        return Output(std::string(entry) + " in " + qbx::modules::OneLine(path) + " succeeded.\n");
    }
    std::fprintf(stderr, "qbxsvr: %s\n", result.problem.c_str());
    // A child that said how it failed ended with that failure's status; any other end (a
    // signal, an exit of the module's own, the time limit) is the module's.
    if (result.exitStatus && *result.exitStatus >= kLoadFailed && *result.exitStatus <= kEntryFailed) {
        return *result.exitStatus;
    }
    return kModuleEnded;
}
