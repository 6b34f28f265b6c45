// qbxsvr [/u] [/s] MODULE: registers (or unregisters) an in-process server module by calling
// its DllRegisterServer (DllUnregisterServer). One line per outcome; exit 0 only on success.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modules/module_file.h"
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
};

constexpr char kUsageText[] =
    "usage: qbxsvr [/u] [/s] MODULE\n"
    "Registers the in-process server MODULE (a .qbx file) for the current user by calling its\n"
    "DllRegisterServer.\n"
    "  /u, -u    unregister instead (DllUnregisterServer)\n"
    "  /s, -s    silent: print nothing on success (failures are still reported)\n"
    "  --help    show this help\n"
    "Exit status: 0 success, 1 the output could not be written, 2 bad usage,\n"
    "3 module not found or not loadable, 4 entry point missing, 5 the entry point failed.\n";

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

bool IsOption(const std::string& arg, char letter) {
    return arg.size() == 2 && (arg[0] == '/' || arg[0] == '-') &&
           (arg[1] == letter || arg[1] == letter - 'a' + 'A');
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    bool silent = false;
    bool optionsEnded = false;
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
    const qbx::modules::EntryPointCall call = qbx::modules::CallServerEntryPoint(path, entry);
    if (call.problem == qbx::modules::ModuleProblem::None) {
        if (silent) return kSuccess;
        // Registered all the same: the status says only that the report was lost.
        return Output(std::string(entry) + " in " + qbx::modules::OneLine(path) + " succeeded.\n");
    }
    std::fprintf(stderr, "qbxsvr: %s\n", qbx::modules::DescribeProblem(call, path, entry).c_str());
    return FailureStatus(call.problem);
}
