// quillbox's window offscreen: files written byte for byte, the Plugins menu, plug-in results
// and failures, the find bar, the title and the status bar, several documents in tabs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QSettings>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QToolBar>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "host/code_editor.h"
#include "host/document.h"
#include "host/document_file.h"
#include "host/html_highlighter.h"
#include "host/main_window.h"
#include "host/plugin_menu.h"
#include "host/recovery.h"
#include "host/text_encoding.h"
#include "host/translations.h"
#include "platform/registry/registry_hive.h"
#include "tests/support/qt/dialog_answers.h"
#include "tests/support/qt/quillbox_window.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace qbx::host;

using qbx::testing::EncodingListAnswer;
using qbx::testing::MessageBoxAnswer;
using qbx::testing::Q;
using qbx::testing::ReadAll;
using qbx::testing::WaitUntil;
using qbx::testing::WriteAll;

// Runs the event loop until the window has looked at its file once more than `before` times:
// what was to be found on disk since then has been found.
bool WaitForDiskCheck(const MainWindow& window, std::size_t before) {
    // The caller must read the counter before it makes its change. Read afterwards, it might
    // already include the look that found the change, and the wait would then be for one that need
    // not come. With 3 looks before, the wait ends at the fourth.
    return WaitUntil([&] { return window.diskChecks() > before; });
}

// A new file in `folder`: a change notice for the folder that leaves the open file as it is.
void NudgeFolder(const fs::path& folder) {
    // The number keeps growing through the whole process, so each call makes a file name not used
    // before. Writing to a file that is already there would not add an entry to the folder, and it
    // is the new entry that the folder's watch reports.
    static int count = 0;
    WriteAll(folder / ("nudge" + std::to_string(++count) + ".txt"), "");
}

// Another program's save: in place, or as a new file renamed over the old one.
enum class Writer { InPlace, Rename };
// Writing in place keeps the same file behind the name, while renaming puts another file there,
// and a watch on the old file does not follow the name. The window has to notice both, so the
// tests choose between them.
void WriteAsAnotherProgram(const fs::path& path, const std::string& bytes, Writer how) {
    if (how == Writer::InPlace) {
        WriteAll(path, bytes);
        return;
    }
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // replaces the target in one step: nobody sees a half-written page. For page.html it is called
    // .~page.html.
    const fs::path temporary = path.parent_path() / (".~" + path.filename().string());
    WriteAll(temporary, bytes);
    fs::rename(temporary, path);
}

// Each test gets a window of its own and a folder of its own for files, registry, settings, call
// log and recovery copies. The application object is shared by the tests of the process, as are
// the environment and the settings file Qt has open, so SetUp has to reset these by hand.
class EditorTest : public ::testing::Test {
protected:
    // The fixtures derived from this one inherit the call, so in a run of several suites it is
    // made once for each of them, and the function has to cope with an application that exists
    // already.
    static void SetUpTestSuite() {
        qbx::testing::StartQuillboxApplication();
    }

    void SetUp() override {
        // The variables are set before the window is made, so that whatever it reads while it
        // starts comes from this test's folder. The two fixture variables are removed because
        // tests set them and do not put them back; a result left over would change what the
        // recorder module inserts.
        setenv("QBX_REGISTRY", (dir_ / "registry.sqlite").c_str(), 1);
        setenv("QBX_FIXTURE_LOG", (dir_ / "calls.log").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);  // the recovery copies
        unsetenv("QBX_FIXTURE_RESULT");
        unsetenv("QBX_FIXTURE_DOMODULE");
        QSettings().clear();  // Qt keeps the settings file of the first test for the process
        // COM must be running before plug-ins are loaded. The matching call in TearDown comes
        // after the window is gone, because the window holds the plug-ins and their objects have
        // to be released while COM is still up.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        window_ = std::make_unique<MainWindow>();
    }
    void TearDown() override {
        // The flag is cleared so that the window goes away without unsaved work in its current
        // document. Documents in other tabs are not reached from here; the tabs fixture clears
        // those before it calls this.
        if (window_) window_->editor()->document()->setModified(false);
        window_.reset();
        CoUninitialize();
    }

    // Loads the named fixture modules, copied into one folder, into the window.
    void LoadModules(std::initializer_list<const char*> names) {
        // Only the modules named here are in the folder, so with one module its index for
        // runPlugin is 0. The copy does not overwrite: naming the same module in a second call
        // within one test would throw.
        const fs::path folder = dir_ / "plugins";
        fs::create_directories(folder);
        for (const char* name : names) {
            fs::copy_file(fs::path(QBX_FIXTURE_MODULES) / name, folder / name);
        }
        window_->setPlugins(LoadPlugins({folder}, 1));
    }
    // Qt's plain text turns a no-break space into an ordinary one. Tests that have to tell the two
    // apart use DocumentText instead.
    QString Text() const { return window_->editor()->toPlainText(); }
    void Select(int from, int to) {
        QTextCursor cursor = window_->editor()->textCursor();
        // The first call places both ends of the selection and the second moves only the cursor,
        // so the cursor ends up at `to`. Both offsets count UTF-16 units, not bytes or characters.
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        window_->editor()->setTextCursor(cursor);
    }
    // `page`, unmodified, with its link "<a href=x>old</a>" (from offset 3) selected.
    void OpenWithLinkSelected(const QString& page) {
        // Setting the text also empties the undo history, so a single undo after the plug-in has
        // run must lead straight back to this page. The link is 17 units long, hence the selection
        // from 3 to 20.
        window_->editor()->setPlainText(page);
        window_->editor()->document()->setModified(false);
        Select(3, 20);
    }
    QMenu* PluginsMenu() const { return window_->findChild<QMenu*>("menuPlugins"); }

    const qbx::testing::TempDir dir_{"quillbox_editor"};
    std::unique_ptr<MainWindow> window_;
};

TEST_F(EditorTest, OpeningAndSavingGivesBackTheFileByteForByte) {
    const std::string cases[] = {
        "",
        "one line without a newline",
        "<p>line</p>\n<p>ending in a newline</p>\n",
        "blank lines\n\n\nkept\n\n",
        "windows\r\nline\r\nends\r\n",
        "\xEF\xBB\xBF" "a byte order mark stays",
        "no-break\xC2\xA0space, tab\tand \xF0\x9F\x93\xA7 outside the BMP",
        "Кириллица: «Напишите мне»",
    };
    // The result is saved under another name, and the window then takes that name as its own. So
    // in.html can be rewritten in the next round without changing a file that is open.
    for (const std::string& bytes : cases) {
        WriteAll(dir_ / "in.html", bytes);
        ASSERT_TRUE(window_->openFile(Q(dir_ / "in.html"), false)) << bytes;
        ASSERT_TRUE(window_->saveTo(Q(dir_ / "out.html"))) << bytes;
        EXPECT_EQ(ReadAll(dir_ / "out.html"), bytes);
    }
}

TEST_F(EditorTest, MixedLineEndsAreSavedAsOneKindWithAWarning) {
    struct Case {
        std::string read, written;
    };
    // Every line end becomes \n whichever kind is most frequent: the last case has two \r\n and
    // one \r and still ends up with \n only. Lone \r throughout, as in the second case, also
    // counts as mixed.
    const Case cases[] = {
        {"a\r\nb\nc", "a\nb\nc"},
        {"old\rmac\r", "old\nmac\n"},
        {"a\r\nb\rc\r\n", "a\nb\nc\n"},
    };
    for (const Case& c : cases) {
        WriteAll(dir_ / "mixed.html", c.read);
        ASSERT_TRUE(window_->openFile(Q(dir_ / "mixed.html"), false));
        // The warning has to be there right after opening, while the file on disk still has its
        // old line ends and the user can decide not to save.
        EXPECT_TRUE(window_->statusBar()->currentMessage().contains(QStringLiteral("mixes line endings")));
        ASSERT_TRUE(window_->saveTo(Q(dir_ / "out.html")));
        EXPECT_EQ(ReadAll(dir_ / "out.html"), c.written);
    }
}

TEST_F(EditorTest, SavingWritesTheTextAsUtf8WithNothingAdded) {
    // The no-break space is the trap here: a save that took Qt's plain text would write 20 in its
    // place instead of C2 A0.
    window_->editor()->setPlainText(QString::fromUtf8("a\nб\u00A0c"));
    ASSERT_TRUE(window_->saveTo(Q(dir_ / "new.html")));
    EXPECT_EQ(ReadAll(dir_ / "new.html"), "a\n\xD0\xB1\xC2\xA0" "c");
    EXPECT_FALSE(window_->isWindowModified());
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("new.html[*] — Quillbox"));
}

TEST_F(EditorTest, AFileThatIsNotUtf8IsRefused) {
    // One case for each rule of UTF-8: a byte with no continuation after it, a slash spelled in
    // two bytes, an encoded surrogate (ED A0 80 is U+D800), a lead byte at the end of the file,
    // and a code point past the last one (F4 90 80 80 is U+110000).
    const std::string cases[] = {
        "latin-1 \xE9t\xE9",
        "overlong \xC0\xAF",
        "surrogate \xED\xA0\x80",
        "cut short \xD0",
        "beyond U+10FFFF \xF4\x90\x80\x80",
    };
    WriteAll(dir_ / "good.html", "kept");
    ASSERT_TRUE(window_->openFile(Q(dir_ / "good.html"), false));
    for (const std::string& bytes : cases) {
        WriteAll(dir_ / "bad.html", bytes);
        const ReadResult read = ReadTextFile(Q(dir_ / "bad.html"));
        EXPECT_FALSE(read.ok) << bytes;
        EXPECT_TRUE(read.error.contains(QStringLiteral("not valid UTF-8"))) << bytes;

        // The encoding is the user's to choose; cancelling the list opens nothing.
        EncodingListAnswer answer{QByteArray()};
        EXPECT_FALSE(window_->openFile(Q(dir_ / "bad.html"), false));
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_TRUE(answer.text().contains(QStringLiteral("not valid UTF-8"))) << bytes;
        // The list leaves out encodings that the bytes cannot be read in, so UTF-8 is missing from
        // it. windows-1251 has a character for each byte used in these cases and is offered every
        // time.
        EXPECT_FALSE(answer.offered().contains("UTF-8")) << bytes;
        EXPECT_TRUE(answer.offered().contains("windows-1251")) << bytes;
        EXPECT_EQ(Text(), QStringLiteral("kept"));
        EXPECT_EQ(window_->filePath(), Q(dir_ / "good.html"));
    }
}

TEST_F(EditorTest, TitleCarriesTheNameAndTheModifiedMarker) {
    // The [*] is Qt's placeholder: the title string always contains it, and the window shows a
    // star there only while it is marked modified. That is why the title and the flag are checked
    // separately.
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Untitled[*] — Quillbox"));
    WriteAll(dir_ / "contact.html", "<p>x</p>\n");
    ASSERT_TRUE(window_->openFile(Q(dir_ / "contact.html"), false));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("contact.html[*] — Quillbox"));
    EXPECT_FALSE(window_->isWindowModified());
    window_->editor()->insertPlainText(QStringLiteral("y"));
    EXPECT_TRUE(window_->isWindowModified());
    // The flag follows the undo history: coming back to the state that was read makes the document
    // unmodified again, with no save.
    window_->editor()->undo();
    EXPECT_FALSE(window_->isWindowModified());
}

TEST_F(EditorTest, UnsavedChangesAreAskedAboutBeforeAnotherFileOpens) {
    WriteAll(dir_ / "other.html", "other");
    window_->editor()->setPlainText(QStringLiteral("unsaved work"));
    // Setting the text leaves the document unmodified, so the flag has to be set by hand for the
    // question to come.
    window_->editor()->document()->setModified(true);
    {
        // The answer must exist before the call that asks, because openFile returns only once the
        // question has been answered. The braces end its life before the next answer takes over,
        // so two of them never wait for the same box.
        MessageBoxAnswer answer(QMessageBox::Cancel);
        EXPECT_FALSE(window_->openFile(Q(dir_ / "other.html")));
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_EQ(answer.text(), QStringLiteral("Save changes to Untitled?"));
        EXPECT_EQ(Text(), QStringLiteral("unsaved work"));
    }
    {
        MessageBoxAnswer answer(QMessageBox::Discard);
        EXPECT_TRUE(window_->openFile(Q(dir_ / "other.html")));
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_EQ(Text(), QStringLiteral("other"));
    }
}

TEST_F(EditorTest, PluginResultReplacesTheSelectionAsOneUndoStep) {
    LoadModules({"recorder.qbx"});
    const QString page = QStringLiteral("Hi <a href=x>old</a>, bye\nsecond line");
    OpenWithLinkSelected(page);
    setenv("QBX_FIXTURE_RESULT", "<a href=\"&#109;\">&#110;</a>", 1);
    window_->runPlugin(0);
    EXPECT_EQ(Text(), QStringLiteral("Hi <a href=\"&#109;\">&#110;</a>, bye\nsecond line"));
    EXPECT_TRUE(window_->isWindowModified());
    const std::string log = ReadAll(dir_ / "calls.log");
    // The module's log writes a line break as \n in two characters, so each call stays on one
    // line. The check covers both texts it is given: the whole document, and the selection alone.
    EXPECT_NE(log.find("strTXT=Hi <a href=x>old</a>, bye\\nsecond line strSelTXT=<a href=x>old</a>\n"),
              std::string::npos)
        << log;
    // The handles passed to the plug-in must not be zero: it gets the window and the text field it
    // was called from.
    EXPECT_EQ(log.find("MainHandle=0 "), std::string::npos) << log;
    EXPECT_EQ(log.find("TextHandle=0 "), std::string::npos) << log;

    // Removing the old link and inserting the new one have to form one step. As two steps, the
    // first undo would leave the page with the link missing.
    window_->editor()->undo();
    EXPECT_EQ(Text(), page);
    EXPECT_FALSE(window_->isWindowModified());
}

TEST_F(EditorTest, PluginResultIsInsertedUnitForUnitALeadingFeffIncluded) {
    LoadModules({"recorder.qbx"});
    OpenWithLinkSelected(QStringLiteral("Hi <a href=x>old</a>, bye"));
    // The result begins with EF BB BF, which is U+FEFF in UTF-8. It goes in at offset 3, in the
    // middle of the text, where it is a character like any other; a conversion that took it for a
    // byte order mark would lose it.
    setenv("QBX_FIXTURE_RESULT", "\xEF\xBB\xBF<a>new</a>", 1);
    window_->runPlugin(0);
    EXPECT_EQ(Text(), QStringLiteral("Hi \uFEFF<a>new</a>, bye"));
}

TEST_F(EditorTest, PluginGetsParagraphsSeparatedByNewlines) {
    LoadModules({"recorder.qbx"});
    window_->editor()->setPlainText(QStringLiteral("one\ntwo\nthree"));
    // Qt's cursor separates selected paragraphs with U+2029, while the plug-in expects \n. The log
    // shows what the module received, and the text shows that its answer, the selection in
    // brackets because no result is set, comes back as three lines.
    window_->editor()->selectAll();
    window_->runPlugin(0);
    EXPECT_EQ(Text(), QStringLiteral("[one\ntwo\nthree]"));
    EXPECT_NE(ReadAll(dir_ / "calls.log").find("strSelTXT=one\\ntwo\\nthree\n"), std::string::npos);
}

TEST_F(EditorTest, PluginWithNothingToInsertLeavesTheDocument) {
    LoadModules({"recorder.qbx"});
    const QString page = QStringLiteral("Hi <a href=x>old</a>, bye");
    OpenWithLinkSelected(page);
    // Here the module reports that it has nothing to insert, although a result text is set. That
    // text must not be used, and the document must not even gain an empty undo step, or the user's
    // next undo would seem to do nothing.
    setenv("QBX_FIXTURE_DOMODULE", "0", 1);
    setenv("QBX_FIXTURE_RESULT", "ignored", 1);
    window_->runPlugin(0);
    EXPECT_EQ(Text(), page);
    EXPECT_FALSE(window_->isWindowModified());
    EXPECT_FALSE(window_->editor()->document()->isUndoAvailable());
}

TEST_F(EditorTest, PluginFailureShowsItsDescriptionAndLeavesTheDocument) {
    LoadModules({"failing.qbx"});
    const QString page = QStringLiteral("Hi <a href=x>old</a>, bye");
    OpenWithLinkSelected(page);
    MessageBoxAnswer answer(QMessageBox::Ok);
    window_->runPlugin(0);
    EXPECT_EQ(answer.seen(), 1);
    // The box has to carry the module's own description, not just a general failure text, and the
    // file name, so that the user can tell which plug-in failed.
    EXPECT_TRUE(answer.text().contains(QStringLiteral("Нет доступа к хранилищу ссылок"))) << answer.text().toStdString();
    EXPECT_TRUE(answer.text().contains(QStringLiteral("failing.qbx")));
    EXPECT_EQ(answer.title(), QStringLiteral("Quillbox"));
    EXPECT_EQ(Text(), page);
    EXPECT_FALSE(window_->isWindowModified());
}

TEST_F(EditorTest, PluginsMenuListsModulesThenSettingsAboutAndTheSwitch) {
    LoadModules({"recorder.qbx", "failing.qbx", "failreg.qbx"});
    QMenu* menu = PluginsMenu();
    ASSERT_NE(menu, nullptr);
    // The menu is flattened into strings so that one comparison covers order, separators and
    // submenus: a separator becomes "-", and a submenu becomes its title followed by its entries.
    // Failing comes before Recorder although it was named second.
    QStringList items;
    for (QAction* action : menu->actions()) {
        QString item = action->isSeparator() ? QStringLiteral("-") : action->text();
        if (action->menu() != nullptr) {
            QStringList entries;
            for (QAction* entry : action->menu()->actions()) entries << entry->text();
            item += QStringLiteral(" > ") + entries.join(QStringLiteral(", "));
        }
        items << item;
    }
    EXPECT_EQ(items, (QStringList{"Failing", "Recorder", "-", "Settings > Failing, Recorder",
                                  "About > Failing, Recorder",
                                  "Store plug-in settings in Plugins.ini"}));
    EXPECT_EQ(menu->title(), QStringLiteral("&Plugins"));
    // The module that fails to register is missing from all three lists above. The status bar is
    // where the user learns about it.
    EXPECT_TRUE(window_->statusBar()->currentMessage().contains(QStringLiteral("failreg.qbx")));

    QAction* inFile = window_->findChild<QAction*>("actionStoreInFile");
    ASSERT_NE(inFile, nullptr);
    EXPECT_TRUE(inFile->isCheckable());
    EXPECT_TRUE(inFile->isChecked());  // the plug-ins' default when nothing is stored
    // The stored value is read back after each click, so the switch must write its state at once
    // and not only change its own tick.
    inFile->trigger();
    EXPECT_FALSE(inFile->isChecked());
    EXPECT_FALSE(StoreSettingsInFile());
    inFile->trigger();
    EXPECT_TRUE(StoreSettingsInFile());
}

TEST_F(EditorTest, TheSwitchShowsWhatTheRegistryHolds) {
    // Stored before the modules are loaded, so the switch has to take its first state from the
    // registry, not from its default, which is on.
    ASSERT_TRUE(SetStoreSettingsInFile(false));
    LoadModules({"recorder.qbx"});
    QAction* inFile = window_->findChild<QAction*>("actionStoreInFile");
    EXPECT_FALSE(inFile->isChecked());
    // Changed behind the window's back: the menu shows the new value when it opens.
    ASSERT_TRUE(SetStoreSettingsInFile(true));
    // The signal stands in for opening the menu. It is sent by hand, so no popup has to be shown
    // and closed again.
    emit PluginsMenu()->aboutToShow();
    EXPECT_TRUE(inFile->isChecked());
    EXPECT_TRUE(StoreSettingsInFile());
}

TEST_F(EditorTest, StatusBarShowsLineAndColumn) {
    window_->editor()->setPlainText(QStringLiteral("first\nсекунда\nthird"));
    // The label is recognised by the start of its text. With no such label the pointer stays null
    // and the assertion below ends the test.
    QLabel* position = nullptr;
    for (QLabel* label : window_->statusBar()->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Ln "))) position = label;
    }
    ASSERT_NE(position, nullptr);
    struct Case {
        int offset;
        const char* expected;
    };
    // Both numbers start at 1 and columns count characters, not bytes. The second line begins at
    // offset 6, so offset 9 is its column 4, although each letter there takes two bytes in UTF-8;
    // the third begins at 14, which makes offset 19 column 6.
    for (const Case c : {Case{0, "Ln 1, Col 1"}, Case{5, "Ln 1, Col 6"}, Case{9, "Ln 2, Col 4"},
                         Case{19, "Ln 3, Col 6"}}) {
        QTextCursor cursor = window_->editor()->textCursor();
        cursor.setPosition(c.offset);
        window_->editor()->setTextCursor(cursor);
        EXPECT_EQ(position->text(), QString::fromUtf8(c.expected)) << c.offset;
    }
    // The last case left the label at the very text expected next. Going back to the start first
    // makes sure that selecting everything really updates it.
    window_->editor()->setTextCursor(QTextCursor(window_->editor()->document()));
    window_->editor()->selectAll();  // ends at the end of the text
    EXPECT_EQ(position->text(), QStringLiteral("Ln 3, Col 6"));
}

TEST_F(EditorTest, FindBarFindsForwardBackwardAndWrapsAround) {
    window_->editor()->setPlainText(QStringLiteral("alpha Beta beta gamma beta"));
    window_->findChild<QAction*>("actionFind")->trigger();
    auto* findText = window_->findChild<QLineEdit*>("findText");
    ASSERT_NE(findText, nullptr);
    EXPECT_TRUE(window_->findChild<QToolBar*>("findBar")->isVisibleTo(window_.get()));
    findText->setText(QStringLiteral("beta"));
    // A match is shown as a selection, so its start tells which one was found. The matches lie at
    // 6, 11 and 22; the fourth step forward comes round to 6, and one step back from there goes
    // round to 22.
    auto cursorStart = [this] { return window_->editor()->textCursor().selectionStart(); };
    QAction* next = nullptr;
    QAction* previous = nullptr;
    for (QAction* action : window_->findChild<QToolBar*>("findBar")->actions()) {
        if (action->text() == QStringLiteral("Next")) next = action;
        if (action->text() == QStringLiteral("Previous")) previous = action;
    }
    ASSERT_TRUE(next && previous);
    const int expectedForward[] = {6, 11, 22, 6};  // case ignored, wraps to the start
    for (int expected : expectedForward) {
        next->trigger();
        EXPECT_EQ(cursorStart(), expected);
    }
    previous->trigger();
    EXPECT_EQ(cursorStart(), 22);  // wraps to the end
}

TEST_F(EditorTest, RecentFilesKeepTheLatestFirstWithoutRepeats) {
    for (const char* name : {"a.html", "b.html", "a.html"}) {
        WriteAll(dir_ / name, name);
        ASSERT_TRUE(window_->openFile(Q(dir_ / name), false));
    }
    // Opening a.html a second time moves it to the front. Without the removal of the older entry
    // the list would hold it twice.
    EXPECT_EQ(QSettings().value(QStringLiteral("recentFiles")).toStringList(),
              (QStringList{Q(dir_ / "a.html"), Q(dir_ / "b.html")}));
}

// The colour the highlighter gave the character at `offset` of line `line`, or none.
std::optional<QColor> ColourAt(const QTextDocument& document, int line, int offset) {
    // The highlighter leaves its colours in the line's layout and not in the document's text
    // formats, so they are read from there. A line that has not been coloured yet gives none, the
    // same answer as plain text; a test has to show the line first.
    const QTextBlock block = document.findBlockByNumber(line);
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (offset >= range.start && offset < range.start + range.length &&
            range.format.hasProperty(QTextFormat::ForegroundBrush)) {
            return range.format.foreground().color();
        }
    }
    return std::nullopt;
}

TEST_F(EditorTest, HighlighterCarriesCommentsAndTagsAcrossLines) {
    window_->editor()->setPlainText(QStringLiteral("<!-- a\nb --> text\n<a\nhref=\"x\">y</a> &amp; z"));
    window_->show();  // lines are coloured as they are shown
    QApplication::processEvents();
    const QTextDocument& document = *window_->editor()->document();
    // The four reference colours come from the opening of the comment, the <a, the quoted x and
    // the &amp; reference. In the last line the value starts at 5, the tag closes at 8, the link
    // text is at 9 and the reference covers 15 to 19.
    const std::optional<QColor> comment = ColourAt(document, 0, 0);
    const std::optional<QColor> tag = ColourAt(document, 2, 0);
    const std::optional<QColor> value = ColourAt(document, 3, 5);
    const std::optional<QColor> entity = ColourAt(document, 3, 16);
    ASSERT_TRUE(comment.has_value());
    ASSERT_TRUE(tag.has_value());
    ASSERT_TRUE(value.has_value());
    ASSERT_TRUE(entity.has_value());
    // These comparisons give the table below its meaning: if comment, tag and value shared one
    // colour, most of its rows would pass without proving anything.
    EXPECT_NE(*comment, *tag);
    EXPECT_NE(*value, *tag);
    struct Case {
        int line, offset;
        std::optional<QColor> expected;
        const char* what;
    };
    const Case cases[] = {
        {1, 0, comment, "the comment's second line"},
        {1, 6, std::nullopt, "text after the comment"},
        {3, 8, tag, "the tag's closing >"},
        {3, 9, std::nullopt, "the link text"},
        {3, 21, std::nullopt, "text after the reference"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColourAt(document, c.line, c.offset), c.expected) << c.what;
    }
    // An attribute on the tag's second line has the attribute names' own colour.
    ASSERT_TRUE(ColourAt(document, 3, 0).has_value());
    EXPECT_NE(ColourAt(document, 3, 0), tag);
    EXPECT_NE(ColourAt(document, 3, 0), value);
}

TEST_F(EditorTest, AFileChangedOnDiskIsReloadedWhenThereAreNoEdits) {
    WriteAll(dir_ / "page.html", "first\n");
    ASSERT_TRUE(window_->openFile(Q(dir_ / "page.html"), false));
    // Alternating, so that each kind of save comes after a replacement by renaming, which drops
    // the watch on the old file; the third puts back the same bytes, so nothing is reloaded and
    // the watch must still follow the new file.
    struct Step {
        Writer how;
        const char* bytes;
    };
    const Step steps[] = {{Writer::Rename, "second\n"}, {Writer::InPlace, "third\n"},
                          {Writer::Rename, "third\n"},  {Writer::InPlace, "fourth\n"},
                          {Writer::Rename, "fifth\n"},  {Writer::InPlace, "sixth\n"}};
    QString shown = Text();
    for (const Step& step : steps) {
        // The message of the step before is cleared, so any text found later belongs to this step.
        window_->statusBar()->clearMessage();
        // When the same bytes are written again there is no new text to wait for. The counter of
        // looks shows that the window did examine the file, and only after that does an empty
        // status bar mean that nothing was reloaded.
        if (QString::fromUtf8(step.bytes) == shown) {
            const std::size_t checks = window_->diskChecks();
            WriteAsAnotherProgram(dir_ / "page.html", step.bytes, step.how);
            ASSERT_TRUE(WaitForDiskCheck(*window_, checks)) << "no look at the file after its change";
            EXPECT_EQ(window_->statusBar()->currentMessage(), QString()) << "reloaded the same bytes";
            continue;
        }
        shown = QString::fromUtf8(step.bytes);
        WriteAsAnotherProgram(dir_ / "page.html", step.bytes, step.how);
        EXPECT_TRUE(WaitUntil([&] { return Text() == shown; }))
            << step.bytes << " never shown; the editor has " << Text().toStdString();
        EXPECT_TRUE(window_->statusBar()->currentMessage().startsWith(QStringLiteral("Reloaded")))
            << window_->statusBar()->currentMessage().toStdString();
        EXPECT_FALSE(window_->isWindowModified());
    }
}

TEST_F(EditorTest, TheEditorsOwnSaveIsNotTakenForAChange) {
    WriteAll(dir_ / "page.html", "old");
    ASSERT_TRUE(window_->openFile(Q(dir_ / "page.html"), false));
    window_->editor()->setPlainText(QStringLiteral("mine"));
    ASSERT_TRUE(window_->saveTo(Q(dir_ / "page.html")));
    // After setPlainText the cursor stands at the start, so the words go in front of "mine". They
    // also make the document modified: if the window took its own save for a foreign one, it would
    // now have to ask, and the answer object would see the question.
    window_->editor()->insertPlainText(QStringLiteral(" and more"));
    MessageBoxAnswer answer(QStringLiteral("Keep Mine"));
    // The save's own notices may have come before the watch on the saved file: a look is made
    // to happen.
    const std::size_t checks = window_->diskChecks();
    NudgeFolder(dir_.path());
    ASSERT_TRUE(WaitForDiskCheck(*window_, checks));
    EXPECT_EQ(answer.seen(), 0) << answer.text().toStdString();
    EXPECT_EQ(Text(), QStringLiteral(" and moremine"));
}

TEST_F(EditorTest, AChangeOnDiskUnderEditsAsksReloadOrKeepMine) {
    struct Case {
        const char* answer;
        const char* shown;
        bool modified;
    };
    // Reload takes the text from disk and leaves the document unmodified. Keep Mine leaves both
    // the text and the modified mark, so the edits still count as unsaved.
    const Case cases[] = {{"Reload", "theirs", false}, {"Keep Mine", "mine", true}};
    for (const Case& c : cases) {
        WriteAll(dir_ / "page.html", "old");
        ASSERT_TRUE(window_->openFile(Q(dir_ / "page.html"), false));
        window_->editor()->selectAll();
        window_->editor()->insertPlainText(QStringLiteral("mine"));
        MessageBoxAnswer answer{QString::fromUtf8(c.answer)};
        WriteAsAnotherProgram(dir_ / "page.html", "theirs", Writer::Rename);
        // Two waits are needed: the first for the question, the second for its effect, since the
        // text changes only after the box has closed.
        ASSERT_TRUE(WaitUntil([&] { return answer.seen() > 0; })) << c.answer;
        EXPECT_TRUE(answer.text().contains(QStringLiteral("changed by another program")))
            << answer.text().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return Text() == QString::fromUtf8(c.shown); }))
            << c.answer << ": " << Text().toStdString();
        EXPECT_EQ(window_->isWindowModified(), c.modified) << c.answer;
        // Another look at the same change, once the first one was answered.
        MessageBoxAnswer again{QString::fromUtf8(c.answer)};
        // The file still differs from what was first read, so without a memory of the answer the
        // second look would ask again. Adding a file to the folder forces that look, and the
        // counter proves that it took place.
        const std::size_t checks = window_->diskChecks();
        NudgeFolder(dir_.path());
        ASSERT_TRUE(WaitForDiskCheck(*window_, checks)) << c.answer;
        EXPECT_EQ(again.seen(), 0) << c.answer << ": asked more than once for one change";
        EXPECT_EQ(answer.seen(), 1) << c.answer;
        // Cleared because the next round rewrites and reopens page.html, which is still open here
        // and, after Keep Mine, still has unsaved edits.
        window_->editor()->document()->setModified(false);
    }
}

TEST_F(EditorTest, SaveAsksBeforeOverwritingAChangeMadeSinceTheFileWasRead) {
    // No event is processed in between: Save looks at the file itself.
    WriteAll(dir_ / "page.html", "old");
    ASSERT_TRUE(window_->openFile(Q(dir_ / "page.html"), false));
    window_->editor()->selectAll();
    window_->editor()->insertPlainText(QStringLiteral("mine"));
    WriteAsAnotherProgram(dir_ / "page.html", "theirs", Writer::InPlace);
    {
        MessageBoxAnswer answer(QStringLiteral("Cancel"));
        // Cancel has to leave three things alone: the other program's bytes on disk, the text in
        // the editor and its modified mark. The next block relies on this when it saves the same
        // edits again.
        EXPECT_FALSE(window_->saveTo(Q(dir_ / "page.html")));
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_TRUE(answer.text().contains(QStringLiteral("changed by another program since it was read")))
            << answer.text().toStdString();
        EXPECT_EQ(ReadAll(dir_ / "page.html"), "theirs");
        EXPECT_TRUE(window_->isWindowModified());
    }
    {
        MessageBoxAnswer answer(QStringLiteral("Overwrite"));
        EXPECT_TRUE(window_->saveTo(Q(dir_ / "page.html")));
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_EQ(ReadAll(dir_ / "page.html"), "mine");
    }
    {
        // Once saved, the file is the editor's own again: no question.
        MessageBoxAnswer answer(QStringLiteral("Cancel"));
        // The overwrite must also renew what the window remembers of the file. If it still
        // compared with "old", this save would ask again, and the prepared Cancel would make it
        // fail.
        window_->editor()->setPlainText(QStringLiteral("mine again"));
        EXPECT_TRUE(window_->saveTo(Q(dir_ / "page.html")));
        EXPECT_EQ(answer.seen(), 0);
        EXPECT_EQ(ReadAll(dir_ / "page.html"), "mine again");
    }
}

TEST_F(EditorTest, AFileTouchedWithoutChangeNeedsNoQuestion) {
    WriteAll(dir_ / "page.html", "same");
    ASSERT_TRUE(window_->openFile(Q(dir_ / "page.html"), false));
    window_->editor()->selectAll();
    window_->editor()->insertPlainText(QStringLiteral("mine"));
    WriteAsAnotherProgram(dir_ / "page.html", "same", Writer::Rename);  // new stamp, same bytes
    // Cancel is the telling answer here: if a question did come, the save would return false. The
    // decision has to rest on the file's bytes, since the rename changed both its time and the
    // file behind the name.
    MessageBoxAnswer answer(QStringLiteral("Cancel"));
    EXPECT_TRUE(window_->saveTo(Q(dir_ / "page.html")));
    EXPECT_EQ(answer.seen(), 0);
    EXPECT_EQ(ReadAll(dir_ / "page.html"), "mine");
}

TEST_F(EditorTest, AFileDeletedWhileOpenMarksTheTitleAndSaveAsks) {
    WriteAll(dir_ / "page.html", "old");
    ASSERT_TRUE(window_->openFile(Q(dir_ / "page.html"), false));
    fs::remove(dir_ / "page.html");
    EXPECT_TRUE(WaitUntil([&] { return window_->windowTitle().contains(QStringLiteral("(deleted)")); }))
        << window_->windowTitle().toStdString();
    // The mark stands between the name and Qt's placeholder, so a star for unsaved changes would
    // follow it.
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("page.html (deleted)[*] — Quillbox"));
    EXPECT_EQ(Text(), QStringLiteral("old"));  // the text stays to be saved again
    {
        MessageBoxAnswer answer(QStringLiteral("Cancel"));
        // Cancelling must not bring the file back, not even as an empty one.
        EXPECT_FALSE(window_->saveTo(Q(dir_ / "page.html")));
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_TRUE(answer.text().contains(QStringLiteral("was deleted"))) << answer.text().toStdString();
        EXPECT_FALSE(fs::exists(dir_ / "page.html"));
    }
    {
        MessageBoxAnswer answer(QStringLiteral("Save"));
        EXPECT_TRUE(window_->saveTo(Q(dir_ / "page.html")));
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_EQ(ReadAll(dir_ / "page.html"), "old");
        EXPECT_EQ(window_->windowTitle(), QStringLiteral("page.html[*] — Quillbox"));
    }
    // Watched again once it is back: another program's change is noticed.
    WriteAsAnotherProgram(dir_ / "page.html", "theirs", Writer::InPlace);
    // The save made the document unmodified, so the foreign change is taken over without a
    // question. That it arrives at all shows that the watch was set again on the new file; the old
    // watch ended with the deletion.
    EXPECT_TRUE(WaitUntil([&] { return Text() == QStringLiteral("theirs"); })) << Text().toStdString();
}

// The find bar's action with `name` (of its find row or its replace row).
QAction* BarAction(MainWindow& window, const char* name) {
    return window.findChild<QAction*>(name);
}

// Whether the find bar shows its replace row, with the field, below the find row.
bool ReplaceFieldShown(MainWindow& window) {
    auto* bar = window.findChild<QToolBar*>("findBar");
    auto* row = window.findChild<QToolBar*>("replaceBar");
    auto* field = window.findChild<QLineEdit*>("replaceText");
    // Visibility is asked relative to the window, which works for a window that was never shown. A
    // hidden row ends the check here, before the comparison of toolbar areas, which only matters
    // for rows the user can see.
    if (!bar->isVisibleTo(&window) || !row->isVisibleTo(&window)) return false;
    EXPECT_EQ(window.toolBarArea(row), window.toolBarArea(bar));
    return field->isVisibleTo(&window);
}

TEST_F(EditorTest, ReplaceAllIsOneUndoStepAndFollowsTheCaseSwitch) {
    struct Case {
        bool matchCase;
        const char* find;
        const char* replacement;
        const char* expected;
    };
    // The search runs once over the text as it was, so "cat" to "cats" does not meet its own
    // output. For "T D" the match is the "T d" inside "CAT dog"; it becomes t, a no-break space
    // and d, which gives "CAt dog" with the no-break space kept.
    const Case cases[] = {
        {false, "cat", "mouse", "mouse mouse mouse dog\nmouse"},
        {true, "cat", "mouse", "Cat mouse CAT dog\nmouse"},
        {false, "cat", "cats", "cats cats cats dog\ncats"},  // a replacement is not searched again
        {false, "cat", "", "   dog\n"},
        {false, "T D", "t\u00A0d", "Cat cat CAt\u00A0dog\ncat"},
        {false, "bird", "x", "Cat cat CAT dog\ncat"},
    };
    const QString original = QStringLiteral("Cat cat CAT dog\ncat");
    for (const Case& c : cases) {
        window_->editor()->setPlainText(original);
        window_->findChild<QAction*>("actionReplace")->trigger();
        EXPECT_TRUE(ReplaceFieldShown(*window_));
        window_->findChild<QLineEdit*>("findText")->setText(QString::fromUtf8(c.find));
        window_->findChild<QLineEdit*>("replaceText")->setText(QString::fromUtf8(c.replacement));
        window_->findChild<QCheckBox*>("findMatchCase")->setChecked(c.matchCase);
        BarAction(*window_, "actionReplaceAll")->trigger();
        EXPECT_EQ(DocumentText(*window_->editor()->document()), QString::fromUtf8(c.expected))
            << c.find << " -> " << c.replacement;
        // With "bird" nothing is replaced and there is no step to take back, so undo is tried only
        // where the text changed.
        if (Text() != original) {
            window_->editor()->undo();
            EXPECT_EQ(Text(), original) << "one undo for " << c.find << " -> " << c.replacement;
        }
    }
    window_->findChild<QCheckBox*>("findMatchCase")->setChecked(false);
}

TEST_F(EditorTest, ReplaceChangesTheFoundMatchThenFindsTheNext) {
    window_->editor()->setPlainText(QStringLiteral("a cat, a Cat, a cat"));
    window_->findChild<QAction*>("actionReplace")->trigger();
    window_->findChild<QLineEdit*>("findText")->setText(QStringLiteral("cat"));
    window_->findChild<QLineEdit*>("replaceText")->setText(QStringLiteral("dog"));
    // Replace works on the match that is selected and then moves on. The first click has none yet
    // and only selects offset 2; the second replaces it and selects the "Cat" at 9; the next two
    // replace the other matches, each as an undo step of its own.
    QAction* replace = BarAction(*window_, "actionReplaceOne");
    replace->trigger();  // nothing found yet: finds the first
    EXPECT_EQ(Text(), QStringLiteral("a cat, a Cat, a cat"));
    EXPECT_EQ(window_->editor()->textCursor().selectionStart(), 2);
    replace->trigger();
    EXPECT_EQ(Text(), QStringLiteral("a dog, a Cat, a cat"));
    EXPECT_EQ(window_->editor()->textCursor().selectionStart(), 9);  // "Cat", case ignored
    replace->trigger();
    replace->trigger();
    EXPECT_EQ(Text(), QStringLiteral("a dog, a dog, a dog"));
    window_->editor()->undo();
    EXPECT_EQ(Text(), QStringLiteral("a dog, a dog, a cat"));  // one replacement, one step
    // The find bar alone shows no replace part.
    window_->findChild<QAction*>("actionFind")->trigger();
    EXPECT_FALSE(ReplaceFieldShown(*window_));
    // The find row hidden from the window's toolbar menu (shown, so that its toggle follows
    // it) takes its replace row along.
    window_->show();
    window_->findChild<QAction*>("actionReplace")->trigger();
    ASSERT_TRUE(ReplaceFieldShown(*window_));
    window_->findChild<QToolBar*>("findBar")->toggleViewAction()->trigger();
    EXPECT_FALSE(window_->findChild<QToolBar*>("replaceBar")->isVisibleTo(window_.get()));
}

TEST_F(EditorTest, LinkEndIsAfterTheChangedLink) {
    struct Case {
        const char* before;
        const char* after;
        int expected;
    };
    // The link `<a href="&#109;">&#110;</a>` is 27 units long, so behind "top " it ends at 31.
    // Where the texts are equal the answer is the end of the text, and where no link is involved
    // it is the end of the changed word: "one new" gives 7.
    const Case cases[] = {
        {"<a href=x>old</a>", "<a href=\"&#109;\">&#110;</a>", 27},
        {"top <a href=x>old</a> tail", "top <a href=\"&#109;\">&#110;</a> tail", 31},
        {"top <A HREF=x>old</A> tail", "top <a>&#110;</A> tail", 17},
        {"", "<a>&#110;</a>", 13},
        {"text", "text", 4},
        {"one old two", "one new two", 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinkEnd(QString::fromUtf8(c.before), QString::fromUtf8(c.after)), c.expected)
            << c.before;
    }
}

TEST_F(EditorTest, AfterAnInsertOverTheWholeDocumentTheViewStaysAtTheLink) {
    LoadModules({"recorder.qbx"});
    // The link stands at offset 4, behind "<p>" and its line break, and the 400 lines below make
    // the page much longer than the view.
    QString page = QStringLiteral("<p>\n<a href=x>old</a>\n");
    for (int i = 0; i < 400; ++i) page += QStringLiteral("line %1\n").arg(i);
    const QString link = QStringLiteral("<a href=\"&#109;\">&#110;</a>");
    QString result = page;
    result.replace(QStringLiteral("<a href=x>old</a>"), link);
    const fs::path resultFile = dir_ / "result.txt";
    WriteAll(resultFile, result.toStdString());
    setenv("QBX_FIXTURE_RESULT_FILE", resultFile.c_str(), 1);
    window_->show();
    window_->editor()->setPlainText(page);
    // The whole page is replaced, so the cursor would naturally end up behind the last line and
    // pull the view down with it. Instead it has to stand just after the link, at 4 + 27 = 31,
    // with the scroll bar still at 0.
    window_->editor()->selectAll();
    window_->runPlugin(0);
    unsetenv("QBX_FIXTURE_RESULT_FILE");
    QApplication::processEvents();
    ASSERT_EQ(Text(), result);
    EXPECT_EQ(window_->editor()->textCursor().position(), 4 + link.size());
    EXPECT_FALSE(window_->editor()->textCursor().hasSelection());
    EXPECT_EQ(window_->editor()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(window_->editor()->viewport()->rect().contains(window_->editor()->cursorRect()));
}

TEST_F(EditorTest, QtsOwnButtonsFollowTheUsersLanguage) {
    struct Case {
        const char* locale;
        const char* cancel;
    };
    const Case cases[] = {{"ru_RU", "Отмена"}, {"de_DE", "Abbrechen"}};
    for (const Case& c : cases) {
        // The translations are installed for the whole application and not for one window. The C
        // locale is installed again after the loop, because other tests look for the English
        // button names.
        ASSERT_TRUE(InstallQtTranslations(QLocale(QString::fromUtf8(c.locale)))) << c.locale;
        window_->editor()->setPlainText(QStringLiteral("unsaved"));
        window_->editor()->document()->setModified(true);
        MessageBoxAnswer answer(QMessageBox::Cancel);
        // The file other.html is never written in this test. The question about unsaved text comes
        // first, and Cancel returns before the file would be read; the document stays unsaved, so
        // the next round can ask again.
        EXPECT_FALSE(window_->openFile(Q(dir_ / "other.html")));
        EXPECT_TRUE(answer.buttons().contains(QString::fromUtf8(c.cancel)))
            << c.locale << ": " << answer.buttons().join(QStringLiteral(", ")).toStdString();
    }
    EXPECT_FALSE(InstallQtTranslations(QLocale::c()));  // Qt's own English again
    MessageBoxAnswer answer(QMessageBox::Cancel);
    EXPECT_FALSE(window_->openFile(Q(dir_ / "other.html")));
    EXPECT_TRUE(answer.buttons().contains(QStringLiteral("Cancel")))
        << answer.buttons().join(QStringLiteral(", ")).toStdString();
}

TEST_F(EditorTest, OnlyShownLinesAreColouredAndEditsRecolourWhatFollows) {
    // A comment opened on the first line runs on to the last; 3000 lines between.
    QString page = QStringLiteral("<!-- open\n");
    for (int i = 0; i < 3000; ++i) page += QStringLiteral("<b>%1</b>\n").arg(i);
    page += QStringLiteral("--> <i>last</i>");
    window_->show();
    window_->editor()->setPlainText(page);
    QApplication::processEvents();
    const QTextDocument& document = *window_->editor()->document();
    const std::optional<QColor> comment = ColourAt(document, 0, 0);
    ASSERT_TRUE(comment.has_value());
    EXPECT_EQ(ColourAt(document, 1, 0), comment);
    EXPECT_TRUE(document.findBlockByNumber(2000).layout()->formats().isEmpty());  // not shown yet

    window_->editor()->moveCursor(QTextCursor::End);
    QApplication::processEvents();
    EXPECT_EQ(ColourAt(document, 3001, 0), comment);  // the comment's end, carried from line 1
    // Offset 4 is the < of <i>, right behind "--> ". It must have the tag colour, so the comment
    // state has to reach the last line and also end there at the right place.
    const std::optional<QColor> tag = ColourAt(document, 3001, 4);
    ASSERT_TRUE(tag.has_value());
    EXPECT_NE(tag, comment);

    // Closing the comment on the first line changes how every later line starts.
    window_->editor()->moveCursor(QTextCursor::Start);
    window_->editor()->moveCursor(QTextCursor::EndOfLine);
    window_->editor()->insertPlainText(QStringLiteral(" -->"));
    QApplication::processEvents();
    EXPECT_EQ(ColourAt(document, 1, 0), tag) << "the second line still coloured as a comment";
    window_->editor()->moveCursor(QTextCursor::End);
    QApplication::processEvents();
    EXPECT_EQ(ColourAt(document, 3001, 0), std::nullopt);  // "-->" is text now
    EXPECT_EQ(ColourAt(document, 3001, 4), tag);
}

// What the window's view of its text shows on screen now: the pixels painted so far (the
// offscreen screen's copy of the window), not a fresh rendering of the widget.
QImage ShownText(MainWindow& window) {
    // The view's place is worked out in window coordinates because the screen can only be copied
    // by window. The conversion gives every pixel four bytes and leaves no padding between rows,
    // which the byte comparison of rows depends on.
    QWidget* view = window.editor()->viewport();
    const QRect area(view->mapTo(&window, QPoint(0, 0)), view->size());
    return window.screen()->grabWindow(window.winId()).toImage().copy(area).convertToFormat(QImage::Format_RGB32);
}

// A page of tags, attributes, references and comments, longer than the view; a comment on
// every other line.
QString MarkupPage() {
    QString page;
    for (int i = 0; i < 120; ++i) {
        page += QStringLiteral("<p class=\"c%1\">Text &amp; more</p>").arg(i) +
                (i % 2 == 0 ? QStringLiteral(" <!-- note %1 -->\n").arg(i) : QStringLiteral("\n"));
    }
    return page;
}

// Runs the event loop a little: what the window has to paint is painted.
void Settle() {
    // One pass may not be enough, because handling one event can post another, such as a repaint.
    // The short sleeps also let timers of a millisecond or two run out.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(2);
    }
}

TEST_F(EditorTest, EditsShowTheirColoursAsAFreshViewOfTheSameTextDoes) {
    // Edits typed into a coloured page: some change their line alone, some how the lines
    // below start (a comment or a tag left open, a comment opened and taken back). The view
    // must show what a window opened on the resulting text shows, the lines below included.
    window_->resize(700, 500);
    window_->show();
    window_->editor()->setPlainText(MarkupPage());
    window_->editor()->setCursorWidth(0);  // no blinking caret in the picture
    window_->editor()->setFocus();
    Settle();
    struct Step {
        const char* what;
        std::function<void(CodeEditor*)> edit;
    };
    // Keys typed at the end of a line.
    const auto typeAt = [](int line, const char* keys) {
        // The line number counts from 0. The text goes in as key events, so it takes the same way
        // through the editor as a user's typing. The cursor stays behind the last key, where the
        // next step may carry on.
        return [line, keys](CodeEditor* editor) {
            QTextCursor end(editor->document()->findBlockByNumber(line));
            end.movePosition(QTextCursor::EndOfBlock);
            editor->setTextCursor(end);
            QTest::keyClicks(editor, QString::fromUtf8(keys));
        };
    };
    // Deletes from wherever the last step left the cursor, so it only makes sense right after the
    // step it takes back: "<!-- " is five characters, hence the count of 5.
    const auto backspaces = [](int count) {
        return [count](CodeEditor* editor) {
            for (int i = 0; i < count; ++i) QTest::keyClick(editor, Qt::Key_Backspace);
        };
    };
    // The steps build on one another, each working on the text and cursor the one before has left.
    // Moving or dropping one changes what the later ones test.
    const Step steps[] = {
        {"text typed into a line", typeAt(3, "abc")},
        {"a tag typed into a line", typeAt(4, "<b x=\"1\">")},
        {"a comment opened runs on to the end of the next comment", typeAt(1, "<!-- ")},
        {"the comment taken back by deleting its start", backspaces(5)},
        {"a tag left open across the lines below", typeAt(6, "<i ")},
        {"that taken back with Ctrl+Z",
         [](CodeEditor* editor) { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier); }},
        {"lines pasted in, a comment left open in them",
         [](CodeEditor* editor) { editor->insertPlainText(QStringLiteral("<b>\n</b> <!-- x\ny")); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QString before = window_->editor()->toPlainText();
        step.edit(window_->editor());
        Settle();
        // Keys sent to a widget without focus could be lost, and two windows with the same
        // unchanged text would then agree for the wrong reason.
        ASSERT_NE(window_->editor()->toPlainText(), before) << "the step edited nothing";
        MainWindow fresh;
        fresh.resize(window_->size());
        fresh.show();
        fresh.editor()->setPlainText(window_->editor()->toPlainText());
        fresh.editor()->setCursorWidth(0);
        fresh.editor()->setTextCursor(window_->editor()->textCursor());
        // The scroll position is set after the cursor, because placing the cursor can itself
        // scroll the view. Text, size, cursor and scroll position all have to match before the two
        // pictures can be compared.
        fresh.editor()->verticalScrollBar()->setValue(window_->editor()->verticalScrollBar()->value());
        Settle();
        const QImage shown = ShownText(*window_), expected = ShownText(fresh);
        ASSERT_FALSE(shown.isNull());
        ASSERT_EQ(shown.size(), expected.size());
        int wrongRows = 0;
        for (int y = 0; y < shown.height(); ++y) {
            // Rows are compared byte by byte and counted, so a failure tells how much of the view
            // was left stale instead of only that something differs.
            if (std::memcmp(shown.constScanLine(y), expected.constScanLine(y), shown.bytesPerLine()) != 0) ++wrongRows;
        }
        EXPECT_EQ(wrongRows, 0) << "rows of the view that differ from a fresh one";
        fresh.editor()->document()->setModified(false);
    }
}

// Counts the area painted on a widget.
class PaintedArea : public QObject {
public:
    // The filter only watches the widget and does not own it. Counting starts here, so whatever
    // was painted earlier is left out.
    explicit PaintedArea(QWidget* widget) { widget->installEventFilter(this); }
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // The rectangles of a region do not overlap, so their sum is the exact area of this
            // paint event; the box around them would count far too much for two distant lines. An
            // area painted again in a later event is counted again.
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) {
                pixels += qint64(rect.width()) * rect.height();
            }
        }
        // False lets the event go on to the widget, which still paints itself.
        return false;
    }
};

TEST_F(EditorTest, AKeyInAColouredLinePaintsThatLineNotTheWholeView) {
    // The colours of the edited line are renewed at every key; the rest of the view stays.
    window_->resize(700, 500);
    window_->show();
    window_->editor()->setPlainText(MarkupPage());
    window_->editor()->setFocus();
    window_->editor()->setTextCursor(QTextCursor(window_->editor()->document()->findBlockByNumber(5)));
    QTest::keyClick(window_->editor(), Qt::Key_X);  // the first edit also marks the title modified
    Settle();
    QWidget* view = window_->editor()->viewport();
    PaintedArea painted(view);
    constexpr int kKeys = 10;
    for (int i = 0; i < kKeys; ++i) {
        QTest::keyClick(window_->editor(), Qt::Key_X);
        Settle();
    }
    const qint64 wholeView = qint64(view->width()) * view->height();
    EXPECT_GT(painted.pixels, 0);
    // The average for one key must stay below an eighth of the view. In a view of 600 by 400
    // pixels that is 30000, or 50 full rows: room for the edited line and the cursor, but not for
    // a repaint of everything. The check for more than 0 makes sure that painting was seen at all.
    EXPECT_LT(painted.pixels / kKeys, wholeView / 8)
        << "painted per key: " << painted.pixels / kKeys << " of " << wholeView;
}

// `text` (BMP characters only) as UTF-16 bytes in either order. (The texts of the tables are
// made QStrings by QStringView: QString::fromUtf16 drops a leading U+FEFF.)
std::string Utf16(std::u16string_view text, bool littleEndian) {
    // U+0416 becomes 16 04 in little-endian order and 04 16 in big-endian order. No byte order
    // mark is added; the cases that need one put it in front themselves.
    std::string bytes;
    for (const char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// The encoding the status bar shows.
QString ShownEncoding(MainWindow& window) {
    return window.statusBar()->findChild<QLabel*>("encodingLabel")->text();
}

TEST_F(EditorTest, FilesInTheirOwnEncodingAreReadAndSavedByteForByte) {
    struct Case {
        std::string bytes;
        const char* encoding;
        const char16_t* shown;  // part of the text as read
    };
    // Each file says its own encoding, by a byte order mark or a <meta>, and where both are
    // present the mark wins. The label latin1 stands for windows-1252, as on the web, so the byte
    // 80 is the euro sign. The mark stays in the text as U+FEFF, which is how the save can write
    // it back.
    const Case cases[] = {
        {"<meta charset=\"windows-1251\"><p>\xCD\xE0\xEF\xE8\xF8\xE8\xF2\xE5 \xEC\xED\xE5</p>\n",
         "windows-1251", u"<p>Напишите мне</p>"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">\r\n"
         "\xF0\xD2\xC9\xD7\xC5\xD4\r\n",
         "KOI8-R", u"\nПривет\n"},
        {"<meta charset=iso-8859-5>\xB4\xD0", "ISO-8859-5", u"Да"},
        {"<meta charset='ISO-8859-2'>\xA3\xF3" "d\xBC", "ISO-8859-2", u"Łódź"},
        {"<meta charset=\"iso-8859-16\">\xAA" "coal\xE3", "ISO-8859-16", u"Școală"},  // glibc's
        {"<meta charset=latin1>caf\xE9 \x80", "windows-1252", u"café €"},
        {"\xFF\xFE" + Utf16(u"<p>Да</p>\r\nend", true), "UTF-16LE", u"\uFEFF<p>Да</p>\nend"},
        {"\xFE\xFF" + Utf16(u"Ж\n", false), "UTF-16BE", u"\uFEFFЖ\n"},
        // The byte order mark before the <meta>.
        {"\xEF\xBB\xBF<meta charset=windows-1251>\xD0\x96", "UTF-8", u"\uFEFF<meta charset=windows-1251>Ж"},
        {"plain UTF-8: \xD0\x96", "UTF-8", u"UTF-8: Ж"},
    };
    for (const Case& c : cases) {
        WriteAll(dir_ / "in.html", c.bytes);
        // An answer that cancels is kept ready: should the list appear after all, opening fails
        // and the count shows why.
        EncodingListAnswer list{QByteArray()};
        ASSERT_TRUE(window_->openFile(Q(dir_ / "in.html"), false)) << c.encoding;
        EXPECT_EQ(list.seen(), 0) << c.encoding;
        EXPECT_EQ(window_->encoding(), QByteArray(c.encoding));
        EXPECT_EQ(ShownEncoding(*window_), QString::fromLatin1(c.encoding));
        EXPECT_TRUE(Text().contains(QStringView(c.shown).toString())) << c.encoding << ": " << Text().toStdString();
        ASSERT_TRUE(window_->saveTo(Q(dir_ / "out.html"))) << c.encoding;
        EXPECT_EQ(ReadAll(dir_ / "out.html"), c.bytes) << c.encoding;
    }
}

TEST_F(EditorTest, AMetaCharsetCountsInTheFirst1024BytesOrInTheHead) {
    // As a browser reads it: the prescan's first 1024 bytes, and past them a <meta> that the tree
    // builder meets in the head; one in the body no longer changes the encoding.
    struct Case {
        std::string before;
        bool asked;
    };
    // The first comment takes 907 bytes, so the <meta> after it lies within the first 1024. The
    // second takes 1107 but belongs to the head, so the declaration still counts. The <p> of the
    // third opens the body, and the declaration behind it comes too late.
    const Case cases[] = {{"<!--" + std::string(900, 'x') + "-->", false},
                          {"<!--" + std::string(1100, 'x') + "-->", false},
                          {"<p>" + std::string(1100, 'x') + "</p>", true}};
    for (const Case& c : cases) {
        const std::string bytes = c.before + "<meta charset=windows-1251>\xCC\xE8\xF0";
        WriteAll(dir_ / "page.html", bytes);
        // The list is answered with the encoding that the <meta> names, so the text is the same
        // with or without a question. Only the number of lists seen tells the cases apart.
        EncodingListAnswer list{"windows-1251"};
        ASSERT_TRUE(window_->openFile(Q(dir_ / "page.html"), false)) << c.before.size();
        EXPECT_EQ(list.seen(), c.asked ? 1 : 0) << c.before.substr(0, 4) << c.before.size();
        EXPECT_EQ(window_->encoding(), QByteArray("windows-1251"));
        EXPECT_TRUE(Text().endsWith(QStringLiteral("Мир"))) << Text().toStdString();
    }
}

TEST_F(EditorTest, BytesThatDoNotReadExactlyInTheDeclaredEncodingAreAskedAbout) {
    struct Case {
        std::string bytes;
        const char* problem;
    };
    // The length of 5 is given because the literal contains a zero byte, where a plain string
    // would end. After the mark come 61 00, a whole character, and a lone 62. In the second case
    // the byte after CC is no continuation byte.
    const Case cases[] = {
        // Qt's decoder would drop the odd byte at the end.
        {std::string("\xFF\xFE" "a\0b", 5), "not valid UTF-16LE, the encoding it declares"},
        {"<meta charset=utf-8>\xCC\xE8\xF0", "not valid UTF-8"},
        {"<meta charset=windows-1255>\xCA\xD9", "not valid windows-1255"},  // 0xD9: no character
    };
    WriteAll(dir_ / "good.html", "kept");
    ASSERT_TRUE(window_->openFile(Q(dir_ / "good.html"), false));
    for (const Case& c : cases) {
        WriteAll(dir_ / "bad.html", c.bytes);
        EncodingListAnswer list{QByteArray()};
        EXPECT_FALSE(window_->openFile(Q(dir_ / "bad.html"), false));
        EXPECT_EQ(list.seen(), 1);
        EXPECT_TRUE(list.text().contains(QString::fromUtf8(c.problem))) << list.text().toStdString();
        EXPECT_EQ(list.proposed(), QByteArray("windows-1251"));
        // A failed opening must change nothing: text, path and encoding still belong to the file
        // that was open before.
        EXPECT_EQ(Text(), QStringLiteral("kept"));
        EXPECT_EQ(window_->filePath(), Q(dir_ / "good.html"));
        EXPECT_EQ(window_->encoding(), QByteArray("UTF-8"));
    }
}

TEST_F(EditorTest, TheEncodingChosenFromTheListIsRememberedForTheFile) {
    const std::string bytes = "<p>\xCD\xE0\xEF\xE8\xF8\xE8\xF2\xE5</p>";
    WriteAll(dir_ / "cp1251.html", bytes);
    WriteAll(dir_ / "other.html", "other");
    {
        EncodingListAnswer list{"windows-1251"};
        ASSERT_TRUE(window_->openFile(Q(dir_ / "cp1251.html"), false));
        EXPECT_EQ(list.seen(), 1);
        EXPECT_EQ(Text(), QStringLiteral("<p>Напишите</p>"));
    }
    // Another file is opened in between, so the next opening really reads cp1251.html again.
    ASSERT_TRUE(window_->openFile(Q(dir_ / "other.html"), false));
    {
        EncodingListAnswer list{QByteArray()};
        ASSERT_TRUE(window_->openFile(Q(dir_ / "cp1251.html"), false));
        EXPECT_EQ(list.seen(), 0);
        EXPECT_EQ(window_->encoding(), QByteArray("windows-1251"));
        EXPECT_EQ(Text(), QStringLiteral("<p>Напишите</p>"));
    }
    ASSERT_TRUE(window_->saveTo(Q(dir_ / "cp1251.html")));
    EXPECT_EQ(ReadAll(dir_ / "cp1251.html"), bytes);

    // A new window, as after a restart; and forgotten with the recent list.
    window_ = std::make_unique<MainWindow>();
    {
        EncodingListAnswer list{QByteArray()};
        ASSERT_TRUE(window_->openFile(Q(dir_ / "cp1251.html"), false));
        EXPECT_EQ(list.seen(), 0);
        EXPECT_EQ(window_->encoding(), QByteArray("windows-1251"));
    }
    QAction* clear = nullptr;
    // The action is looked for by its text through all menus of the window. Clearing the list also
    // has to drop the stored encodings, so the next opening asks again, and the prepared cancel
    // makes it fail.
    for (QMenu* menu : window_->findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Clear List")) clear = action;
        }
    }
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    {
        EncodingListAnswer list{QByteArray()};
        EXPECT_FALSE(window_->openFile(Q(dir_ / "cp1251.html"), false));
        EXPECT_EQ(list.seen(), 1);
    }
}

TEST_F(EditorTest, ARememberedEncodingIsForgottenOnceThePageDeclaresIt) {
    const std::string plain = "<p>\xCD\xE0\xEF\xE8\xF8\xE8\xF2\xE5</p>";
    WriteAll(dir_ / "page.html", plain);
    WriteAll(dir_ / "other.html", "other");
    {
        EncodingListAnswer list{"windows-1251"};
        ASSERT_TRUE(window_->openFile(Q(dir_ / "page.html"), false));
        ASSERT_EQ(list.seen(), 1);
    }
    // The page says its encoding itself from now on.
    window_->editor()->setPlainText(QStringLiteral("<meta charset=\"windows-1251\">") + Text());
    ASSERT_TRUE(window_->saveTo(Q(dir_ / "page.html")));
    EXPECT_EQ(ReadAll(dir_ / "page.html"), "<meta charset=\"windows-1251\">" + plain);
    // The page is left before it is rewritten, so the change below is met by a fresh opening and
    // not by the watch on an open file.
    ASSERT_TRUE(window_->openFile(Q(dir_ / "other.html"), false));
    // Should another program take the declaration out again, nothing the editor remembers
    // stands in for it: the user is asked.
    WriteAll(dir_ / "page.html", plain);
    EncodingListAnswer list{QByteArray()};
    EXPECT_FALSE(window_->openFile(Q(dir_ / "page.html"), false));
    EXPECT_EQ(list.seen(), 1);
}

TEST_F(EditorTest, ReopenWithEncodingReadsTheFileAgainInTheChosenOne) {
    const std::string bytes = "\xF0\xD2\xC9\xD7\xC5\xD4";  // "Привет" in KOI8-R
    WriteAll(dir_ / "koi.html", bytes);
    {
        EncodingListAnswer list{"windows-1251"};
        ASSERT_TRUE(window_->openFile(Q(dir_ / "koi.html"), false));
    }
    // Both encodings have a character for each of these six bytes, so the wrong choice gives no
    // error, only wrong letters: F0 is р in windows-1251 and П in KOI8-R. That is why reopening in
    // another encoding is needed at all.
    EXPECT_EQ(Text(), QStringLiteral("рТЙЧЕФ"));
    {
        EncodingListAnswer list{"KOI8-R"};
        window_->findChild<QAction*>("actionReopenWithEncoding")->trigger();
        EXPECT_EQ(list.seen(), 1);
        EXPECT_EQ(list.proposed(), QByteArray("windows-1251"));
        EXPECT_TRUE(list.offered().contains("UTF-8"));  // every encoding, not only those that read
    }
    EXPECT_EQ(Text(), QStringLiteral("Привет"));
    EXPECT_EQ(window_->encoding(), QByteArray("KOI8-R"));
    EXPECT_EQ(ShownEncoding(*window_), QStringLiteral("KOI8-R"));
    EXPECT_FALSE(window_->isWindowModified());
    {
        // An encoding the file does not read in is refused; the document stays.
        MessageBoxAnswer answer(QMessageBox::Ok);
        // F0 announces a character of four bytes, and D2 cannot be its second, so the file does
        // not read as UTF-8. The refusal must leave both the text and the encoding of the last
        // good reading.
        EXPECT_FALSE(window_->reopenWithEncoding("UTF-8"));
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_TRUE(answer.text().contains(QStringLiteral("not valid UTF-8"))) << answer.text().toStdString();
        EXPECT_EQ(Text(), QStringLiteral("Привет"));
        EXPECT_EQ(window_->encoding(), QByteArray("KOI8-R"));
    }
    // The choice is the file's from now on.
    window_ = std::make_unique<MainWindow>();
    EncodingListAnswer list{QByteArray()};
    ASSERT_TRUE(window_->openFile(Q(dir_ / "koi.html"), false));
    EXPECT_EQ(list.seen(), 0);
    EXPECT_EQ(Text(), QStringLiteral("Привет"));
    ASSERT_TRUE(window_->saveTo(Q(dir_ / "koi.html")));
    EXPECT_EQ(ReadAll(dir_ / "koi.html"), bytes);
}

TEST_F(EditorTest, SaveWithEncodingWritesTheChosenOneFromThenOn) {
    struct Case {
        std::string read;
        const char* encoding;
        std::string written;
    };
    // What is written depends on the encoding and on whether the text begins with U+FEFF. UTF-16
    // gets a mark even where the file had none, a single-byte encoding loses it, and UTF-8 keeps
    // the one that was there. Line ends stay as they were read.
    const Case cases[] = {
        {"\xD0\x9F\xD1\x80\xD0\xB8\r\n", "windows-1251", "\xCF\xF0\xE8\r\n"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\n", "KOI8-R", "\xF0\xD2\xC9\n"},
        // UTF-16 with a byte order mark, so that its encoding is told again.
        {"<p>\xD0\x96</p>", "UTF-16LE", "\xFF\xFE" + Utf16(u"<p>Ж</p>", true)},
        {"\xEF\xBB\xBFx\xD0\x96", "UTF-16BE", "\xFE\xFF" + Utf16(u"xЖ", false)},
        // No place for the mark in a single-byte encoding.
        {"\xEF\xBB\xBF\xD0\x96", "ISO-8859-5", "\xB6"},
        {"\xFF\xFE" + Utf16(u"Ж", true), "UTF-8", "\xEF\xBB\xBF\xD0\x96"},
    };
    for (const Case& c : cases) {
        WriteAll(dir_ / "page.html", c.read);
        ASSERT_TRUE(window_->openFile(Q(dir_ / "page.html"), false));
        EncodingListAnswer list{c.encoding};
        window_->findChild<QAction*>("actionSaveWithEncoding")->trigger();
        EXPECT_EQ(list.seen(), 1) << c.encoding;
        EXPECT_EQ(ReadAll(dir_ / "page.html"), c.written) << c.encoding;
        EXPECT_EQ(window_->encoding(), QByteArray(c.encoding));
        EXPECT_EQ(ShownEncoding(*window_), QString::fromLatin1(c.encoding));
        EXPECT_FALSE(window_->isWindowModified());
        // Save keeps it, and the file opens in it again.
        ASSERT_TRUE(window_->saveTo(Q(dir_ / "page.html")));
        EXPECT_EQ(ReadAll(dir_ / "page.html"), c.written) << c.encoding;
        // A second window shows that the choice outlives the first. The single-byte results carry
        // neither a mark nor a declaration, so for them only the stored choice can spare the
        // question.
        MainWindow again;
        EncodingListAnswer none{QByteArray()};
        ASSERT_TRUE(again.openFile(Q(dir_ / "page.html"), false));
        EXPECT_EQ(none.seen(), 0) << c.encoding;
        EXPECT_EQ(again.encoding(), QByteArray(c.encoding));
    }
}

TEST_F(EditorTest, ACharacterTheEncodingCannotHoldIsRefusedWithItsLineAndColumn) {
    struct Case {
        const char* encoding;
        const char16_t* text;
        int line, column;
        const char16_t* character;
        const char* described;
    };
    const Case cases[] = {
        {"windows-1251", u"a\nб€c\n  ✓ x", 3, 3, u"✓", "(U+2713)"},
        {"windows-1251", u"€😀✓", 1, 2, u"😀", "(U+1F600)"},
        {"KOI8-R", u"ok\ncafé", 2, 4, u"é", "(U+00E9)"},
        {"ISO-8859-16", u"Școală\n\nЖ", 3, 1, u"Ж", "(U+0416)"},  // glibc's converter
        {"ISO-8859-5", u"\uFEFFЖ", 1, 1, u"\uFEFF", "(U+FEFF)"},
        {"windows-1252", u"zero\u200Bwidth", 1, 5, u"\u200B", "(U+200B)"},
    };
    for (const Case& c : cases) {
        const std::string original = std::string("<meta charset=") + c.encoding + ">\r\nold";
        WriteAll(dir_ / "page.html", original);
        ASSERT_TRUE(window_->openFile(Q(dir_ / "page.html"), false));
        ASSERT_EQ(window_->encoding(), QByteArray(c.encoding));
        // The text is replaced through a cursor because that counts as an edit. Setting it as a
        // whole would leave the document unmodified, and the check after the refused save could
        // not hold.
        QTextCursor all(window_->editor()->document());
        all.select(QTextCursor::Document);
        all.insertText(QStringView(c.text).toString());
        ASSERT_EQ(Text(), QStringView(c.text).toString());
        MessageBoxAnswer answer(QMessageBox::Ok);
        EXPECT_FALSE(window_->saveTo(Q(dir_ / "page.html"))) << c.encoding;
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_TRUE(answer.text().contains(
            QStringLiteral("line %1, column %2").arg(c.line).arg(c.column)))
            << answer.text().toStdString();
        EXPECT_TRUE(answer.text().contains(QString::fromLatin1(c.described))) << answer.text().toStdString();
        EXPECT_EQ(ReadAll(dir_ / "page.html"), original) << c.encoding;
        EXPECT_TRUE(window_->isWindowModified());
        EXPECT_EQ(window_->encoding(), QByteArray(c.encoding));
        // The offending character is left selected, so the user sees it at once. The emoji takes
        // two UTF-16 units, and both have to be in the selection.
        EXPECT_EQ(SelectionText(window_->editor()->textCursor()), QStringView(c.character).toString());
        window_->editor()->document()->setModified(false);
    }
    // Save with Encoding keeps the old one when the new one cannot hold the text.
    WriteAll(dir_ / "page.html", "\xD0\x96");
    ASSERT_TRUE(window_->openFile(Q(dir_ / "page.html"), false));
    MessageBoxAnswer answer(QMessageBox::Ok);
    // The text is checked before anything is written or remembered, so a refusal leaves the old
    // bytes on disk and the old encoding in force.
    EXPECT_FALSE(window_->saveWithEncoding("windows-1252"));
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_EQ(ReadAll(dir_ / "page.html"), "\xD0\x96");
    EXPECT_EQ(window_->encoding(), QByteArray("UTF-8"));
}

TEST_F(EditorTest, PluginResultGoesIntoAFileInAnyEncoding) {
    LoadModules({"recorder.qbx"});
    const QString link = QStringLiteral("<a href=x>old</a>");
    // The result is pure ASCII with references in it, so every encoding used here can hold it.
    // Only the link may change in the file: the Cyrillic around it must come back in its own
    // bytes.
    const QString result = QStringLiteral("<a href=\"&#109;\">&#1053;</a>");
    setenv("QBX_FIXTURE_RESULT", result.toLatin1().constData(), 1);
    struct Case {
        const char* encoding;
        std::string before, after;
    };
    const Case cases[] = {
        {"windows-1251", "<meta charset=windows-1251>\xCD\xE0 <a href=x>old</a> \xEC\xED\xE5\n",
         "<meta charset=windows-1251>\xCD\xE0 <a href=\"&#109;\">&#1053;</a> \xEC\xED\xE5\n"},
        {"KOI8-R", "<meta charset=koi8-r>\xEE\xC1 <a href=x>old</a>",
         "<meta charset=koi8-r>\xEE\xC1 <a href=\"&#109;\">&#1053;</a>"},
        {"UTF-16LE", "\xFF\xFE" + Utf16(u"На <a href=x>old</a>\r\n", true),
         "\xFF\xFE" + Utf16(u"На <a href=\"&#109;\">&#1053;</a>\r\n", true)},
    };
    for (const Case& c : cases) {
        WriteAll(dir_ / "page.html", c.before);
        ASSERT_TRUE(window_->openFile(Q(dir_ / "page.html"), false));
        ASSERT_EQ(window_->encoding(), QByteArray(c.encoding));
        // The place is looked up because the text before the link differs from case to case; in
        // UTF-16 the byte order mark is part of the text and takes one unit.
        const int at = static_cast<int>(Text().indexOf(link));
        ASSERT_GE(at, 0);
        Select(at, at + static_cast<int>(link.size()));
        window_->runPlugin(0);
        ASSERT_TRUE(Text().contains(result)) << Text().toStdString();
        ASSERT_TRUE(window_->saveTo(Q(dir_ / "page.html")));
        EXPECT_EQ(ReadAll(dir_ / "page.html"), c.after) << c.encoding;
    }
}

TEST_F(EditorTest, EveryListedEncodingHoldsCharacterReferences) {
    const QString ascii = QStringLiteral("<a href=\"&#109;&#x61;\">&#1053;</a>\n");
    for (const EncodingChoice& choice : EncodingChoices()) {
        ASSERT_TRUE(CanConvert(choice.name)) << choice.name;
        const std::optional<QByteArray> bytes = EncodeExactly(ascii, choice.name);
        ASSERT_TRUE(bytes.has_value()) << choice.name;
        // In UTF-16 each ASCII character takes two bytes, and in the other listed encodings it is
        // the ASCII byte itself. No byte order mark is expected, so this conversion adds none.
        const bool utf16 = QByteArray(choice.name).startsWith("UTF-16");
        EXPECT_EQ(bytes->toStdString(),
                  utf16 ? Utf16(ascii.toStdU16String(), QByteArray(choice.name) == "UTF-16LE")
                        : ascii.toStdString())
            << choice.name;
        EXPECT_EQ(DecodeExactly(*bytes, choice.name), ascii) << choice.name;
    }
}

}  // namespace

// Several documents, each in a tab of its own.
class TabsTest : public EditorTest {
protected:
    QTabWidget* Tabs() const { return window_->tabs(); }
    QString TabText(int index) const { return Tabs()->tabText(index); }
    Document* At(int index) const { return Document::of(Tabs()->widget(index)); }
    void TearDown() override {
        if (window_) {
            // Every document is cleared before the base class runs, which only takes care of the
            // current one.
            for (Document* document : window_->documents()) document->editor()->document()->setModified(false);
        }
        EditorTest::TearDown();
    }
};

TEST_F(TabsTest, EachFileOpensInATabWithItsOwnEncodingUndoAndMark) {
    WriteAll(dir_ / "a.html", "<meta charset=windows-1251>\xCC\xE8\xF0");
    WriteAll(dir_ / "b.html", "plain \xD0\x96");
    ASSERT_TRUE(window_->openFiles({Q(dir_ / "a.html"), Q(dir_ / "b.html")}));
    // The empty first document gave its tab to a.html.
    ASSERT_EQ(Tabs()->count(), 2);
    // The file opened last is the current one. The title, the encoding label and the Undo action
    // all have to describe this tab until another is chosen.
    EXPECT_EQ(Tabs()->currentIndex(), 1);
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("b.html[*] — Quillbox"));
    EXPECT_EQ(ShownEncoding(*window_), QStringLiteral("UTF-8"));
    EXPECT_EQ(At(0)->encoding(), QByteArray("windows-1251"));

    window_->editor()->insertPlainText(QStringLiteral("typed "));
    EXPECT_TRUE(window_->isWindowModified());
    EXPECT_EQ(TabText(1), QStringLiteral("b.html*"));
    EXPECT_EQ(TabText(0), QStringLiteral("a.html"));

    Tabs()->setCurrentIndex(0);
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("a.html[*] — Quillbox"));
    EXPECT_FALSE(window_->isWindowModified());
    EXPECT_EQ(ShownEncoding(*window_), QStringLiteral("windows-1251"));
    // Undo is off here although the other tab has an edit to take back, so the action has to be
    // refreshed at each change of tab.
    EXPECT_FALSE(window_->findChild<QAction*>("actionUndo")->isEnabled());
    EXPECT_TRUE(Text().endsWith(QStringLiteral("Мир")));
    // Undo in the first tab leaves the second's edit alone.
    window_->findChild<QAction*>("actionUndo")->trigger();
    EXPECT_EQ(DocumentText(*At(1)->editor()->document()), QStringLiteral("typed plain Ж"));

    Tabs()->setCurrentIndex(1);
    EXPECT_TRUE(window_->findChild<QAction*>("actionUndo")->isEnabled());
    window_->findChild<QAction*>("actionUndo")->trigger();
    EXPECT_EQ(Text(), QStringLiteral("plain Ж"));
    EXPECT_FALSE(window_->isWindowModified());
    EXPECT_EQ(TabText(1), QStringLiteral("b.html"));

    // A file open already is shown in its tab, not read again.
    ASSERT_TRUE(window_->openFiles({Q(dir_ / "a.html")}));
    EXPECT_EQ(Tabs()->count(), 2);
    EXPECT_EQ(Tabs()->currentIndex(), 0);
}

TEST_F(TabsTest, AFileThatCannotBeOpenedLeavesNoTab) {
    WriteAll(dir_ / "a.html", "a");
    WriteAll(dir_ / "bad.html", "<meta charset=utf-8>\xCC");
    ASSERT_TRUE(window_->openFiles({Q(dir_ / "a.html")}));
    // The declared UTF-8 ends in a lone lead byte, so the list of encodings appears, and
    // cancelling it must not leave behind an empty tab made for the file.
    EncodingListAnswer cancel{QByteArray()};
    EXPECT_FALSE(window_->openFiles({Q(dir_ / "bad.html")}));
    EXPECT_EQ(cancel.seen(), 1);
    EXPECT_EQ(Tabs()->count(), 1);
    EXPECT_EQ(window_->filePath(), Q(dir_ / "a.html"));
}

TEST_F(TabsTest, EachTabWatchesItsOwnFile) {
    WriteAll(dir_ / "a.html", "a one");
    WriteAll(dir_ / "b.html", "b one");
    ASSERT_TRUE(window_->openFiles({Q(dir_ / "a.html"), Q(dir_ / "b.html")}));
    // The tab of b.html is in front, so the change concerns a background document. Its text is
    // read through its own editor, because Text() shows only the current one.
    WriteAsAnotherProgram(dir_ / "a.html", "a two", Writer::Rename);
    EXPECT_TRUE(WaitUntil([&] { return DocumentText(*At(0)->editor()->document()) == "a two"; }));
    EXPECT_EQ(Text(), QStringLiteral("b one"));
    EXPECT_EQ(Tabs()->currentIndex(), 1);  // nothing to ask: the tab stays in the background

    // With unsaved edits, the tab comes forward for the question.
    At(0)->editor()->insertPlainText(QStringLiteral("mine "));
    MessageBoxAnswer answer(QStringLiteral("Keep Mine"));
    WriteAsAnotherProgram(dir_ / "a.html", "a three", Writer::InPlace);
    ASSERT_TRUE(WaitUntil([&] { return answer.seen() == 1; }));
    EXPECT_TRUE(answer.text().startsWith(QStringLiteral("a.html was changed"))) << answer.text().toStdString();
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    EXPECT_EQ(Text(), QStringLiteral("mine a two"));
    // The bar no longer says the file was reloaded.
    EXPECT_FALSE(window_->statusBar()->currentMessage().startsWith(QStringLiteral("Reloaded")))
        << window_->statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(window_->statusBar()->currentMessage().contains(QStringLiteral("your changes are kept")))
        << window_->statusBar()->currentMessage().toStdString();
}

TEST_F(TabsTest, ClosingTheWindowAsksOnceForAllUnsavedTabs) {
    WriteAll(dir_ / "a.html", "a");
    WriteAll(dir_ / "b.html", "b");
    WriteAll(dir_ / "c.html", "c");
    ASSERT_TRUE(window_->openFiles({Q(dir_ / "a.html"), Q(dir_ / "b.html"), Q(dir_ / "c.html")}));
    At(0)->editor()->insertPlainText(QStringLiteral("1"));
    At(2)->editor()->insertPlainText(QStringLiteral("3"));
    window_->show();
    {
        MessageBoxAnswer answer(QMessageBox::Cancel);
        // A refused close returns false and must not have saved anything yet. The one question
        // names the two changed files and leaves out b.html, which has no edits.
        EXPECT_FALSE(window_->close());
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_TRUE(answer.text().contains(QStringLiteral("a.html"))) << answer.text().toStdString();
        EXPECT_TRUE(answer.text().contains(QStringLiteral("c.html"))) << answer.text().toStdString();
        EXPECT_FALSE(answer.text().contains(QStringLiteral("b.html"))) << answer.text().toStdString();
        EXPECT_EQ(ReadAll(dir_ / "a.html"), "a");
    }
    {
        MessageBoxAnswer answer(QMessageBox::SaveAll);
        EXPECT_TRUE(window_->close());
        EXPECT_EQ(answer.seen(), 1);
    }
    EXPECT_EQ(ReadAll(dir_ / "a.html"), "1a");
    EXPECT_EQ(ReadAll(dir_ / "b.html"), "b");
    EXPECT_EQ(ReadAll(dir_ / "c.html"), "3c");
    // One unsaved tab: the question names it, as with one document.
    window_->show();
    At(1)->editor()->insertPlainText(QStringLiteral("2"));
    MessageBoxAnswer answer(QMessageBox::Discard);
    EXPECT_TRUE(window_->close());
    EXPECT_EQ(answer.text(), QStringLiteral("Save changes to b.html?"));
    EXPECT_EQ(ReadAll(dir_ / "b.html"), "b");
}

TEST_F(TabsTest, KeysGoRoundTheTabsAndCloseThem) {
    WriteAll(dir_ / "a.html", "a");
    WriteAll(dir_ / "b.html", "b");
    WriteAll(dir_ / "c.html", "c");
    ASSERT_TRUE(window_->openFiles({Q(dir_ / "a.html"), Q(dir_ / "b.html"), Q(dir_ / "c.html")}));
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    ASSERT_EQ(QApplication::focusWidget(), window_->editor());
    // The keys go to the widget that has the focus, as a user's would, so shortcuts are tried
    // against what the editor itself does with Ctrl+Tab. The focus is looked up anew for each
    // press, because a closed tab takes its editor with it.
    auto press = [&](const char* keys) {
        const QKeySequence sequence(QString::fromLatin1(keys));
        // Without a window manager nobody gives the window back the keyboard after a question.
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        QWidget* focus = QApplication::focusWidget();
        QTest::keySequence(focus != nullptr ? focus : window_.get(), sequence);
        QApplication::processEvents();
    };
    press("Ctrl+Tab");
    EXPECT_EQ(window_->filePath(), Q(dir_ / "a.html"));  // round from the last
    press("Ctrl+Tab");
    EXPECT_EQ(window_->filePath(), Q(dir_ / "b.html"));
    press("Ctrl+Shift+Tab");
    EXPECT_EQ(window_->filePath(), Q(dir_ / "a.html"));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("a.html[*] — Quillbox"));

    // Ctrl+W asks about unsaved changes; cancelled, the tab stays.
    window_->editor()->insertPlainText(QStringLiteral("x"));
    {
        MessageBoxAnswer answer(QMessageBox::Cancel);
        press("Ctrl+W");
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_EQ(Tabs()->count(), 3);
    }
    {
        MessageBoxAnswer answer(QMessageBox::Discard);
        press("Ctrl+W");
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_EQ(Tabs()->count(), 2);
    }
    EXPECT_EQ(ReadAll(dir_ / "a.html"), "a");
    // Discard left two tabs, and neither has changes. The two presses therefore close them without
    // a question.
    press("Ctrl+W");
    press("Ctrl+W");
    // The last tab gives way to a new document.
    ASSERT_EQ(Tabs()->count(), 1);
    EXPECT_EQ(window_->filePath(), QString());
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Untitled[*] — Quillbox"));
    EXPECT_EQ(QApplication::focusWidget(), window_->editor());
}

TEST_F(TabsTest, ThePluginWorksOnTheCurrentTab) {
    LoadModules({"recorder.qbx"});
    setenv("QBX_FIXTURE_RESULT", "<b>new</b>", 1);
    WriteAll(dir_ / "a.html", "aaa");
    WriteAll(dir_ / "b.html", "bbb");
    ASSERT_TRUE(window_->openFiles({Q(dir_ / "a.html"), Q(dir_ / "b.html")}));
    Tabs()->setCurrentIndex(0);
    window_->editor()->selectAll();
    window_->runPlugin(0);
    EXPECT_EQ(DocumentText(*At(0)->editor()->document()), QStringLiteral("<b>new</b>"));
    EXPECT_EQ(DocumentText(*At(1)->editor()->document()), QStringLiteral("bbb"));
    EXPECT_EQ(TabText(0), QStringLiteral("a.html*"));
    EXPECT_EQ(TabText(1), QStringLiteral("b.html"));
    const std::string calls = ReadAll(dir_ / "calls.log");
    // The log shows what the module was given: the current tab's text is there and the other's is
    // not, so the plug-in cannot see a document the user did not choose.
    EXPECT_NE(calls.find("aaa"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("bbb"), std::string::npos) << calls;
}

// Recovery copies of the window's documents, with short delays.
class RecoveryWindowTest : public TabsTest {
protected:
    void SetUp() override {
        // The first value is the pause after an edit and the second the longest wait while edits
        // go on. They are shared by the whole process and set before the window is made; TearDown
        // puts the longer ones back for other suites.
        RecoveryStore::setDelays(30, 300);
        TabsTest::SetUp();
    }
    void TearDown() override {
        // The window goes first, so that its documents hand in their last work to the store. The
        // flush then finishes it while the test's folder still exists.
        TabsTest::TearDown();
        RecoveryStore::instance().flush();
        RecoveryStore::setDelays(2000, 30000);
    }
    fs::path Folder() const { return dir_ / "state" / "quillbox" / "recovery"; }
    // The text of the current document's recovery copy once one is written; empty if none came.
    std::optional<RecoveryCopy> AwaitCopy(const QString& holding) {
        std::optional<RecoveryCopy> copy;
        // The copy is written some time after the edit and may first hold an older text, so the
        // wait goes on until the text is the one asked for. The flush before each reading keeps
        // the test from reading a file that is still to be written.
        WaitUntil([&] {
            const QString file = window_->current()->recoveryFile();
            if (file.isEmpty()) return false;
            RecoveryStore::instance().flush();
            QFile read(file);
            if (!read.open(QIODevice::ReadOnly)) return false;
            copy = DecodeRecoveryCopy(read.readAll());
            return copy && copy->text == holding;
        });
        return copy && copy->text == holding ? copy : std::nullopt;
    }
    std::size_t CopiesLeft() const {
        // Removals go through the store too, so without the flush a copy about to be deleted would
        // still be counted. A missing folder counts as no copies.
        RecoveryStore::instance().flush();
        if (!fs::exists(Folder())) return 0;
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(Folder())) n += entry.path().extension() == ".qbxr";
        return n;
    }
    // A copy of `path` left by a session that ended.
    fs::path LeaveCopy(const QString& path, const QString& text, const QByteArray& encoding,
                       const std::string& fileAsRead) {
        RecoveryCopy copy;
        copy.path = path;
        copy.text = text;
        copy.encoding = encoding;
        copy.fileExisted = !path.isEmpty();
        // The digest is taken from the bytes the file had when the copy was made. Compared with
        // the file on disk it tells whether another program has saved since, so a test passes
        // other bytes here to make the file look changed.
        copy.fileDigest = QCryptographicHash::hash(QByteArray::fromStdString(fileAsRead),
                                                   QCryptographicHash::Sha1);
        copy.written = QDateTime::currentDateTimeUtc();
        fs::create_directories(Folder());
        // The name is always the same, so a second call replaces the copy left by the first.
        const fs::path file = Folder() / "0a0b0c0d-1111-2222-3333-444455556666-1.qbxr";
        WriteAll(file, EncodeRecoveryCopy(copy).toStdString());
        return file;
    }
};

TEST_F(RecoveryWindowTest, AModifiedDocumentKeepsACopyUntilSavedOrGivenUp) {
    WriteAll(dir_ / "page.html", "<meta charset=windows-1251>\xCC\xE8\xF0");
    ASSERT_TRUE(window_->openFiles({Q(dir_ / "page.html")}));
    EXPECT_EQ(window_->current()->recoveryFile(), QString());  // nothing unsaved, no copy
    window_->editor()->moveCursor(QTextCursor::End);
    window_->editor()->insertPlainText(QStringLiteral("\nновое"));
    const std::optional<RecoveryCopy> copy = AwaitCopy(QStringLiteral("<meta charset=windows-1251>Мир\nновое"));
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->path, Q(dir_ / "page.html"));
    EXPECT_EQ(copy->encoding, QByteArray("windows-1251"));
    EXPECT_EQ(ReadAll(dir_ / "page.html"), "<meta charset=windows-1251>\xCC\xE8\xF0");  // the file as it was
    ASSERT_TRUE(window_->saveTo(Q(dir_ / "page.html")));
    EXPECT_EQ(CopiesLeft(), 0u);

    // Undone back to the file's text, and closed with Discard: the copy goes each time.
    struct Case {
        const char* what;
        std::function<void()> giveUp;
    };
    const Case cases[] = {
        {"undone", [&] { window_->editor()->undo(); }},
        {"closed, discarded", [&] {
             MessageBoxAnswer answer(QMessageBox::Discard);
             window_->findChild<QAction*>("actionClose")->trigger();
             EXPECT_EQ(answer.seen(), 1);
         }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(window_->openFiles({Q(dir_ / "page.html")}));
        window_->editor()->insertPlainText(QStringLiteral("x"));
        // The copy has to exist before it is given up; otherwise finding none afterwards would
        // prove nothing.
        ASSERT_TRUE(AwaitCopy(DocumentText(*window_->editor()->document())).has_value()) << c.what;
        EXPECT_EQ(CopiesLeft(), 1u) << c.what;
        c.giveUp();
        EXPECT_EQ(CopiesLeft(), 0u) << c.what;
    }
}

TEST_F(RecoveryWindowTest, EachCopySaysItsTabsPlaceAlsoAfterTheTabsMove) {
    WriteAll(dir_ / "a.html", "a");
    WriteAll(dir_ / "b.html", "b");
    ASSERT_TRUE(window_->openFiles({Q(dir_ / "a.html"), Q(dir_ / "b.html")}));
    Document* a = window_->documents().at(0);
    Document* b = window_->documents().at(1);
    // The second tab is edited first, so a place taken from the order of the edits would come out
    // the wrong way round.
    for (Document* document : {b, a}) document->editor()->insertPlainText(QStringLiteral("typed "));
    // The place each document's copy gives, once it is written.
    auto placeInCopy = [](Document* document) {
        RecoveryStore::instance().flush();
        QFile read(document->recoveryFile());
        // -2 stands for a copy that does not exist or cannot be read. It matches no place in the
        // tabs, so the wait simply goes on.
        if (document->recoveryFile().isEmpty() || !read.open(QIODevice::ReadOnly)) return -2;
        const std::optional<RecoveryCopy> copy = DecodeRecoveryCopy(read.readAll());
        return copy ? copy->tab : -2;
    };
    EXPECT_TRUE(WaitUntil([&] { return placeInCopy(a) == 0 && placeInCopy(b) == 1; }))
        << placeInCopy(a) << " " << placeInCopy(b);
    // Moving a tab changes no text, yet both copies have to be written again, or the documents
    // would later come back in their old order.
    Tabs()->tabBar()->moveTab(0, 1);
    EXPECT_TRUE(WaitUntil([&] { return placeInCopy(a) == 1 && placeInCopy(b) == 0; }))
        << placeInCopy(a) << " " << placeInCopy(b);
}

TEST_F(RecoveryWindowTest, EditsThatGoOnAreCopiedAtTheLongestDelay) {
    RecoveryStore::setDelays(60000, 300);  // no pause long enough in this test
    QElapsedTimer clock;
    clock.start();
    std::optional<RecoveryCopy> seen;
    // An edit comes about every 20 to 40 milliseconds, so the pause of 60000 never runs out and
    // only the longest delay of 300 can bring a copy. The loop gives up after 4 seconds.
    while (clock.elapsed() < 4000 && !seen) {
        window_->editor()->insertPlainText(QStringLiteral("k"));
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
        const QString file = window_->current()->recoveryFile();
        if (!file.isEmpty()) {
            RecoveryStore::instance().flush();
            QFile read(file);
            if (read.open(QIODevice::ReadOnly)) seen = DecodeRecoveryCopy(read.readAll());
        }
    }
    ASSERT_TRUE(seen.has_value()) << "no copy while the edits went on";
    EXPECT_TRUE(seen->text.startsWith(QStringLiteral("k"))) << seen->text.toStdString();
    EXPECT_EQ(seen->path, QString());  // an untitled document
}

TEST_F(RecoveryWindowTest, RecoverShowsTheCopyAsUnsavedChangesOverTheFile) {
    const std::string bytes = "<meta charset=windows-1251>\xCC\xE8\xF0";
    WriteAll(dir_ / "page.html", bytes);
    // The copy is made with the same bytes that are on disk, so the question must not say that the
    // file was changed.
    const fs::path left = LeaveCopy(Q(dir_ / "page.html"),
                                    QStringLiteral("<meta charset=windows-1251>Мир\nпотерянное"),
                                    "windows-1251", bytes);
    {
        MessageBoxAnswer answer(QStringLiteral("Recover"));
        window_->offerRecovery();
        EXPECT_EQ(answer.seen(), 1);
        EXPECT_TRUE(answer.text().contains(Q(dir_ / "page.html"))) << answer.text().toStdString();
        EXPECT_FALSE(answer.text().contains(QStringLiteral("changed"))) << answer.text().toStdString();
        QStringList buttons = answer.buttons();  // in the order of the platform's layout
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"&Discard", "&Later", "&Recover"}));
    }
    EXPECT_EQ(Tabs()->count(), 1);  // the empty document gave its tab
    EXPECT_EQ(window_->filePath(), Q(dir_ / "page.html"));
    EXPECT_EQ(window_->encoding(), QByteArray("windows-1251"));
    EXPECT_EQ(Text(), QStringLiteral("<meta charset=windows-1251>Мир\nпотерянное"));
    EXPECT_TRUE(window_->isWindowModified());
    EXPECT_EQ(ReadAll(dir_ / "page.html"), bytes);  // never written by itself
    // The left copy went once the document's own was written.
    RecoveryStore::instance().flush();
    // The old copy may be deleted only once the document's new one is on disk; at no moment is the
    // recovered text without a file. The flush waits until both have happened.
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(CopiesLeft(), 1u);
    // One undo gives back the file's own text; saving the recovered text writes it.
    window_->editor()->undo();
    EXPECT_EQ(Text(), QStringLiteral("<meta charset=windows-1251>Мир"));
    window_->editor()->redo();
    ASSERT_TRUE(window_->saveTo(Q(dir_ / "page.html")));
    EXPECT_EQ(ReadAll(dir_ / "page.html"), bytes + "\n\xEF\xEE\xF2\xE5\xF0\xFF\xED\xED\xEE\xE5");
    EXPECT_EQ(CopiesLeft(), 0u);
}

TEST_F(RecoveryWindowTest, DiscardLaterAndAFileChangedSince) {
    WriteAll(dir_ / "page.html", "now on disk");
    struct Case {
        const char* answer;
        std::string fileAsRead;  // the file when the copy was made
        const char* told;        // in the question; nullptr: nothing about the file
        bool kept;
    };
    // Only Later keeps the copy. The third case was made from other bytes than those on disk, so
    // its question has to warn; in the others the word "changed" must not appear.
    const Case cases[] = {
        {"Later", "now on disk", nullptr, true},
        {"Discard", "now on disk", nullptr, false},
        {"Discard", "before another program saved", "was changed on disk since", false},
    };
    for (const Case& c : cases) {
        const fs::path left = LeaveCopy(Q(dir_ / "page.html"), QStringLiteral("lost"), "UTF-8", c.fileAsRead);
        MessageBoxAnswer answer{QString::fromLatin1(c.answer)};
        window_->offerRecovery();
        EXPECT_EQ(answer.seen(), 1) << c.answer;
        if (c.told != nullptr) {
            EXPECT_TRUE(answer.text().contains(QString::fromLatin1(c.told))) << answer.text().toStdString();
        } else {
            EXPECT_FALSE(answer.text().contains(QStringLiteral("changed"))) << answer.text().toStdString();
        }
        RecoveryStore::instance().flush();
        EXPECT_EQ(fs::exists(left), c.kept) << c.answer;
        EXPECT_TRUE(window_->current()->isPristine()) << "opened something for " << c.answer;
        // Later leaves its copy behind, and it has to go before the next round. Where Discard has
        // already deleted it, removing it again does nothing.
        fs::remove(left);
    }
    EXPECT_EQ(ReadAll(dir_ / "page.html"), "now on disk");
}

// The editing habits, driven by keys.
class HabitsTest : public TabsTest {
protected:
    void SetUp() override {
        // The base class makes the window first. It is then shown and activated, because key
        // events go to the widget with the focus and a hidden window has none.
        TabsTest::SetUp();
        window_->show();
        Activate();
    }
    void Activate() {
        // Without a window manager nobody gives the window back the keyboard after a dialog.
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        // The focus is set only when nobody has it, so a call made while the find bar is in use
        // does not take the keyboard away from it.
        if (QApplication::focusWidget() == nullptr) window_->editor()->setFocus();
    }
    void Press(const char* keys) {
        QTest::keySequence(QApplication::focusWidget(), QKeySequence(QString::fromLatin1(keys)));
        QApplication::processEvents();
    }
    void Type(const char* text) {
        QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text));
        QApplication::processEvents();
    }
    QString Count() const { return window_->findChild<QLabel*>("findCount")->text(); }
    // Waits for the count in the find bar to read `text`.
    bool CountReads(const QString& text) const { return WaitUntil([&] { return Count() == text; }); }
    // The marks are the editor's extra selections, all of them. Anything else drawn that way, such
    // as a highlighted current line, would be counted too.
    int Marks() const { return static_cast<int>(window_->editor()->extraSelections().size()); }
};

// Types `keys` (then Return, or Escape when `cancel`) into the dialog named `name` once it is
// shown.
class DialogKeys {
public:
    DialogKeys(const char* name, QString keys, bool cancel = false) {
        timer_.setInterval(10);
        // The key that opens the dialog returns only after the dialog has closed, so the typing
        // has to come from a timer that runs in the dialog's own event loop. The object must
        // therefore be made before that key is pressed.
        QObject::connect(&timer_, &QTimer::timeout, [this, name, keys, cancel] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() != QLatin1String(name) || !widget->isVisible()) continue;
                // The timer is stopped before the wait below, because waiting runs the event loop
                // and the next tick would start typing a second time.
                timer_.stop();
                widget->activateWindow();
                if (!QTest::qWaitForWindowActive(widget)) ADD_FAILURE() << name << " never active";
                QWidget* focus = QApplication::focusWidget();
                // Everything in the field is selected first, so the keys replace whatever number
                // the dialog proposes.
                QTest::keySequence(focus, QKeySequence(QStringLiteral("Ctrl+A")));
                QTest::keyClicks(focus, keys);
                QTest::keyClick(focus, cancel ? Qt::Key_Escape : Qt::Key_Return);
                seen_ = true;
                return;
            }
        });
        timer_.start();
    }
    bool seen() const { return seen_; }

private:
    QTimer timer_;
    bool seen_ = false;
};

TEST_F(HabitsTest, CtrlGGoesToTheLineAskedFor) {
    QStringList lines;
    for (int i = 1; i <= 500; ++i) lines << QStringLiteral("line %1").arg(i);
    window_->editor()->setPlainText(lines.join(u'\n'));
    struct Case {
        const char* typed;
        bool cancel;
        int line;  // where the cursor is after, 1-based
    };
    // The second case is cancelled and so expects the line that the first one reached. The order
    // of the cases matters.
    for (const Case c : {Case{"420", false, 420}, Case{"7", true, 420}, Case{"3", false, 3},
                         Case{"500", false, 500}}) {
        DialogKeys keys("goToLineDialog", QString::fromLatin1(c.typed), c.cancel);
        Press("Ctrl+G");
        EXPECT_TRUE(keys.seen()) << c.typed;
        Activate();
        const QTextCursor cursor = window_->editor()->textCursor();
        EXPECT_EQ(cursor.blockNumber() + 1, c.line) << c.typed;
        EXPECT_EQ(cursor.positionInBlock(), 0) << c.typed;
        EXPECT_TRUE(window_->editor()->viewport()->rect().contains(window_->editor()->cursorRect()))
            << c.typed << ": the line is not in view";
        EXPECT_EQ(QApplication::focusWidget(), window_->editor());
    }
}

TEST_F(HabitsTest, FindSwitchesChangeWhatMatchesAndTheCount) {
    window_->editor()->setPlainText(QStringLiteral("cat concat Cat cat_x cats\ncat2 (cat) кат cat"));
    struct Case {
        const char* pattern;
        bool matchCase, wholeWords, regex;
        QList<int> starts;  // where Next goes, in order
    };
    // In the text "concat" has its match at 7, "cats" at 21 and "cat2" at 26, and the second line
    // starts at 26. ^ therefore matches at 0 and 26, at the start of each line. Matching case
    // leaves out the "Cat" at 11.
    const Case cases[] = {
        {"cat", false, false, false, {0, 7, 11, 15, 21, 26, 32, 41}},
        {"cat", true, false, false, {0, 7, 15, 21, 26, 32, 41}},
        {"cat", false, true, false, {0, 11, 15, 32, 41}},  // "_" is no letter; "2" is a digit
        {"c[a-z]t", true, false, true, {0, 7, 15, 21, 26, 32, 41}},
        {"\\bcat\\b", false, false, true, {0, 11, 32, 41}},  // "_" is a word's in \b
        {"^cat", false, false, true, {0, 26}},
        {"кат", false, true, false, {37}},
    };
    Press("Ctrl+F");
    for (const Case& c : cases) {
        window_->findChild<QCheckBox*>("findMatchCase")->setChecked(c.matchCase);
        window_->findChild<QCheckBox*>("findWholeWords")->setChecked(c.wholeWords);
        window_->findChild<QCheckBox*>("findRegex")->setChecked(c.regex);
        auto* field = window_->findChild<QLineEdit*>("findText");
        field->setFocus();
        field->selectAll();
        const QString pattern = QString::fromUtf8(c.pattern);
        // Converting to Latin-1 turns Cyrillic letters into question marks, so the comparison
        // fails for just those patterns that cannot be typed as keys.
        if (pattern.toLatin1() != c.pattern) {
            field->setText(pattern);  // QTest types ASCII only
        } else {
            Type(c.pattern);
        }
        const QString total = c.starts.size() == 1 ? QStringLiteral("1 match")
                                                   : QStringLiteral("%1 matches").arg(c.starts.size());
        // The cursor goes back to the start of the text, so the first Return finds the first match
        // in the list.
        window_->editor()->setTextCursor(QTextCursor(window_->editor()->document()));
        EXPECT_TRUE(CountReads(total)) << c.pattern << ": " << Count().toStdString();
        QList<int> seen;
        // One step more than there are matches, so the last one has to come round to the first.
        // From there Shift+Return must go round the other way, to the last match.
        for (qsizetype i = 0; i <= c.starts.size(); ++i) {  // once round and back to the first
            Press("Return");
            seen << window_->editor()->textCursor().selectionStart();
        }
        EXPECT_EQ(seen, c.starts + QList<int>{c.starts.front()}) << c.pattern;
        EXPECT_EQ(Count(), QStringLiteral("1 of %1").arg(c.starts.size())) << c.pattern;
        Press("Shift+Return");
        EXPECT_EQ(window_->editor()->textCursor().selectionStart(), c.starts.back()) << c.pattern;
        EXPECT_EQ(Marks(), c.starts.size()) << c.pattern;  // everything is in view
    }
}

TEST_F(HabitsTest, TheSwitchesAnswerToTheirKeysAndABadExpressionIsSaid) {
    window_->editor()->setPlainText(QStringLiteral("cat concat cats"));
    Press("Ctrl+F");
    Type("cat");
    EXPECT_TRUE(CountReads(QStringLiteral("3 matches"))) << Count().toStdString();
    // A switch's key clicks it as a mouse would, pressed for a moment.
    auto checked = [this](const char* name) {
        return WaitUntil([&] { return window_->findChild<QCheckBox*>(name)->isChecked(); });
    };
    Press("Alt+W");
    EXPECT_TRUE(checked("findWholeWords"));
    EXPECT_TRUE(CountReads(QStringLiteral("1 match"))) << Count().toStdString();
    Press("Alt+H");  // highlight all off
    EXPECT_TRUE(WaitUntil([&] { return Marks() == 0; }));
    Press("Alt+H");
    EXPECT_TRUE(WaitUntil([&] { return Marks() == 1; }));
    Press("Alt+W");
    EXPECT_TRUE(WaitUntil([&] { return !window_->findChild<QCheckBox*>("findWholeWords")->isChecked(); }));
    Press("Alt+X");
    EXPECT_TRUE(checked("findRegex"));
    window_->findChild<QLineEdit*>("findText")->setFocus();
    // The field still holds "cat", so the pattern is now "cat(" with a group left open. Backspace
    // below brings back a valid pattern and with it the three marks.
    Type("(");
    EXPECT_TRUE(WaitUntil([&] { return Count().startsWith(QStringLiteral("Invalid regular expression")); }))
        << Count().toStdString();
    EXPECT_EQ(Marks(), 0);
    const int before = window_->editor()->textCursor().position();
    // With an invalid pattern Return must not move the cursor; it only repeats the complaint in
    // the status bar.
    Press("Return");
    EXPECT_EQ(window_->editor()->textCursor().position(), before);
    EXPECT_TRUE(window_->statusBar()->currentMessage().startsWith(QStringLiteral("Invalid regular expression")));
    // Escape closes the bar and takes the marks away.
    Press("Backspace");
    EXPECT_TRUE(WaitUntil([&] { return Marks() == 3; }));
    Press("Escape");
    EXPECT_EQ(Marks(), 0);
    EXPECT_EQ(QApplication::focusWidget(), window_->editor());
}

TEST_F(HabitsTest, OnALongPageOnlyTheShownMatchesAreMarkedButAllAreCounted) {
    QStringList lines;
    for (int i = 0; i < 20000; ++i) lines << QStringLiteral("<a href=\"mailto:x%1@example.ru\">x</a>").arg(i);
    window_->editor()->setPlainText(lines.join(u'\n'));
    Press("Ctrl+F");
    Type("mailto");
    EXPECT_TRUE(CountReads(QStringLiteral("20000 matches"))) << Count().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Marks() > 0; }));
    const int shown = Marks();
    // Each line holds one match, so the number of marks is about the number of lines in view.
    // Marking all 20000 would show up here as a number far above 200.
    EXPECT_LT(shown, 200);
    // Scrolled to the end: the marks follow.
    window_->editor()->verticalScrollBar()->setValue(window_->editor()->verticalScrollBar()->maximum());
    EXPECT_TRUE(WaitUntil([&] {
        const auto marks = window_->editor()->extraSelections();
        // The marks come in the order of the text, so the last one belongs to the lowest line in
        // view, and that has to be the last line of the page.
        return !marks.isEmpty() && marks.back().cursor.blockNumber() == 19999;
    }));
}

TEST_F(HabitsTest, RegularExpressionReplaceUsesTheGroups) {
    window_->editor()->setPlainText(QStringLiteral("ivan@example.ru, olga@example.org\\"));
    Press("Ctrl+H");
    window_->findChild<QCheckBox*>("findRegex")->setChecked(true);
    window_->findChild<QLineEdit*>("findText")->setText(QStringLiteral("(\\w+)@(\\w+)"));
    // \2 and \1 put the two groups in reverse order, and the doubled backslash stands for one. \w
    // stops at the dot, so "ivan@example" becomes "example at ivan\" and ".ru" stays behind it.
    window_->findChild<QLineEdit*>("replaceText")->setText(QStringLiteral("\\2 at \\1\\\\"));
    BarAction(*window_, "actionReplaceAll")->trigger();
    EXPECT_EQ(Text(), QStringLiteral("example at ivan\\.ru, example at olga\\.org\\"));
    window_->editor()->undo();
    EXPECT_EQ(Text(), QStringLiteral("ivan@example.ru, olga@example.org\\"));
    // One at a time: the match found, then replaced.
    window_->editor()->setTextCursor(QTextCursor(window_->editor()->document()));
    BarAction(*window_, "actionReplaceOne")->trigger();  // finds the first
    BarAction(*window_, "actionReplaceOne")->trigger();  // replaces it, finds the next
    EXPECT_EQ(Text(), QStringLiteral("example at ivan\\.ru, olga@example.org\\"));
    EXPECT_EQ(SelectionText(window_->editor()->textCursor()), QStringLiteral("olga@example"));
}

TEST_F(HabitsTest, AViewMadeTallerMarksTheLinesItNowShows) {
    QStringList lines;
    for (int i = 0; i < 400; ++i) lines << QStringLiteral("match %1").arg(i);
    window_->editor()->setPlainText(lines.join(u'\n'));
    window_->resize(window_->width(), 300);
    Press("Ctrl+F");
    Type("match");
    ASSERT_TRUE(WaitUntil([&] { return Marks() > 0; }));
    const int before = Marks();
    window_->resize(window_->width(), 600);
    EXPECT_TRUE(WaitUntil([&] { return Marks() > before; })) << before << " marks before, " << Marks() << " after";
    EXPECT_EQ(Marks(), window_->editor()->lastShownLine().blockNumber() + 1);
}
