// quillbox's window in the language of the locale the test runs under: ctest runs this program
// under LANG=ru_RU.UTF-8 (QBX_EXPECTED_LANGUAGE=ru), C and en_US.UTF-8 (en), and it loads the
// translations as the program does, from the build tree's share/quillbox/translations.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QLineEdit>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/code_editor.h"
#include "host/main_window.h"
#include "host/module_calls.h"
#include "host/problem_text.h"
#include "host/translations.h"
#include "tests/support/qt/dialog_answers.h"
#include "tests/support/qt/quillbox_window.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace qbx::host;
using qbx::testing::EncodingListAnswer;
using qbx::testing::MessageBoxAnswer;
using qbx::testing::Q;

// What the window says, in English and in Russian.
struct Texts {
    const char* fileMenu;
    const char* editMenu;
    const char* pluginsMenu;
    const char* saveAction;
    const char* noPlugins;
    const char* untitledTitle;
    const char* position;        // the status bar at the start of a document
    const char* newFile;         // the status bar after opening a path that does not exist
    const char* saveQuestion;    // asked before unsaved changes would be lost
    const char* cancelButton;    // Qt's own button
    const char* saveButtons;     // the save question's, with their access keys
    const char* notUtf8Question; // the encoding list's question, after the path
    const char* cyrillicItem;    // the encoding list's entry for windows-1251
    const char* closeAll;        // how the one question for all unsaved tabs starts
    const char* closeAllButtons;
    const char* questionCancel;  // Cancel in every question of the editor, with its access key
    const char* inputButtons;    // OK and Cancel of a dialog that asks for a value
    // The skipped modules of kSkippedLines: the status bar names the files, its tooltip says
    // each line whole; for one module, the status bar says why too.
    const char* skippedStatus;
    const char* skippedOne;
    const char* skippedTip;
    // The question about a module that took the last start down: with its menu entry, and
    // before it gave one.
    const char* loadAgain;
    const char* loadAgainByFile;
};

#define QBX_PLUGINS "/home/olga/.local/share/quillbox/plugins/"
const std::vector<std::string> kSkippedLines = {
    QBX_PLUGINS "hanginit.qbx: did not answer in 5 s (in InitPlugin)",
    QBX_PLUGINS "crashlate.qbx: stopped Quillbox during Plugin at an earlier start (Crashes late); left out",
    "not a module: " QBX_PLUGINS "notes.qbx (no ELF header)",
    "a line of no known form",
};

constexpr Texts kEnglish = {
    "&File",
    "&Edit",
    "&Plugins",
    "&Save",
    "No plug-ins found",
    "Untitled[*] — Quillbox",
    "Ln 1, Col 1",
    "New file: ",
    "Save changes to Untitled?",
    "Cancel",
    "&Save|&Cancel|&Discard",
    " is not valid UTF-8.\nOpen it in:",
    "windows-1251 — Cyrillic",
    "2 documents have unsaved changes:\n",
    "Save &All|&Cancel|&Discard",
    "&Cancel",
    "&OK|&Cancel",
    "Skipped plug-in modules: hanginit.qbx, crashlate.qbx, notes.qbx, a line of no known form",
    "Skipped plug-in modules: hanginit.qbx: did not answer in 5 s (in InitPlugin)",
    "Skipped plug-in modules:\n"
    QBX_PLUGINS "hanginit.qbx: did not answer in 5 s (in InitPlugin)\n"
    QBX_PLUGINS "crashlate.qbx: stopped Quillbox during Plugin at an earlier start (Crashes late); left out\n"
    "not a module: " QBX_PLUGINS "notes.qbx (no ELF header)\n"
    "a line of no known form",
    "Crashes late (crashlate.qbx) stopped Quillbox during Plugin; it was not loaded. Load it again?",
    "initcrash.qbx stopped Quillbox during InitPlugin; it was not loaded. Load it again?",
};

constexpr Texts kRussian = {
    "&Файл",
    "&Правка",
    "П&лагины",
    "Со&хранить",
    "Плагины не найдены",
    "Без имени[*] — Quillbox",
    "Стр. 1, стлб. 1",
    "Новый файл: ",
    "Сохранить изменения в «Без имени»?",
    "Отмена",
    "&Сохранить|&Отмена|&Не сохранять",
    " не соответствует кодировке UTF-8.\nОткрыть в кодировке:",
    "windows-1251 — Кириллица",
    "Несохранённые изменения в документах (2):\n",
    "Сохранить &все|&Отмена|&Не сохранять",
    "&Отмена",
    "&ОК|&Отмена",
    "Пропущены модули плагинов: hanginit.qbx, crashlate.qbx, notes.qbx, a line of no known form",
    "Пропущены модули плагинов: hanginit.qbx: не ответил за 5 с (в InitPlugin)",
    "Пропущены модули плагинов:\n"
    QBX_PLUGINS "hanginit.qbx: не ответил за 5 с (в InitPlugin)\n"
    QBX_PLUGINS "crashlate.qbx: остановил Quillbox во время Plugin при прошлом запуске (Crashes late); не загружен\n"
    "не модуль: " QBX_PLUGINS "notes.qbx (no ELF header)\n"
    "a line of no known form",
    "Crashes late (crashlate.qbx) остановил Quillbox во время вызова Plugin; модуль не загружен. "
    "Загрузить его снова?",
    "initcrash.qbx остановил Quillbox во время вызова InitPlugin; модуль не загружен. Загрузить его "
    "снова?",
};

QString U(const char* text) { return QString::fromUtf8(text); }

class LanguageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qbx::testing::StartQuillboxApplication();
        InstallUserTranslations();
    }

    void SetUp() override {
        const char* expected = std::getenv("QBX_EXPECTED_LANGUAGE");
        ASSERT_NE(expected, nullptr) << "QBX_EXPECTED_LANGUAGE (ru or en) is not set; ctest sets it";
        const std::string language = expected;
        ASSERT_TRUE(language == "ru" || language == "en") << language;
        texts_ = language == "ru" ? &kRussian : &kEnglish;
        setenv("QBX_REGISTRY", (dir_ / "registry.sqlite").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        QSettings().clear();
        window_ = std::make_unique<MainWindow>();
        window_->setPlugins(PluginSet{});
    }
    void TearDown() override {
        if (!window_) return;
        for (Document* document : window_->documents()) document->editor()->document()->setModified(false);
    }

    const qbx::testing::TempDir dir_{"quillbox_language"};
    const Texts* texts_ = nullptr;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(LanguageTest, MenusAreInTheUsersLanguage) {
    QStringList titles;
    for (QAction* action : window_->menuBar()->actions()) titles << action->text();
    EXPECT_EQ(titles, QStringList({U(texts_->fileMenu), U(texts_->editMenu), U(texts_->pluginsMenu)}));

    QMenu* file = window_->menuBar()->actions().value(0)->menu();
    ASSERT_NE(file, nullptr);
    QStringList fileItems;
    for (QAction* action : file->actions()) fileItems << action->text();
    EXPECT_TRUE(fileItems.contains(U(texts_->saveAction))) << fileItems.join(u'|').toStdString();

    auto* plugins = window_->findChild<QMenu*>("menuPlugins");
    ASSERT_NE(plugins, nullptr);
    ASSERT_FALSE(plugins->actions().isEmpty());
    EXPECT_EQ(plugins->actions().front()->text(), U(texts_->noPlugins));
}

// The letters after "&" in `texts` that more than one of them has (Alt and the letter would
// reach only one of them).
QStringList SharedAccessKeys(const QStringList& texts) {
    QStringList seen, shared;
    for (const QString& text : texts) {
        const QString key = QKeySequence::mnemonic(text).toString();
        if (key.isEmpty()) continue;
        if (seen.contains(key) && !shared.contains(key)) shared << text;
        seen << key;
    }
    return shared;
}

QStringList ActionTexts(const QList<QAction*>& actions) {
    QStringList texts;
    for (QAction* action : actions) {
        if (!action->isSeparator()) texts << action->text();
    }
    return texts;
}

TEST_F(LanguageTest, AccessKeysAreUniqueInEachMenuAndBar) {
    EXPECT_EQ(SharedAccessKeys(ActionTexts(window_->menuBar()->actions())), QStringList());
    for (QAction* title : window_->menuBar()->actions()) {
        ASSERT_NE(title->menu(), nullptr);
        EXPECT_EQ(SharedAccessKeys(ActionTexts(title->menu()->actions())), QStringList())
            << title->text().toStdString();
    }
    auto* bar = window_->findChild<QToolBar*>("findBar");
    ASSERT_NE(bar, nullptr);
    QStringList barTexts = ActionTexts(bar->actions());
    for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) barTexts << button->text();
    EXPECT_EQ(SharedAccessKeys(barTexts), QStringList()) << barTexts.join(u'|').toStdString();
}

TEST_F(LanguageTest, PromptsAreInTheUsersLanguage) {
    window_->editor()->setPlainText(QStringLiteral("unsaved"));
    window_->editor()->document()->setModified(true);
    {
        MessageBoxAnswer answer(QMessageBox::Cancel);
        EXPECT_FALSE(window_->openFile(Q(dir_ / "other.html")));
        ASSERT_EQ(answer.seen(), 1);
        EXPECT_EQ(answer.text(), U(texts_->saveQuestion));
        EXPECT_EQ(answer.buttons().join(u'|'), U(texts_->saveButtons));
    }
    {
        // Qt's own buttons come from Qt's translations (qt6-translations-l10n).
        QMessageBox box;
        EXPECT_EQ(box.addButton(QMessageBox::Cancel)->text(), U(texts_->cancelButton));
    }
    window_->editor()->document()->setModified(false);
    // Neither UTF-8 nor declared: the encoding list asks.
    const fs::path page = dir_ / "cp1251.html";
    qbx::testing::WriteAll(page, "<p>\xCD\xE0\xEF\xE8\xF8\xE8\xF2\xE5</p>");
    EncodingListAnswer list{QByteArray()};
    EXPECT_FALSE(window_->openFile(Q(page), false));
    ASSERT_EQ(list.seen(), 1);
    EXPECT_EQ(list.text(), Q(page) + U(texts_->notUtf8Question));
    EXPECT_TRUE(list.items().contains(U(texts_->cyrillicItem))) << list.items().join(u'|').toStdString();
    // A reader names the list by the question, not by the entry it shows.
    EXPECT_EQ(list.readerName(), list.text());
    EXPECT_EQ(list.buttons().join(u'|'), U(texts_->inputButtons));

    // Two tabs with unsaved changes: one question for both when the window closes.
    ASSERT_TRUE(window_->openFiles({Q(dir_ / "a.html"), Q(dir_ / "b.html")}));
    for (Document* document : window_->documents()) {
        if (!document->path().endsWith(QStringLiteral("a.html")) &&
            !document->path().endsWith(QStringLiteral("b.html"))) {
            continue;
        }
        document->editor()->setPlainText(QStringLiteral("typed"));
        document->editor()->document()->setModified(true);
    }
    MessageBoxAnswer closing(QMessageBox::Cancel);
    EXPECT_FALSE(window_->close());
    ASSERT_EQ(closing.seen(), 1);
    EXPECT_TRUE(closing.text().startsWith(U(texts_->closeAll))) << closing.text().toStdString();
    EXPECT_EQ(closing.buttons().join(u'|'), U(texts_->closeAllButtons));
}

// Save asks before it writes over a file another program deleted, changed, replaced or made a
// link: every button of each question is reached with Alt and a letter of its own.
TEST_F(LanguageTest, EveryButtonOfTheSaveQuestionsHasAnAccessKeyOfItsOwn) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        int buttons;
    };
    const Case cases[] = {
        {"deleted", [](const fs::path& page) { fs::remove(page); }, 2},
        {"changed", [](const fs::path& page) { qbx::testing::WriteAll(page, "their longer text"); }, 2},
        {"replaced",
         [](const fs::path& page) {
             qbx::testing::WriteAll(page.string() + ".new", "theirs");
             fs::rename(page.string() + ".new", page);
         },
         3},
        {"made a link",
         [](const fs::path& page) {
             qbx::testing::WriteAll(page.string() + ".other", "theirs");
             fs::remove(page);
             fs::create_symlink(page.filename().string() + ".other", page);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path page = dir_ / (std::string("asked-") + c.name + ".html");
        qbx::testing::WriteAll(page, "old");
        ASSERT_TRUE(window_->openFile(Q(page), false));
        window_->editor()->insertPlainText(QStringLiteral("mine "));
        c.change(page);
        MessageBoxAnswer answer(QMessageBox::Cancel);
        EXPECT_FALSE(window_->saveTo(Q(page)));
        ASSERT_EQ(answer.seen(), 1);
        const QStringList buttons = answer.buttons();
        EXPECT_EQ(buttons.size(), c.buttons) << buttons.join(u'|').toStdString();
        EXPECT_TRUE(buttons.contains(U(texts_->questionCancel))) << buttons.join(u'|').toStdString();
        QStringList keys;
        for (const QString& text : buttons) {
            const QString key = QKeySequence::mnemonic(text).toString();
            EXPECT_FALSE(key.isEmpty()) << text.toStdString();
            EXPECT_FALSE(keys.contains(key)) << buttons.join(u'|').toStdString();
            keys << key;
        }
        window_->editor()->document()->setModified(false);
    }
}

TEST_F(LanguageTest, TheTitleAndTheStatusBarAreInTheUsersLanguage) {
    EXPECT_EQ(window_->windowTitle(), U(texts_->untitledTitle));
    QStringList labels;
    for (QLabel* label : window_->statusBar()->findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains(U(texts_->position))) << labels.join(u'|').toStdString();

    const fs::path path = dir_ / "new.html";
    ASSERT_TRUE(window_->openFile(Q(path), false));
    EXPECT_EQ(window_->statusBar()->currentMessage(), U(texts_->newFile) + Q(path));
}

TEST_F(LanguageTest, SkippedModulesAreNamedByTheirFilesInTheUsersLanguage) {
    PluginSet plugins;
    plugins.skipped = kSkippedLines;
    window_->setPlugins(std::move(plugins));
    QStatusBar* bar = window_->statusBar();
    EXPECT_EQ(bar->currentMessage(), U(texts_->skippedStatus));
    EXPECT_EQ(bar->toolTip(), U(texts_->skippedTip));
    PluginSet one;
    one.skipped = {kSkippedLines.front()};
    window_->setPlugins(std::move(one));
    EXPECT_EQ(bar->currentMessage(), U(texts_->skippedOne));
    EXPECT_EQ(bar->toolTip(), U(texts_->skippedTip).section(u'\n', 0, 1));
    plugins.skipped = kSkippedLines;
    window_->setPlugins(std::move(plugins));
    // Once another message stands there, the tooltip says nothing of the modules.
    bar->showMessage(QStringLiteral("Saved"));
    EXPECT_EQ(bar->toolTip(), QString());
}

TEST_F(LanguageTest, TheLoadAgainQuestionNamesTheModulesEntryAndFile) {
    ModuleCall call{QBX_PLUGINS "crashlate.qbx", {}, "Crashes late", "Plugin"};
    EXPECT_EQ(LoadAgainQuestion(call), U(texts_->loadAgain));
    // A module that went down before it gave its menu entry is named by its file, once.
    call = {QBX_PLUGINS "initcrash.qbx", {}, "initcrash.qbx", "InitPlugin"};
    EXPECT_EQ(LoadAgainQuestion(call), U(texts_->loadAgainByFile));
}

TEST_F(LanguageTest, TheFindBarFitsTheDefaultWidthWithItsReplaceRowAndCount) {
    // The window's default width; every part of both rows shows, none is put behind the bar's
    // overflow button.
    window_->resize(900, 640);
    window_->show();
    window_->editor()->setPlainText(QStringLiteral("one cat, two cats, three cats"));
    window_->findChild<QAction*>("actionReplace")->trigger();
    auto* find = window_->findChild<QLineEdit*>("findText");
    ASSERT_NE(find, nullptr);
    find->setText(QStringLiteral("cat"));
    auto* count = window_->findChild<QLabel*>("findCount");
    ASSERT_NE(count, nullptr);
    ASSERT_TRUE(qbx::testing::WaitUntil([&] { return !count->text().isEmpty(); }));
    for (const char* name : {"findBar", "replaceBar"}) {
        auto* bar = window_->findChild<QToolBar*>(name);
        ASSERT_NE(bar, nullptr) << name;
        EXPECT_TRUE(bar->isVisible()) << name;
        auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_NE(more, nullptr) << name;
        EXPECT_FALSE(more->isVisible()) << name << ": some of the row is behind its overflow button";
        for (QWidget* part : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (part == more || !part->isWidgetType() || part->isWindow()) continue;
            if (qobject_cast<QAbstractButton*>(part) == nullptr && qobject_cast<QLineEdit*>(part) == nullptr &&
                qobject_cast<QLabel*>(part) == nullptr) {
                continue;
            }
            EXPECT_TRUE(part->isVisible()) << name << ": " << part->objectName().toStdString() << " "
                                           << part->metaObject()->className();
            EXPECT_LE(part->geometry().right(), bar->width()) << name << ": " << part->objectName().toStdString();
        }
    }
    EXPECT_GT(window_->findChild<QToolBar*>("replaceBar")->y(), window_->findChild<QToolBar*>("findBar")->y())
        << "the replace row is not below the find row";
    EXPECT_EQ(window_->width(), 900);
}

}  // namespace
