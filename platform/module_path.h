// "The path of this module": the file a piece of loaded code came from, found by the address of
// one of its functions.
#pragma once

#include <string>

namespace qbx {

// Absolute path (UTF-8) of the loaded file that holds `address`: a module, or the program when
// the code is linked into one. The path as the file was loaded, a relative name taken against
// the working folder; symbolic links are not followed. Empty when it cannot be found.
std::string ModulePathOf(const void* address);

// ModulePathOf with every symbolic link resolved, as a registration records it; empty when the
// file cannot be found.
std::string CanonicalModulePathOf(const void* address);

}  // namespace qbx
