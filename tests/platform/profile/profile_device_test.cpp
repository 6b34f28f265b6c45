// Writes through the profile functions to what is not a regular file. A device node can only
// be made by root (mknod); the FIFO and the folder beside it can be made by anyone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/profile/profile.h"
#include "tests/platform/profile/test_files.h"

namespace {

using qbx::testing::TempDir;

struct Node {
    const char* what;
    std::function<int(const std::string&)> make;  // 0 on success, as mknod does
};

TEST(ProfileDevice, WritesToNodesThatAreNoFilesFailAndLeaveThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node (mknod) needs root";
    const TempDir dir;
    const Node nodes[] = {
        // The null device: it reads as empty, so a writer that took it for a file would go on
        // to rename a new file over it.
        {"character device",
         [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)); }},
        {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600); }},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700); }},
    };
    int index = 0;
    for (const Node& node : nodes) {
        SCOPED_TRACE(node.what);
        const std::string path = dir.File("Plugins" + std::to_string(++index) + ".ini");
        ASSERT_EQ(node.make(path), 0);
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        // In a child that is stopped should the write hang on the node.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::alarm(10);
            ::_exit(WritePrivateProfileStringA("Glyphveil", "Options", "x", path.c_str()) == FALSE
                        ? 0
                        : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail";
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    // Nothing else appeared beside the nodes (no temporary file left behind).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              3);
}

}  // namespace
