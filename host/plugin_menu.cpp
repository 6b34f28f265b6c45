#include "host/plugin_menu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QStringList>
#include <QTextCursor>

#include <cstdio>
#include <string>
#include <utility>

#include "host/code_editor.h"
#include "host/problem_text.h"
#include "host/translations.h"
#include "platform/gdi/qt/qt_string.h"
#include "platform/registry/plugins_key.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/codepage.h"

namespace qbx::host {

using gdi::ToQString;

namespace {

using registry::kAllAtFile;
using registry::kPluginsKeyPath;
// A fixed locale, so that the stored switch is parsed the same way whatever language the user
// runs.
constexpr LCID kUsEnglish = 0x0409;

}  // namespace

qsizetype LinkEnd(const QString& before, const QString& after) {
    // What the plug-in changed lies between the text the two have in common at either end.
    const qsizetype shorter = qMin(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    qsizetype suffix = 0;
    // The bound keeps the two common parts from overlapping: for "aa" and "aaa" the prefix takes
    // 2, which leaves 0 for the suffix and puts the end at 3.
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    // Only identical texts are covered completely by prefix and suffix, and then there is no
    // change to point at.
    if (prefix + suffix == before.size() && prefix + suffix == after.size()) return after.size();
    qsizetype end = after.size() - suffix;
    // A closing tag both links share belongs to the new link.
    static const QString kClose = QStringLiteral("</a>");
    // The suffix may have taken the tail of the tag. For "<b>Q</b>" turned into "<a><b>Q</b></a>"
    // it takes the last ">", so end is 14; three steps back the tag is found at 11 and the result
    // is 15. Four steps back would only give end again, and the test against end keeps the index
    // from going negative.
    for (qsizetype back = 0; back < kClose.size() && back <= end; ++back) {
        if (after.mid(end - back, kClose.size()).compare(kClose, Qt::CaseInsensitive) == 0) {
            return end - back + kClose.size();
        }
    }
    return end;
}

QString MenuText(const QString& name) {
    QString text = name;
    return text.replace(u'&', QStringLiteral("&&"));
}

PluginMenu::PluginMenu(QMainWindow* window, QMenu* menu, std::function<CodeEditor*()> editor)
    : window_(window), menu_(menu), editor_(std::move(editor)) {}

void PluginMenu::setPlugins(PluginSet plugins) {
    plugins_ = std::move(plugins);
    menu_->clear();
    for (std::size_t i = 0; i < plugins_.plugins.size(); ++i) {
        QAction* entry = menu_->addAction(MenuText(ToQString(plugins_.plugins[i]->menuName())),
                                          window_, [this, i] { run(i); });
        entry->setToolTip(QString::fromStdString(plugins_.plugins[i]->fileName()));
    }
    if (plugins_.plugins.empty()) menu_->addAction(tr("No plug-ins found"))->setEnabled(false);
    menu_->addSeparator();
    QMenu* settings = menu_->addMenu(tr("Settings"));
    QMenu* about = menu_->addMenu(tr("About"));
    for (const auto& plugin : plugins_.plugins) {
        LoadedPlugin* p = plugin.get();
        const QString name = MenuText(ToQString(p->menuName()));
        QAction* configure = settings->addAction(name, window_, [this, p] {
            call(*p, [p] { return p->Configure(); });
        });
        configure->setEnabled(p->hasConfig());
        QAction* info = about->addAction(name, window_, [this, p] {
            call(*p, [p] { return p->ShowAbout(); });
        });
        info->setEnabled(p->hasAbout());
    }
    settings->setEnabled(!plugins_.plugins.empty());
    about->setEnabled(!plugins_.plugins.empty());

    QAction* inFile = menu_->addAction(tr("Store plug-in settings in Plugins.ini"));
    inFile->setObjectName("actionStoreInFile");
    inFile->setCheckable(true);
    inFile->setChecked(StoreSettingsInFile());
    // Another program (qbxreg, a second Quillbox) may have changed the value meanwhile.
    QObject::connect(menu_, &QMenu::aboutToShow, inFile, [inFile] {
        const QSignalBlocker block(inFile);
        inFile->setChecked(StoreSettingsInFile());
    });
    QObject::connect(inFile, &QAction::toggled, window_, [this, inFile](bool checked) {
        if (SetStoreSettingsInFile(checked)) return;
        const QSignalBlocker block(inFile);
        inFile->setChecked(!checked);
        QMessageBox::warning(window_, QStringLiteral("Quillbox"),
                             tr("The setting could not be written to the registry."));
    });

    if (!plugins_.skipped.empty()) {
        // Standard error has each line whole. The status bar is short of room: it says why for
        // one module (named by its file), only which for several; its tooltip has the whole
        // lines while it says so.
        QStringList names, lines;
        for (const std::string& line : plugins_.skipped) {
            const QString said = QString::fromStdString(CommandLineText(QT_TRANSLATE_NOOP(
                                                 "quillbox", "skipped plug-in module %1")))
                                     .arg(QString::fromStdString(line));
            std::fprintf(stderr, "quillbox: %s\n", said.toUtf8().constData());
            names << (plugins_.skipped.size() == 1 ? ProblemText(line, ModuleNamed::ByFileName)
                                                   : ModuleFileOf(line));
            lines << ProblemText(line, ModuleNamed::ByPath);
        }
        QStatusBar* bar = window_->statusBar();
        const QString message = tr("Skipped plug-in modules: %1").arg(names.join(QStringLiteral(", ")));
        const QString tip = tr("Skipped plug-in modules:") + u'\n' + lines.join(u'\n');
        QObject::disconnect(skippedTip_);
        skippedTip_ = QObject::connect(bar, &QStatusBar::messageChanged, bar,
                                       [bar, message, tip](const QString& now) {
                                           bar->setToolTip(now == message ? tip : QString());
                                       });
        bar->showMessage(message);
    }
}

LONG PluginMenu::handle() const {
    // The window's own id: non-zero, as the plug-ins expect; a stand-in where there is none.
    const auto id = static_cast<LONG>(window_->winId());
    return id != 0 ? id : 1;
}

void PluginMenu::run(std::size_t index) {
    if (index >= plugins_.plugins.size() || running_) return;
    LoadedPlugin& plugin = *plugins_.plugins[index];
    // The editor of the call, whichever tab is current when it returns; its tab cannot be
    // closed meanwhile (running()).
    CodeEditor* editor = editor_();
    QTextCursor selection = editor->textCursor();  // follows edits while the plug-in runs
    const QString selected = SelectionText(selection);
    const QString whole = DocumentText(*editor->document());
    const LONG id = handle();
    running_ = true;
    const PluginRun result = plugin.Run(selected.toStdU16String(), whole.toStdU16String(), id, id);
    running_ = false;
    takeBackFocus();
    if (!result.outcome.ok) {
        showFailure(plugin, result.outcome);
        return;
    }
    if (result.doModule != kReplaceSelection) return;
    const QString text = ToQString(result.text);
    const int start = selection.selectionStart();
    selection.beginEditBlock();
    selection.insertText(text);
    selection.endEditBlock();
    // The cursor goes after the link rather than after all that was put in: with the whole
    // document selected, the end of the insertion is the end of the document.
    selection.setPosition(start + LinkEnd(selected, text));
    editor->setTextCursor(selection);
}

void PluginMenu::call(LoadedPlugin& plugin, const std::function<CallOutcome()>& call) {
    if (running_) return;
    running_ = true;
    const CallOutcome outcome = call();
    // Cleared before a failure is shown, because the message box runs an event loop too.
    running_ = false;
    takeBackFocus();
    if (!outcome.ok) showFailure(plugin, outcome);
}

void PluginMenu::takeBackFocus() {
    // Without a window manager nobody hands the keyboard back when a plug-in's window closes.
    window_->activateWindow();
    editor_()->setFocus();
}

void PluginMenu::showFailure(const LoadedPlugin& plugin, const CallOutcome& outcome) {
    QMessageBox::critical(window_, QStringLiteral("Quillbox"),
                          tr("The plug-in %1 (%2) failed:\n%3")
                              .arg(ToQString(plugin.menuName()),
                                   QString::fromStdString(plugin.fileName()),
                                   ToQString(outcome.description)));
}

bool StoreSettingsInFile() {
    registry::Key key;
    // Every failure on the way, from a missing key to text that is no boolean, gives the same
    // default of true.
    if (registry::Key::Open(HKEY_CURRENT_USER, kPluginsKeyPath, key) != ERROR_SUCCESS) return true;
    registry::Value value;
    if (registry::ReadValue(key.get(), kAllAtFile, value) != ERROR_SUCCESS) return true;
    std::string ansi(value.data.begin(), value.data.end());
    // Registry strings normally carry their terminator, so the stored bytes "0" and NUL are cut to
    // "0", which parses as false.
    if (const std::size_t nul = ansi.find('\0'); nul != std::string::npos) ansi.resize(nul);
    const std::u16string text = text::FromAnsi(ansi);
    VARIANT_BOOL parsed = VARIANT_TRUE;
    if (FAILED(VarBoolFromStr(text.c_str(), kUsEnglish, 0, &parsed))) return true;
    return parsed != VARIANT_FALSE;
}

bool SetStoreSettingsInFile(bool inFile) {
    registry::Key key;
    if (registry::Key::Create(HKEY_CURRENT_USER, kPluginsKeyPath, key) != ERROR_SUCCESS) {
        return false;
    }
    const char* data = inFile ? "1" : "0";
    // The length of 2 counts the digit and its terminating NUL, which REG_SZ data has to include.
    return RegSetValueExA(key.get(), kAllAtFile, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                          2) == ERROR_SUCCESS;
}

}  // namespace qbx::host
