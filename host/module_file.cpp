#include "host/module_file.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/posix_handles.h"

namespace qbx::host {

namespace {

// dlerror clears its message when read, so this has to be called once, right after the loader call
// that failed.
std::string LastLoaderMessage() {
    const char* message = dlerror();
    return message != nullptr ? message : "unknown loader error";
}

}  // namespace

EntryPointCall CallServerEntryPoint(const std::string& path, const char* entry) {
    EntryPointCall call;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        call.problem = ModuleProblem::NotFound;
        return call;
    }
    // A bare file name would make dlopen search the library path instead of this folder.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    const UniqueModule module(dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!module) {
        call.problem = ModuleProblem::NotAModule;
        call.loaderMessage = LastLoaderMessage();
        return call;
    }
    void* symbol = dlsym(module.get(), entry);
    if (symbol == nullptr) {
        call.problem = ModuleProblem::EntryPointMissing;
        return call;
    }
    const auto function = reinterpret_cast<HRESULT (*)()>(symbol);
    call.status = function();
    if (FAILED(call.status)) call.problem = ModuleProblem::EntryPointFailed;
    return call;
}

std::string HresultText(HRESULT status) {
    // The text takes 10 characters and the terminator. The cast keeps the bits of a negative
    // status: -2147467259 prints as 0x80004005.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

std::string DescribeProblem(const EntryPointCall& call, const std::string& path,
                            const char* entry) {
    switch (call.problem) {
    case ModuleProblem::None:
        return {};
    case ModuleProblem::NotFound:
        return "module not found: " + path;
    case ModuleProblem::NotAModule:
        return "not a module: " + path + " (" + call.loaderMessage + ")";
    case ModuleProblem::EntryPointMissing:
        return std::string("entry point ") + entry + " not found in " + path;
    case ModuleProblem::EntryPointFailed:
        return std::string(entry) + " in " + path + " failed: " + HresultText(call.status);
    }
    return {};
}

}  // namespace qbx::host
