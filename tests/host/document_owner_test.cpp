// The editor saving files of other users: root keeps each file's owner, group, mode and extended
// attributes; a user who may write another user's file (through its group) leaves it that user's.
// Label "root": the cases give files owners, so they run as root.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/document_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qbx::host::WriteFileBytes;
using qbx::testing::ReadAll;

// Ids no one on the machine need have.
constexpr uid_t kOwner = 4331;
constexpr gid_t kGroup = 4332;
constexpr uid_t kWriter = 4333;

struct stat StatOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Attribute(const fs::path& path, const char* name) {
    char value[64];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(size));
}

bool Save(const fs::path& path, const char* bytes) {
    QString error;
    const bool saved = WriteFileBytes(QString::fromStdString(path.string()), QByteArray(bytes), error);
    if (!saved) ADD_FAILURE() << path << ": " << error.toStdString();
    return saved;
}

TEST(DocumentOwners, RootKeepsTheOwnerGroupModeAndAttributesOfEachFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner";
    struct Case {
        const char* name;
        mode_t mode;
        bool secondName;  // written in place: kept as it is
    };
    // A change of owner clears the set-group bit: it is given back after the owner.
    const Case cases[] = {{"plain", 0640, false}, {"set group", 02664, false}, {"two names", 0640, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qbx::testing::TempDir folder;
        const fs::path page = folder.path() / "page.html";
        qbx::testing::WriteAll(page, "old text");
        ASSERT_EQ(::chown(page.c_str(), kOwner, kGroup), 0);
        ASSERT_EQ(::chmod(page.c_str(), c.mode), 0);
        ASSERT_EQ(::setxattr(page.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
        if (c.secondName) fs::create_hard_link(page, folder.path() / "other.html");

        ASSERT_TRUE(Save(page, "new text"));
        EXPECT_EQ(ReadAll(page), "new text");
        const struct stat info = StatOf(page);
        EXPECT_EQ(info.st_uid, kOwner);
        EXPECT_EQ(info.st_gid, kGroup);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(Attribute(page, "user.note"), "kept");
        std::vector<std::string> names{"page.html"};
        if (c.secondName) names.insert(names.begin(), "other.html");
        EXPECT_EQ(Names(folder.path()), names);
    }
}

// kWriter, in the file's group, may write kOwner's file and the folder, but cannot give a new file
// to kOwner: the file is written in place and stays kOwner's, with its mode and attribute.
TEST(DocumentOwners, AUserWhoMayWriteAnotherUsersFileLeavesItThatUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner";
    const qbx::testing::TempDir folder;
    ASSERT_EQ(::chown(folder.path().c_str(), kWriter, kGroup), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0775), 0);
    const fs::path page = folder.path() / "page.html";
    qbx::testing::WriteAll(page, "old text");
    ASSERT_EQ(::chown(page.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod(page.c_str(), 0664), 0);
    ASSERT_EQ(::setxattr(page.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
    const ino_t inode = StatOf(page).st_ino;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t groups[] = {kGroup};
        if (::setgroups(1, groups) != 0 || ::setgid(kGroup) != 0 || ::setuid(kWriter) != 0) {
            std::perror("cannot become the writer");
            ::_exit(2);
        }
        QString error;
        const bool saved = WriteFileBytes(QString::fromStdString(page.string()),
                                          QByteArray("the writer's text"), error);
        if (!saved) std::fprintf(stderr, "not saved: %s\n", error.toLocal8Bit().constData());
        ::_exit(saved ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(page), "the writer's text");
    const struct stat info = StatOf(page);
    EXPECT_EQ(info.st_uid, kOwner);
    EXPECT_EQ(info.st_gid, kGroup);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_EQ(info.st_ino, inode);
    EXPECT_EQ(Attribute(page, "user.note"), "kept");
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"page.html"});
}

}  // namespace
