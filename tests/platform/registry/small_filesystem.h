// A small tmpfs of its own for a test body, so that a disk really fills up (ENOSPC) without
// touching the machine's disks. The body runs in a child process with a mount namespace of its
// own: as root directly, as an ordinary user inside a user namespace (where the kernel allows
// unprivileged ones). Where neither works the test is skipped with the reason.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace qbx::registry::testing {

// Writes a whole text to a /proc file of this process; false on failure.
inline bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// Fills the file system that holds `folder` up to the last byte with one file, "filler".
inline bool FillUp(const std::filesystem::path& folder) {
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          0600);
    if (fd < 0) return false;
    static const char block[4096] = {};
    for (std::size_t size = sizeof block; size > 0;) {
        const ssize_t n = ::write(fd, block, size);
        if (n < 0 && errno == ENOSPC) {
            size /= 2;  // the last pieces, down to single bytes
        } else if (n < 0 && errno != EINTR) {
            ::close(fd);
            return false;
        }
    }
    return ::close(fd) == 0;
}

// Mounts a tmpfs of `bytes` at `mountPoint` (a folder that exists) in a child process and runs
// `body` there; its exit status is the body's result (0 for true). 77 means the mount could not
// be made, and the test is skipped.
inline void WithSmallFilesystem(const std::filesystem::path& mountPoint, std::size_t bytes,
                                const std::function<bool()>& body) {
    constexpr int kCannotMount = 77;
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(report[0]);
        auto cannot = [&](const char* step) {
            const std::string why = std::string(step) + ": " + std::strerror(errno);
            if (::write(report[1], why.data(), why.size()) < 0) {
            }
            ::_exit(kCannotMount);
        };
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (uid == 0) {
            if (::unshare(CLONE_NEWNS) != 0) cannot("unshare(CLONE_NEWNS)");
        } else {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) cannot("unshare(CLONE_NEWUSER)");
            // The same user inside as outside, so that the files are the user's own.
            if (!WriteProcFile("/proc/self/setgroups", "deny") ||
                !WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " +
                                                         std::to_string(uid) + " 1") ||
                !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " +
                                                         std::to_string(gid) + " 1"))
                cannot("user namespace maps");
        }
        // Nothing mounted here reaches the rest of the machine.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            cannot("mount --make-rprivate /");
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.c_str()) != 0)
            cannot("mount tmpfs");
        ::close(report[1]);
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    ::close(report[1]);
    std::string why;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        why.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of a signal";
    if (WEXITSTATUS(status) == kCannotMount)
        GTEST_SKIP() << "no small file system to fill (" << why << "); needs root or "
                     << "unprivileged user namespaces";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the body failed in the child (see its output above)";
}

}  // namespace qbx::registry::testing
