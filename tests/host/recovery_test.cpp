// Quillbox's recovery copies without a window: the copy file's contents, the atomic write, and
// which copies are offered (those of sessions that ended, not of one still running).
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "host/recovery.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace qbx::host;
using qbx::testing::ReadAll;
using qbx::testing::WriteAll;

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Keeps the low twelve mode bits, so a comparison with 0600u also requires the setuid, setgid and
// sticky bits to be clear. When stat fails, a failure is recorded and the zeroed struct gives 0.
unsigned Mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// GoogleTest builds a new fixture object for each test, so each has its own state folder. The
// environment variable belongs to the whole process, and so does RecoveryStore::instance(); SetUp
// points the variable at the new folder before the test body runs.
class RecoveryTest : public ::testing::Test {
protected:
    // The last argument, 1, overwrites a value already set; without it a test could keep the
    // folder named by an earlier test in the same process.
    void SetUp() override { setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1); }
    // Spelled out here rather than taken from RecoveryFolder(), so that the first test has
    // something independent to compare with.
    fs::path Folder() const { return dir_ / "state" / "quillbox" / "recovery"; }

    const qbx::testing::TempDir dir_{"quillbox_recovery"};
};

TEST_F(RecoveryTest, TheFolderFollowsXdgStateHome) {
    EXPECT_EQ(RecoveryFolder(), Q(Folder()));
    setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: ignored
    EXPECT_EQ(RecoveryFolder(), QDir::homePath() + QStringLiteral("/.local/state/quillbox/recovery"));
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(RecoveryFolder(), QDir::homePath() + QStringLiteral("/.local/state/quillbox/recovery"));
}

TEST_F(RecoveryTest, ACopyKeepsPathEncodingEndingAndTextExactly) {
    struct Case {
        const char* what;
        QString path, text;
        QByteArray encoding;
        LineEnding ending;
        bool existed;
        int tab;
    };
    // The header consists of lines and ends at a blank one. A newline in the path must therefore
    // not end its line, a literal %41 must not come back as A, and blank lines at the start of the
    // text must not be taken for the end of the header.
    const Case cases[] = {
        {"plain", QStringLiteral("/home/u/page.html"), QStringLiteral("a\nб\n"), "UTF-8", LineEnding::Lf, true, 0},
        {"a name with a newline, spaces and %", QStringLiteral("/tmp/a b\n%41.html"),
         QStringLiteral("\n\n\nblank lines first"), "windows-1251", LineEnding::CrLf, true, 12},
        {"untitled, empty, no tab", QString(), QString(), "UTF-8", LineEnding::Lf, false, -1},
        {"a byte order mark and astral characters", QStringLiteral("/x.html"),
         QString::fromUtf8("\xEF\xBB\xBF\xF0\x9F\x98\x80 \xE2\x80\x8B"), "UTF-16LE", LineEnding::Lf, true, 3},
    };
    for (const Case& c : cases) {
        RecoveryCopy copy;
        copy.path = c.path;
        copy.text = c.text;
        copy.encoding = c.encoding;
        copy.ending = c.ending;
        copy.fileExisted = c.existed;
        // Twenty bytes is the length of a SHA-1 digest; a document that had no file has an empty
        // one.
        copy.fileDigest = c.existed ? QByteArray(20, '\x5A') : QByteArray();
        // The time ends in 123 ms, so a format that kept only whole seconds would fail the
        // comparison below.
        copy.written = QDateTime::fromMSecsSinceEpoch(1798000000123, QTimeZone::utc());
        copy.tab = c.tab;
        const std::optional<RecoveryCopy> back = DecodeRecoveryCopy(EncodeRecoveryCopy(copy));
        ASSERT_TRUE(back.has_value()) << c.what;
        EXPECT_EQ(back->path, c.path) << c.what;
        EXPECT_EQ(back->text, c.text) << c.what;
        EXPECT_EQ(back->encoding, c.encoding) << c.what;
        EXPECT_EQ(back->ending, c.ending) << c.what;
        EXPECT_EQ(back->fileExisted, c.existed) << c.what;
        EXPECT_EQ(back->fileDigest, copy.fileDigest) << c.what;
        EXPECT_EQ(back->written, copy.written) << c.what;
        EXPECT_EQ(back->tab, c.tab) << c.what;
    }
}

TEST_F(RecoveryTest, LeftCopiesComeInTheirSessionsTabOrderOldOnesInTheOrderWritten) {
    // Two ended sessions. The older holds copies of an earlier version without their tab, the
    // newer three tabs whose copies were written in another order than the tabs stood.
    struct Left {
        // The part before the last hyphen and number names the session, and copies that share it
        // are grouped. No lock file is made for either session here, and both still count as
        // ended.
        const char* file;
        const char* path;
        // Counted from 0; -1 means the copy doesn't know its tab.
        int tab;
        int minutesAgo;  // when the copy was written
    };
    // The older session goes by time: -2 was written 60 minutes ago and -1 50, so first.html
    // precedes second.html. The newer goes by tab, 0, 1, 2, although its copies were written 10,
    // 20 and 30 minutes ago and the file numbers would give third, first, second.
    const Left copies[] = {
        {"11111111-aaaa-bbbb-cccc-000000000001-1.qbxr", "/old/second.html", -1, 50},
        {"11111111-aaaa-bbbb-cccc-000000000001-2.qbxr", "/old/first.html", -1, 60},
        {"22222222-aaaa-bbbb-cccc-000000000002-1.qbxr", "/new/third.html", 2, 30},
        {"22222222-aaaa-bbbb-cccc-000000000002-2.qbxr", "/new/first.html", 0, 10},
        {"22222222-aaaa-bbbb-cccc-000000000002-3.qbxr", "/new/second.html", 1, 20},
    };
    fs::create_directories(Folder());
    const auto now = fs::file_time_type::clock::now();
    for (const Left& left : copies) {
        RecoveryCopy copy;
        copy.path = QString::fromUtf8(left.path);
        copy.text = QStringLiteral("typed");
        copy.tab = left.tab;
        copy.written = QDateTime::currentDateTimeUtc().addSecs(-60 * left.minutesAgo);
        QByteArray bytes = EncodeRecoveryCopy(copy);
        if (left.tab < 0) {
            // As the earlier version wrote it: no tab line at all.
            ASSERT_FALSE(bytes.contains("\ntab ")) << bytes.toStdString();
        }
        WriteAll(Folder() / left.file, bytes.toStdString());
        // The file's own time is set to agree with the written field; otherwise all five files
        // would look as if written just now.
        fs::last_write_time(Folder() / left.file, now - std::chrono::minutes(left.minutesAgo));
    }
    QStringList unreadable;
    QStringList order;
    for (const LeftCopy& left : RecoveryStore::instance().leftCopies(&unreadable)) order << left.copy.path;
    EXPECT_EQ(unreadable, QStringList());
    EXPECT_EQ(order, (QStringList{"/old/first.html", "/old/second.html", "/new/first.html",
                                  "/new/second.html", "/new/third.html"}));
    for (const Left& left : copies) fs::remove(Folder() / left.file);
}

TEST_F(RecoveryTest, WhatIsNotACopyIsRefusedWithItsReason) {
    // Each input fails for a different reason: nothing at all, a blank line but a wrong first
    // line, a right first line without a path, and a full header followed by bytes that cannot
    // occur in UTF-8.
    const struct {
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"", "no header"},
        {"<html>\n\n<p>a page</p>", "not a recovery copy"},
        {"QUILLBOX RECOVERY 1\nencoding UTF-8\n\ntext", "incomplete"},
        {"QUILLBOX RECOVERY 1\npath /a\nencoding UTF-8\n\n\xFF\xFE", "not valid UTF-8"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(DecodeRecoveryCopy(c.bytes, &error).has_value()) << c.reason;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
    }
}

TEST_F(RecoveryTest, TheAtomicWriteIsPrivateAndNeverSeenHalfDone) {
    fs::create_directories(dir_ / "copies");
    const fs::path file = dir_ / "copies" / "doc.qbxr";
    // With a mask of 0 nothing is taken away from the requested mode, so the 0600 seen below has
    // to come from the write itself.
    const mode_t old = ::umask(0);  // the copy is private whatever the umask
    QString error;
    ASSERT_TRUE(WriteFileAtomically(Q(file), "first", error)) << error.toStdString();
    ::umask(old);
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(ReadAll(file), "first");

    // A reader looking all the while sees one whole version or the other, never a mix or a
    // part, and the file is never missing.
    const std::string a(4 << 20, 'a'), b(4 << 20, 'b');
    // Atomic because the reader thread changes the counters while this thread polls reads, and
    // this thread sets done while the reader polls it.
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, missing{0}, reads{0};
    std::thread reader([&] {
        while (!done) {
            const int fd = ::open(file.c_str(), O_RDONLY);
            if (fd < 0) {
                ++missing;
                continue;
            }
            std::string bytes;
            char buffer[65536];
            // At 64 KiB a call, a 4 MiB version takes at least 64 reads, which leaves room for a
            // replacement in between. The descriptor stays with the file it opened even if the
            // name passes to another.
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
            ::close(fd);
            ++reads;
            if (bytes != "first" && bytes != a && bytes != b) ++torn;
        }
    });
    // Even rounds write a and odd ones b, so the last round, i = 11, leaves b; the check after the
    // join relies on that.
    for (int i = 0; i < 12; ++i) {
        const std::string& bytes = i % 2 == 0 ? a : b;
        ASSERT_TRUE(WriteFileAtomically(Q(file), QByteArray::fromStdString(bytes), error)) << error.toStdString();
    }
    while (reads < 3) std::this_thread::yield();  // looked at least a few times
    // Set only after the last write, so the reader is active throughout; the join then makes the
    // counters final before they are compared.
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(ReadAll(file), b);
    // Nothing of the temporary files is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "copies"), fs::directory_iterator()), 1);

    // A write that cannot be done leaves nothing behind and says why.
    EXPECT_FALSE(WriteFileAtomically(Q(dir_ / "no such folder" / "doc.qbxr"), "x", error));
    EXPECT_TRUE(error.contains(QStringLiteral("No such file"))) << error.toStdString();
}

TEST_F(RecoveryTest, TheStoreWritesRemovesInOrderAndOffersOnlyEndedSessions) {
    RecoveryStore& store = RecoveryStore::instance();
    RecoveryCopy copy;
    copy.path = QStringLiteral("/some/page.html");
    copy.text = QStringLiteral("typed");
    copy.written = QDateTime::currentDateTimeUtc();
    const QString mine = store.newCopyFile();
    store.write(mine, copy);
    // Writes and removals are carried out by a worker, so the file system is looked at only after
    // a flush.
    store.flush();
    ASSERT_TRUE(QFile::exists(mine));
    // The test never creates this folder; the store does so on its first write, and must make it
    // private too.
    EXPECT_EQ(Mode(Folder()), 0700u);
    EXPECT_EQ(Mode(mine.toStdString()), 0600u);
    // This process's own copies are not left over: it is still running.
    EXPECT_TRUE(store.leftCopies().empty());

    // A write and then a removal: the removal wins, however the worker is placed.
    for (int i = 0; i < 20; ++i) {
        store.write(mine, copy);
        store.remove(mine);
    }
    store.flush();
    EXPECT_FALSE(QFile::exists(mine));

    // Another session's copies: offered once its lock is free, not while a process holds it.
    const fs::path lock = Folder() / "0a0b0c0d-1111-2222-3333-444455556666.lock";
    // The lock's name without its extension is the prefix of the two copies below, which ties them
    // to one session. Its contents don't matter, since flock works on the open file.
    WriteAll(lock, "");
    WriteAll(Folder() / "0a0b0c0d-1111-2222-3333-444455556666-1.qbxr",
             EncodeRecoveryCopy(copy).toStdString());
    WriteAll(Folder() / "0a0b0c0d-1111-2222-3333-444455556666-2.qbxr", "garbage");
    // Through ready the child reports that it holds the lock; closing the write end of release
    // tells it to exit.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    // The child closes its own copy of release[1], or its read would never reach end of file. It
    // leaves through _exit, so that no test cleanup or buffered output of the parent runs twice.
    if (holder == 0) {
        ::close(release[1]);
        ::close(ready[0]);
        const int fd = ::open(lock.c_str(), O_RDONLY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        // Nothing is ever written to this pipe: read blocks until the parent closes its end, or
        // dies, and then returns 0.
        while (::read(release[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    // Waits until the lock is really held. If the child failed, its exit closes the last write end
    // and read returns 0, so the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(store.leftCopies().empty()) << "offered the copies of a running session";
    ::close(release[1]);
    int status = 0;
    // The kernel frees the lock when the child's descriptor closes at exit; waiting for that exit
    // ensures the next leftCopies() finds it free.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(ready[0]);

    QStringList unreadable;
    const std::vector<LeftCopy> left = store.leftCopies(&unreadable);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].copy.path, copy.path);
    EXPECT_EQ(left[0].copy.text, copy.text);
    // A copy that cannot be decoded is reported by name and does not keep the readable one from
    // being offered.
    ASSERT_EQ(unreadable.size(), 1);
    EXPECT_TRUE(unreadable[0].contains(QStringLiteral("-2.qbxr"))) << unreadable[0].toStdString();
    // Its last readable copy removed, the garbage gone too: the ended session's lock goes.
    fs::remove(Folder() / "0a0b0c0d-1111-2222-3333-444455556666-2.qbxr");
    store.remove(left[0].file);
    store.flush();
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(RecoveryTest, AFileThatChangedSinceTheCopyIsTold) {
    const fs::path page = dir_ / "page.html";
    WriteAll(page, "as read");
    RecoveryCopy copy;
    copy.path = Q(page);
    copy.fileExisted = true;
    QFile file(copy.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The digest covers the raw bytes of the file, so the comparison depends on content and not on
    // when the file was written.
    copy.fileDigest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
    EXPECT_EQ(CompareFileWithCopy(copy), FileSinceCopy::Same);
    WriteAll(page, "as read");  // written again, the same bytes
    EXPECT_EQ(CompareFileWithCopy(copy), FileSinceCopy::Same);
    WriteAll(page, "changed by another program");
    EXPECT_EQ(CompareFileWithCopy(copy), FileSinceCopy::Changed);
    fs::remove(page);
    EXPECT_EQ(CompareFileWithCopy(copy), FileSinceCopy::Deleted);
    // The old digest stays in the copy, yet the answers become Same without a file and Created
    // with one: fileExisted decides before the digest counts.
    copy.fileExisted = false;  // a new document of that name
    EXPECT_EQ(CompareFileWithCopy(copy), FileSinceCopy::Same);
    WriteAll(page, "made since");
    EXPECT_EQ(CompareFileWithCopy(copy), FileSinceCopy::Created);
}

}  // namespace
