// Quillbox's window saving real files that other programs change behind its back: a symbolic
// link or another file put in the file's place, a rewrite at the same size with its modification
// time put back, and a file with a second hard link.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/code_editor.h"
#include "host/main_window.h"
#include "tests/support/qt/dialog_answers.h"
#include "tests/support/qt/quillbox_window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qbx::host::MainWindow;
using qbx::testing::MessageBoxAnswer;
using qbx::testing::Q;
using qbx::testing::ReadAll;
using qbx::testing::WaitUntil;
using qbx::testing::WriteAll;

// Answers the next file dialog with `path`.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(const fs::path& path) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, path] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (dialog == nullptr || !dialog->isVisible()) continue;
                if (dialog != answered_) ++seen_;
                answered_ = dialog;
                // Typed into the name field, as a user would: selectFile leaves a focused field alone.
                dialog->setDirectory(Q(path.parent_path()));
                if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
                    name->setText(Q(path.filename()));
                }
                static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as OK does
                return;
            }
        });
        timer_.start();
    }
    int seen() const { return seen_; }

private:
    QTimer timer_;
    int seen_ = 0;
    QFileDialog* answered_ = nullptr;
};

struct stat Stat(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Writes `bytes` over the file in place and puts its modification time back, until its status
// time shows the change (its clock may tick slower than the writes).
void RewriteKeepingTheTime(const fs::path& path, const std::string& bytes) {
    const struct stat before = Stat(path);
    for (;;) {
        WriteAll(path, bytes);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        const struct stat after = Stat(path);
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
            after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) {
            ASSERT_EQ(after.st_ino, before.st_ino);
            ASSERT_EQ(after.st_size, before.st_size);
            return;
        }
    }
}

// The names in `folder` other than those given.
std::vector<std::string> OtherNames(const fs::path& folder, std::vector<std::string> known) {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
}

class FileSafetyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qbx::testing::StartQuillboxApplication();
    }
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        QSettings().clear();
        fs::create_directories(pages_);
        window_ = std::make_unique<MainWindow>();
    }
    void TearDown() override {
        window_->editor()->document()->setModified(false);
        window_.reset();
    }
    // Opens `name` of the pages' folder holding `bytes` and types `mine` over all of it.
    void OpenAndEdit(const char* name, const std::string& bytes, const QString& mine) {
        WriteAll(pages_ / name, bytes);
        ASSERT_TRUE(window_->openFile(Q(pages_ / name), false));
        window_->editor()->selectAll();
        window_->editor()->insertPlainText(mine);
    }
    QString Text() const { return window_->editor()->toPlainText(); }

    const qbx::testing::TempDir dir_{"quillbox_file_safety"};
    const fs::path pages_ = dir_ / "pages";
    std::unique_ptr<MainWindow> window_;
};

TEST_F(FileSafetyTest, APathThatLeadsElsewhereIsNamedAndNothingIsWrittenThroughIt) {
    struct Case {
        const char* name;
        std::string other;  // other.txt's bytes
        bool link;          // p5.html made a link to other.txt; else other.txt renamed over it
        const char* said;
    };
    const Case cases[] = {
        {"a link to another file", "theirs", true, "p5.html is now a link to other.txt."},
        // The same bytes behind the link: still no write through it unnamed.
        {"a link to a file with the same bytes", "old", true, "p5.html is now a link to other.txt."},
        {"another file renamed over it", "theirs", false, "p5.html is now another file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(pages_);
        fs::create_directories(pages_);
        OpenAndEdit("p5.html", "old", QStringLiteral("mine"));
        WriteAll(pages_ / "other.txt", c.other);
        fs::remove(pages_ / "p5.html");
        if (c.link) {
            fs::create_symlink("other.txt", pages_ / "p5.html");
        } else {
            fs::rename(pages_ / "other.txt", pages_ / "p5.html");
        }
        const fs::path reached = c.link ? pages_ / "other.txt" : pages_ / "p5.html";
        {
            MessageBoxAnswer answer(QStringLiteral("Cancel"));
            EXPECT_FALSE(window_->saveTo(Q(pages_ / "p5.html")));
            ASSERT_EQ(answer.seen(), 1);
            EXPECT_TRUE(answer.text().startsWith(QString::fromUtf8(c.said)))
                << answer.text().toStdString();
            EXPECT_TRUE(answer.buttons().contains(QStringLiteral("Save &As…")));
            // Through a link there is no overwriting at all.
            EXPECT_EQ(answer.buttons().contains(QStringLiteral("&Overwrite")), !c.link);
            EXPECT_EQ(ReadAll(reached), c.other);
            EXPECT_EQ(fs::is_symlink(pages_ / "p5.html"), c.link);
            EXPECT_TRUE(window_->isWindowModified());
        }
        {
            // Save As: the text goes where the user says, the other file stays as it is.
            MessageBoxAnswer answer(QStringLiteral("Save As…"));
            FileDialogAnswer where(pages_ / "saved.html");
            EXPECT_TRUE(window_->saveTo(Q(pages_ / "p5.html")));
            EXPECT_EQ(answer.seen(), 1);
            EXPECT_EQ(where.seen(), 1);
            EXPECT_EQ(ReadAll(pages_ / "saved.html"), "mine");
            EXPECT_EQ(ReadAll(reached), c.other);
            EXPECT_EQ(window_->windowTitle(), QStringLiteral("saved.html[*] — Quillbox"));
        }
    }
}

TEST_F(FileSafetyTest, AFileRenamedOverTheOpenOneIsOverwrittenOnlyWhenTheUserSaysSo) {
    OpenAndEdit("p5.html", "old", QStringLiteral("mine"));
    WriteAll(pages_ / "other.txt", "theirs");
    fs::rename(pages_ / "other.txt", pages_ / "p5.html");
    MessageBoxAnswer answer(QStringLiteral("Overwrite"));
    EXPECT_TRUE(window_->saveTo(Q(pages_ / "p5.html")));
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_EQ(ReadAll(pages_ / "p5.html"), "mine");
}

TEST_F(FileSafetyTest, ALinkThatAppearsIsNotReadThroughAndTheStatusBarNamesIt) {
    WriteAll(pages_ / "p5.html", "old");
    ASSERT_TRUE(window_->openFile(Q(pages_ / "p5.html"), false));
    WriteAll(pages_ / "other.txt", "theirs");
    const std::size_t checks = window_->diskChecks();
    fs::remove(pages_ / "p5.html");
    ASSERT_TRUE(WaitUntil([&] { return window_->windowTitle().contains(QStringLiteral("(deleted)")); }));
    fs::create_symlink("other.txt", pages_ / "p5.html");
    ASSERT_TRUE(WaitUntil([&] {
        return window_->statusBar()->currentMessage().contains(QStringLiteral("link"));
    })) << window_->statusBar()->currentMessage().toStdString();
    EXPECT_GT(window_->diskChecks(), checks);
    EXPECT_EQ(window_->statusBar()->currentMessage(),
              QStringLiteral("p5.html is now a link to other.txt; it was not read again"));
    EXPECT_EQ(Text(), QStringLiteral("old"));  // not other.txt's text
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("p5.html[*] — Quillbox"));  // not deleted now
}

TEST_F(FileSafetyTest, AFileOpenedThroughALinkIsSavedIntoWhatItLeadsToAndTheLinkStays) {
    WriteAll(pages_ / "real.html", "old");
    fs::create_symlink("real.html", pages_ / "link.html");
    ASSERT_TRUE(window_->openFile(Q(pages_ / "link.html"), false));
    window_->editor()->selectAll();
    window_->editor()->insertPlainText(QStringLiteral("mine"));
    MessageBoxAnswer answer(QStringLiteral("Cancel"));
    EXPECT_TRUE(window_->saveTo(Q(pages_ / "link.html")));
    EXPECT_EQ(answer.seen(), 0);
    EXPECT_TRUE(fs::is_symlink(pages_ / "link.html"));
    EXPECT_EQ(ReadAll(pages_ / "real.html"), "mine");
    EXPECT_EQ(OtherNames(pages_, {"real.html", "link.html"}), std::vector<std::string>{});
}

TEST_F(FileSafetyTest, ARewriteAtTheSameSizeWithItsTimePutBackIsAChange) {
    // With edits: Save asks before it overwrites.
    OpenAndEdit("page.html", "abc", QStringLiteral("mine"));
    RewriteKeepingTheTime(pages_ / "page.html", "xyz");
    {
        MessageBoxAnswer answer(QStringLiteral("Cancel"));
        EXPECT_FALSE(window_->saveTo(Q(pages_ / "page.html")));
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_TRUE(answer.text().contains(QStringLiteral("changed by another program since it was read")))
            << answer.text().toStdString();
        EXPECT_EQ(ReadAll(pages_ / "page.html"), "xyz");
    }
    // Without edits: the watcher reads it again.
    WriteAll(pages_ / "quiet.html", "abc");
    ASSERT_TRUE(window_->openFile(Q(pages_ / "quiet.html"), false));
    RewriteKeepingTheTime(pages_ / "quiet.html", "xyz");
    EXPECT_TRUE(WaitUntil([&] { return Text() == QStringLiteral("xyz"); })) << Text().toStdString();
}

TEST_F(FileSafetyTest, SavingKeepsHardLinksAndTheFilesMode) {
    struct Case {
        const char* name;
        bool secondName;
    };
    for (const Case c : {Case{"one name", false}, Case{"two names", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(pages_);
        fs::create_directories(pages_);
        WriteAll(pages_ / "p.html", "old text");
        ASSERT_EQ(::chmod((pages_ / "p.html").c_str(), 0640), 0);
        if (c.secondName) fs::create_hard_link(pages_ / "p.html", pages_ / "q.html");
        const struct stat before = Stat(pages_ / "p.html");
        ASSERT_TRUE(window_->openFile(Q(pages_ / "p.html"), false));
        window_->editor()->selectAll();
        window_->editor()->insertPlainText(QStringLiteral("new"));
        MessageBoxAnswer answer(QStringLiteral("Cancel"));
        ASSERT_TRUE(window_->saveTo(Q(pages_ / "p.html")));
        EXPECT_EQ(answer.seen(), 0);
        const struct stat after = Stat(pages_ / "p.html");
        EXPECT_EQ(ReadAll(pages_ / "p.html"), "new");
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        if (c.secondName) {
            EXPECT_EQ(ReadAll(pages_ / "q.html"), "new");  // both names read the new text
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_nlink, 2u);
            EXPECT_EQ(Stat(pages_ / "q.html").st_ino, after.st_ino);
        }
        // The copy made on the way is gone.
        std::vector<std::string> names{"p.html"};
        if (c.secondName) names.push_back("q.html");
        EXPECT_EQ(OtherNames(pages_, names), std::vector<std::string>{});
        // Saved again at once: the editor's own write is no change to ask about.
        window_->editor()->insertPlainText(QStringLiteral("!"));
        EXPECT_TRUE(window_->saveTo(Q(pages_ / "p.html")));
        EXPECT_EQ(answer.seen(), 0);
        EXPECT_EQ(ReadAll(pages_ / "p.html"), "new!");
    }
}

// The write in place (the file has a second name) fails part way, as on a disk that fills up, or
// its sync fails: the failure is said, with the copy that holds the text; nothing of it is lost.
// (The shim preloaded into this program fails the write when GLYPHVEIL_SHIM_FAIL asks.)
TEST_F(FileSafetyTest, AFailedWriteInPlaceIsSaidAndTheTextIsKeptInACopy) {
    struct Case {
        const char* fail;
        const char* said;
    };
    const Case cases[] = {
        {"pwrite-page:ENOSPC", "No space left on device"},
        {"fsync-page:EIO", "Input/output error"},
    };
    const QString mine = QStringLiteral("mine, and longer than the old text was");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail);
        fs::remove_all(pages_);
        fs::create_directories(pages_);
        WriteAll(pages_ / "p.html", "the old text");
        fs::create_hard_link(pages_ / "p.html", pages_ / "q.html");
        ASSERT_TRUE(window_->openFile(Q(pages_ / "p.html"), false));
        window_->editor()->selectAll();
        window_->editor()->insertPlainText(mine);
        {
            const qbx::testing::ScopedEnv page("GLYPHVEIL_SHIM_PAGE", (pages_ / "p.html").string());
            const qbx::testing::ScopedEnv fail("GLYPHVEIL_SHIM_FAIL", c.fail);
            MessageBoxAnswer answer(QMessageBox::Ok);
            EXPECT_FALSE(window_->saveTo(Q(pages_ / "p.html")));
            ASSERT_EQ(answer.seen(), 1);
            EXPECT_TRUE(answer.text().contains(QString::fromUtf8(c.said))) << answer.text().toStdString();
            const std::vector<std::string> copies = OtherNames(pages_, {"p.html", "q.html"});
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_TRUE(answer.text().contains(Q(pages_ / copies[0]))) << answer.text().toStdString();
            EXPECT_EQ(ReadAll(pages_ / copies[0]), mine.toStdString());
        }
        EXPECT_TRUE(window_->isWindowModified());
        EXPECT_EQ(Text(), mine);
        // Saved again once the write can succeed: the half-written file is the editor's own
        // doing, no other program's change to ask about; both names read the text.
        MessageBoxAnswer none(QMessageBox::Cancel);
        EXPECT_TRUE(window_->saveTo(Q(pages_ / "p.html")));
        EXPECT_EQ(none.seen(), 0) << none.text().toStdString();
        EXPECT_EQ(ReadAll(pages_ / "p.html"), mine.toStdString());
        EXPECT_EQ(ReadAll(pages_ / "q.html"), mine.toStdString());
        EXPECT_FALSE(window_->isWindowModified());
    }
}

// A file the user may write, in a folder that takes no new file from them: written in place
// (the copy of the text waits in the user's own state folder and goes once the file holds it),
// and when that write fails, the copy there holds the text and the message names it.
TEST_F(FileSafetyTest, AFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may make a file in any folder; this runs as an ordinary user";
    const fs::path state = dir_ / "state";
    const qbx::testing::ScopedEnv stateHome("XDG_STATE_HOME", state.string());
    const fs::path saving = state / "quillbox" / "saving";
    const QString mine = QStringLiteral("mine, and longer than the old text was");
    WriteAll(pages_ / "p.html", "the old text");
    ASSERT_TRUE(window_->openFile(Q(pages_ / "p.html"), false));
    const ino_t inode = Stat(pages_ / "p.html").st_ino;
    ASSERT_EQ(::chmod(pages_.c_str(), 0555), 0);
    window_->editor()->selectAll();
    window_->editor()->insertPlainText(mine);
    {
        const qbx::testing::ScopedEnv page("GLYPHVEIL_SHIM_PAGE", (pages_ / "p.html").string());
        const qbx::testing::ScopedEnv fail("GLYPHVEIL_SHIM_FAIL", "pwrite-page:ENOSPC");
        MessageBoxAnswer answer(QMessageBox::Ok);
        EXPECT_FALSE(window_->saveTo(Q(pages_ / "p.html")));
        ASSERT_EQ(answer.seen(), 1);
        EXPECT_TRUE(answer.text().contains(QStringLiteral("No space left on device"))) << answer.text().toStdString();
        const std::vector<std::string> copies = OtherNames(saving, {});
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(answer.text().contains(Q(saving / copies[0]))) << answer.text().toStdString();
        EXPECT_EQ(ReadAll(saving / copies[0]), mine.toStdString());
        EXPECT_EQ(Stat(saving / copies[0]).st_mode & 07777, 0600u);
        EXPECT_EQ(Stat(saving).st_mode & 07777, 0700u);
        fs::remove(saving / copies[0]);
        EXPECT_TRUE(window_->isWindowModified());
    }
    MessageBoxAnswer none(QMessageBox::Cancel);
    EXPECT_TRUE(window_->saveTo(Q(pages_ / "p.html")));
    EXPECT_EQ(none.seen(), 0) << none.text().toStdString();
    EXPECT_EQ(ReadAll(pages_ / "p.html"), mine.toStdString());
    EXPECT_EQ(Stat(pages_ / "p.html").st_ino, inode);
    EXPECT_EQ(OtherNames(pages_, {"p.html"}), std::vector<std::string>{});
    EXPECT_EQ(OtherNames(saving, {}), std::vector<std::string>{});
    EXPECT_FALSE(window_->isWindowModified());
    ASSERT_EQ(::chmod(pages_.c_str(), 0755), 0);
}

// A FIFO or a device is no file to edit: its open would wait for a writer, its read never end
// (/dev/zero). Opening one is refused at once, and one put in place of the open file is named.
TEST_F(FileSafetyTest, APipeOrADeviceIsRefusedWithoutWaitingForIt) {
    ASSERT_EQ(::mkfifo((pages_ / "pipe.html").c_str(), 0600), 0);
    for (const fs::path& path : {pages_ / "pipe.html", fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        MessageBoxAnswer answer(QMessageBox::Ok);
        EXPECT_FALSE(window_->openFile(Q(path), false));
        ASSERT_EQ(answer.seen(), 1);
        EXPECT_TRUE(answer.text().contains(QStringLiteral("not a regular file"))) << answer.text().toStdString();
    }
    WriteAll(pages_ / "p.html", "old");
    ASSERT_TRUE(window_->openFile(Q(pages_ / "p.html"), false));
    fs::remove(pages_ / "p.html");
    ASSERT_EQ(::mkfifo((pages_ / "p.html").c_str(), 0600), 0);
    EXPECT_TRUE(WaitUntil([&] {
        return window_->statusBar()->currentMessage().contains(QStringLiteral("not a regular file"));
    })) << window_->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(Text(), QStringLiteral("old"));
}

// A file whose name is not valid UTF-8 reaches the editor with U+FFFD in place of its bytes
// (the file dialog lists it so): no file has that name, and a new document of it would be saved
// beside the real one. It is refused instead.
TEST_F(FileSafetyTest, AFileWhoseNameIsNotUtf8IsRefusedNotOpenedAsANewDocument) {
    const fs::path page = pages_ / "caf\xe9.html";
    WriteAll(page, "old");
    const qsizetype tabs = window_->documents().size();
    MessageBoxAnswer answer(QMessageBox::Ok);
    EXPECT_FALSE(window_->openFile(Q(page), false));
    ASSERT_EQ(answer.seen(), 1);
    EXPECT_TRUE(answer.text().contains(QStringLiteral("not valid UTF-8"))) << answer.text().toStdString();
    EXPECT_EQ(window_->documents().size(), tabs);
    EXPECT_EQ(OtherNames(pages_, {"caf\xe9.html"}), std::vector<std::string>{});
}

TEST_F(FileSafetyTest, AFileTheUserMayNotWriteIsLeftAsItIsWithOneNameOrTwo) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file; this runs as an ordinary user";
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "two names" : "one name");
        fs::remove_all(pages_);
        fs::create_directories(pages_);
        WriteAll(pages_ / "p.html", "old");
        if (secondName) fs::create_hard_link(pages_ / "p.html", pages_ / "q.html");
        ASSERT_TRUE(window_->openFile(Q(pages_ / "p.html"), false));
        ASSERT_EQ(::chmod((pages_ / "p.html").c_str(), 0444), 0);
        window_->editor()->selectAll();
        window_->editor()->insertPlainText(QStringLiteral("mine"));
        MessageBoxAnswer answer(QMessageBox::Ok);
        EXPECT_FALSE(window_->saveTo(Q(pages_ / "p.html")));
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_TRUE(answer.text().contains(QStringLiteral("Permission denied")))
            << answer.text().toStdString();
        EXPECT_EQ(ReadAll(pages_ / "p.html"), "old");
        EXPECT_EQ(Stat(pages_ / "p.html").st_mode & 07777, 0444u);
        std::vector<std::string> names{"p.html"};
        if (secondName) names.push_back("q.html");
        EXPECT_EQ(OtherNames(pages_, names), std::vector<std::string>{});
        EXPECT_TRUE(window_->isWindowModified());
    }
}

}  // namespace
