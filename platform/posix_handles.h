// Owners of the POSIX handles the platform and the tools hold: file descriptors and modules
// loaded with dlopen. Header-only, so programs that link nothing of the platform use them too.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include "platform/unique_handle.h"

namespace qbx {

struct CloseFd {
    void operator()(int fd) const noexcept { ::close(fd); }
};
using UniqueFd = UniqueHandle<int, CloseFd, -1>;

// Closes `fd` and reports whether the close succeeded: on some file systems a failed write-back
// shows only there, so a writer that must know checks it.
[[nodiscard]] inline bool CloseChecked(UniqueFd& fd) {
    if (!fd) return true;
    return ::close(fd.release()) == 0;
}

struct CloseModule {
    void operator()(void* module) const noexcept { ::dlclose(module); }
};
using UniqueModule = UniqueHandle<void*, CloseModule>;

}  // namespace qbx
