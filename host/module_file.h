// Loading a module file and calling one of its server entry points (DllRegisterServer,
// DllUnregisterServer): what quillbox does for every module it finds and qbxsvr does for one.
// Qt-free.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace qbx::host {

enum class ModuleProblem {
    None,               // the entry point ran and succeeded
    NotFound,           // no such file
    NotAModule,         // the loader refused the file (not ELF, wrong machine, missing library)
    EntryPointMissing,  // the module has no such export
    EntryPointFailed,   // the entry point returned a failure status
};

struct EntryPointCall {
    ModuleProblem problem = ModuleProblem::None;
    HRESULT status = S_OK;  // the entry point's result, when it ran
    std::string loaderMessage;  // the loader's reason for NotAModule
};

// Loads `path`, calls the exported `HRESULT entry(void)` and unloads the module again.
EntryPointCall CallServerEntryPoint(const std::string& path, const char* entry);

// "0x80004005": an HRESULT as eight upper-case hex digits.
std::string HresultText(HRESULT status);

// One line saying what went wrong, e.g. "DllRegisterServer in m.qbx failed: 0x80070005";
// empty when nothing did.
std::string DescribeProblem(const EntryPointCall& call, const std::string& path,
                            const char* entry);

}  // namespace qbx::host
