// Writes on a file system without unnamed files: this program's own `open` refuses O_TMPFILE,
// standing in for the platform's, so the profile functions fall back to a named temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <iterator>

#include "platform/profile/profile.h"
#include "tests/platform/profile/test_files.h"

namespace {
int refusedUnnamed = 0;
}

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        ++refusedUnnamed;
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

namespace {

using qbx::testing::ReadFile;
using qbx::testing::TempDir;
using qbx::testing::WriteFile;

TEST(ProfileWithoutUnnamedFiles, WritesThroughANamedTemporaryFile) {
    TempDir dir;
    const std::string path = dir.File("Plugins.ini");
    WriteFile(path, "; keep\n[Other]\nx=1\n");
    WriteFile(dir.File(".Plugins.ini.tmp-77-0"), "left by a writer that died");
    ASSERT_EQ(WritePrivateProfileStringA("Glyphveil", "Options", "+FILL", path.c_str()), TRUE);
    ASSERT_EQ(WritePrivateProfileStringA("Glyphveil", "Options", "+FILL,+ADR=", path.c_str()),
              TRUE);
    EXPECT_GE(refusedUnnamed, 2);
    EXPECT_EQ(ReadFile(path), "; keep\n[Other]\nx=1\n[Glyphveil]\r\nOptions=+FILL,+ADR=\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ProfileWithoutUnnamedFiles, FailureLeavesNothing) {
    TempDir dir;
    // A name longer than the file system allows makes the named temporary file fail too.
    const std::string longName = dir.File(std::string(250, 'n') + ".ini");
    WriteFile(longName, "[S]\r\nk=old\r\n");
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "new", longName.c_str()), FALSE);
    EXPECT_EQ(ReadFile(longName), "[S]\r\nk=old\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
