// Quillbox's main window: the editor, its File and Edit menus, the Plugins menu (PluginMenu), the
// find bar and the status bar with the cursor's line and column.
#pragma once

#include <QMainWindow>
#include <QStringList>

#include <cstddef>
#include <memory>

#include "host/document_file.h"
#include "host/plugins.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;

namespace qbx::host {

class CodeEditor;
class PluginMenu;

class MainWindow : public QMainWindow {
public:
    MainWindow();
    ~MainWindow() override;

    // Hands the loaded plug-ins to the Plugins menu (PluginMenu::setPlugins).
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

    CodeEditor* editor_ = nullptr;
    QLabel* position_ = nullptr;
    QToolBar* findBar_ = nullptr;
    QLineEdit* findText_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QString path_;
    LineEnding ending_ = LineEnding::Lf;
    std::unique_ptr<PluginMenu> pluginMenu_;
};

}  // namespace qbx::host
