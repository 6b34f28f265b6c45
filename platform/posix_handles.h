// Owners of the POSIX handles the platform and the tools hold: file descriptors and modules
// loaded with dlopen. Header-only, so programs that link nothing of the platform use them too.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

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

// Writes all of `bytes` to `fd`, retrying after interruptions and short writes. On a failure
// returns false with errno telling why (EIO when write() made no progress without an error).
[[nodiscard]] inline bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

struct CloseModule {
    void operator()(void* module) const noexcept { ::dlclose(module); }
};
using UniqueModule = UniqueHandle<void*, CloseModule>;

}  // namespace qbx
