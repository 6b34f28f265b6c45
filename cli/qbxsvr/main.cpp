// qbxsvr [/u] [/s] MODULE: registers (or unregisters) an in-process server module by calling
// its DllRegisterServer (DllUnregisterServer). One line per outcome; exit 0 only on success.
#include <cstdio>
#include <string>
#include <vector>

#include "host/module_file.h"

namespace {

// Exit statuses, after the familiar tool's: bad usage, module not loaded, entry point missing,
// entry point failed.
enum Exit { kSuccess = 0, kUsage = 2, kLoadFailed = 3, kNoEntryPoint = 4, kEntryFailed = 5 };

constexpr char kUsageText[] =
    "usage: qbxsvr [/u] [/s] MODULE\n"
    "Registers the in-process server MODULE (a .qbx file) for the current user by calling its\n"
    "DllRegisterServer.\n"
    "  /u, -u    unregister instead (DllUnregisterServer)\n"
    "  /s, -s    silent: print nothing on success (failures are still reported)\n"
    "  --help    show this help\n"
    "Exit status: 0 success, 2 bad usage, 3 module not found or not loadable,\n"
    "4 entry point missing, 5 the entry point failed.\n";

// The exit status of a call that did not succeed.
int FailureStatus(qbx::host::ModuleProblem problem) {
    switch (problem) {
    case qbx::host::ModuleProblem::NotFound:
    case qbx::host::ModuleProblem::NotAModule:
        return kLoadFailed;
    case qbx::host::ModuleProblem::EntryPointMissing:
        return kNoEntryPoint;
    case qbx::host::ModuleProblem::None:
    case qbx::host::ModuleProblem::EntryPointFailed:
        break;
    }
    return kEntryFailed;
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "qbxsvr: %s (try qbxsvr --help)\n", problem.c_str());
    return kUsage;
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
            std::fputs(kUsageText, stdout);
            return std::fflush(stdout) == 0 ? kSuccess : kUsage;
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
    const qbx::host::EntryPointCall call = qbx::host::CallServerEntryPoint(path, entry);
    if (call.problem == qbx::host::ModuleProblem::None) {
        if (!silent) std::printf("%s in %s succeeded.\n", entry, path.c_str());
        return std::fflush(stdout) == 0 ? kSuccess : kEntryFailed;
    }
    std::fprintf(stderr, "qbxsvr: %s\n", qbx::host::DescribeProblem(call, path, entry).c_str());
    return FailureStatus(call.problem);
}
