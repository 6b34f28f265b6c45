// The Plugins menu of Quillbox's window: one entry per loaded module, the Settings and About
// submenus, and the check item for the plug-ins' shared switch "AllAtFile". An entry runs its
// module on the editor's selection and puts the result in place of the selection.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <cstddef>
#include <functional>

#include "host/plugins.h"

class QMainWindow;
class QMenu;

namespace qbx::host {

class CodeEditor;

// `name` as a menu text, which shows "&" only when doubled.
QString MenuText(const QString& name);

// Where in `after`, the plug-in's result for the selection `before`, the part it changed ends,
// past the closing "</a>" of the link when the change ends inside or just before one; the end
// of `after` when nothing changed.
qsizetype LinkEnd(const QString& before, const QString& after);

class PluginMenu {
    Q_DECLARE_TR_FUNCTIONS(qbx::host::PluginMenu)

public:
    // `window` parents the message boxes, shows skipped modules in its status bar and gets the
    // keyboard back when a plug-in's window closes; both outlive this object. `editor` gives
    // the editor a plug-in works on: the current tab's.
    PluginMenu(QMainWindow* window, QMenu* menu, std::function<CodeEditor*()> editor);

    // Takes over the loaded plug-ins, fills the menu and names the skipped modules in the
    // status bar and on standard error.
    void setPlugins(PluginSet plugins);
    // Runs the plug-in at `index` of the menu on the current selection.
    void run(std::size_t index);
    // Whether a call into a plug-in is under way (its window runs a loop of its own inside it).
    bool running() const { return running_; }
    // The non-zero handle the plug-ins get as MainHandle and TextHandle.
    LONG handle() const;

private:
    // Runs `call` (Settings or About) unless a plug-in call is under way; reports its failure.
    void call(LoadedPlugin& plugin, const std::function<CallOutcome()>& call);
    // The keyboard back to the editor once a plug-in's window has closed.
    void takeBackFocus();
    void showFailure(const LoadedPlugin& plugin, const CallOutcome& outcome);

    QMainWindow* window_;
    QMenu* menu_;
    std::function<CodeEditor*()> editor_;
    PluginSet plugins_;
    bool running_ = false;
    // Keeps the status bar's tooltip for the skipped modules while their message shows.
    QMetaObject::Connection skippedTip_;
};

// The plug-ins' shared switch: "AllAtFile" under HKCU\Software\Kestrane Software\Quillbox\Plugins.
// Reads as true when missing, as the plug-ins do.
bool StoreSettingsInFile();
// Writes "1" or "0" (REG_SZ); false when the registry refused.
bool SetStoreSettingsInFile(bool inFile);

}  // namespace qbx::host
