// Loading a module file and calling one of its server entry points (DllRegisterServer,
// DllUnregisterServer): what quillbox does for every module it finds and qbxsvr does for one.
// Qt-free.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/one_line.h"
#include "platform/win_types.h"

namespace qbx::modules {

enum class ModuleProblem {
    None,               // the entry point ran and succeeded
    NotFound,           // no such file
    NotRegularFile,     // a folder, FIFO, device or socket: never opened as a module
    Unreadable,         // the file is there but cannot be opened
    CutShort,           // an ELF file that ends before the parts its headers describe
    OtherMachine,       // an ELF file for another machine, word size or byte order
    NotAModule,         // not ELF, or the loader refused the file (missing library, ...)
    EntryPointMissing,  // the module has no such export
    EntryPointFailed,   // the entry point returned a failure status
    EntryPointThrew,    // the entry point let a C++ exception out
};

// What the file itself says before anything of it is loaded; `problem` is None for an ELF
// file of this machine that holds every part its headers describe.
struct ModuleFileCheck {
    ModuleProblem problem = ModuleProblem::None;
    std::string detail;  // what the problem's line says in brackets ("a FIFO", "3000 of 4052992 bytes")
};

// Looks at `path` without loading it: never opens anything but a regular file (a FIFO would
// block), and reads the ELF headers with read(), so a file cut short or cut while it is read
// gives an answer, not a SIGBUS. The loader maps a module's segments straight from the file and
// touches pages beyond its end when the file is shorter than they are.
ModuleFileCheck CheckModuleFile(const std::string& path);

struct EntryPointCall {
    ModuleProblem problem = ModuleProblem::None;
    HRESULT status = S_OK;  // the entry point's result, when it ran
    std::string detail;     // the file check's or the loader's reason, or the exception's text
};

// Checks the file (CheckModuleFile), loads `path`, calls the exported `HRESULT entry(void)` and
// unloads the module again. A C++ exception out of the entry point is caught here.
EntryPointCall CallServerEntryPoint(const std::string& path, const char* entry);

// "0x80004005": an HRESULT as eight upper-case hex digits.
std::string HresultText(HRESULT status);

// `text` made safe for one line (platform/text/one_line.h).
using text::OneLine;

// One line saying what went wrong, e.g. "DllRegisterServer in m.qbx failed: 0x80070005";
// empty when nothing did. The path is written with OneLine.
std::string DescribeProblem(const EntryPointCall& call, const std::string& path,
                            const char* entry);

}  // namespace qbx::modules
