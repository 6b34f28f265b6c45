// Quillbox's main window: the editor, its File, Edit and Plugins menus, the find bar and the
// status bar with the cursor's line and column.
#pragma once

#include <QMainWindow>
#include <QStringList>

#include <functional>

#include "host/document_file.h"
#include "host/plugins.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;

namespace qbx::host {

class CodeEditor;

class MainWindow : public QMainWindow {
public:
    MainWindow();
    ~MainWindow() override;

    // Takes over the loaded plug-ins, fills the Plugins menu and names the skipped modules in
    // the status bar and on standard error.
    void setPlugins(PluginSet plugins);

    // Opens `path` (after asking about unsaved changes when `ask`); a path that does not exist
    // starts a new document of that name. False when the file was refused or the user cancelled.
    bool openFile(const QString& path, bool ask = true);
    bool saveTo(const QString& path);

    CodeEditor* editor() const { return editor_; }
    const QString& filePath() const { return path_; }
    // The non-zero handle the plug-ins get as MainHandle and TextHandle.
    LONG handleForPlugins();
    // Runs the plug-in at `index` of the Plugins menu on the current selection.
    void runPlugin(std::size_t index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void newFile();
    void openDialog();
    bool save();
    bool saveAs();
    // Asks about unsaved changes; true when the caller may go on.
    bool maybeSave();
    void setCurrentFile(const QString& path);
    void rememberRecent(const QString& path);
    void refreshRecentMenu();
    void updateCursorPosition();
    void showFindBar();
    void find(bool backwards);
    // Runs `call` (Settings or About) unless a plug-in call is under way; reports its failure.
    void callPlugin(LoadedPlugin& plugin, const std::function<CallOutcome()>& call);
    // The keyboard back to the editor once a plug-in's window has closed.
    void takeBackFocus();
    void showPluginFailure(const LoadedPlugin& plugin, const CallOutcome& outcome);

    CodeEditor* editor_ = nullptr;
    QLabel* position_ = nullptr;
    QToolBar* findBar_ = nullptr;
    QLineEdit* findText_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* pluginsMenu_ = nullptr;
    QString path_;
    LineEnding ending_ = LineEnding::Lf;
    PluginSet plugins_;
    bool pluginRunning_ = false;
};

}  // namespace qbx::host
