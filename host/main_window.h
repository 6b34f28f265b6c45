// Quillbox's main window: the open documents (document.h) in tabs, the File and Edit menus, the
// Plugins menu (PluginMenu) working on the current tab, the find bar and the status bar with
// the current document's encoding and the cursor's line and column.
#pragma once

#include <QCoreApplication>
#include <QMainWindow>
#include <QStringList>

#include <cstddef>
#include <memory>

#include "host/document.h"
#include "host/plugins.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolBar;

namespace qbx::host {

class CodeEditor;
class FindBar;
class PluginMenu;

class MainWindow : public QMainWindow, private DocumentHost {
    // Its texts' translation context (there is no meta-object of its own).
    Q_DECLARE_TR_FUNCTIONS(qbx::host::MainWindow)

public:
    MainWindow();
    ~MainWindow() override;

    // Hands the loaded plug-ins to the Plugins menu (PluginMenu::setPlugins).
    void setPlugins(PluginSet plugins);

    // Opens each of `paths` in a tab of its own, as File > Open does: a file open already is
    // shown in its tab, and a new empty document nobody typed in gives its tab to the first.
    // The last one opened is the current tab. False when any was refused or cancelled.
    bool openFiles(const QStringList& paths);
    // Opens `path` in the current tab in place of its document (after asking about unsaved
    // changes when `ask`; see Document::open).
    bool openFile(const QString& path, bool ask = true);
    // The current document's file operations (Document).
    bool saveTo(const QString& path);
    bool reopenWithEncoding(const QByteArray& encoding);
    bool saveWithEncoding(const QByteArray& encoding);
    const QByteArray& encoding() const { return current()->encoding(); }

    Document* current() const;
    CodeEditor* editor() const { return current()->editor(); }
    const QString& filePath() const { return current()->path(); }
    // The documents in the order of their tabs.
    QList<Document*> documents() const;
    QTabWidget* tabs() const { return tabs_; }
    // Closes the tab of `document` after asking about its unsaved changes; the last tab gives
    // way to a new empty document. False when the user cancelled.
    bool closeDocument(Document* document);

    // Offers the recovery copies that Quillbox sessions ended without removing, one question
    // each: Recover (the file in a tab with the copy's text as unsaved changes), Discard
    // (removes the copy) or Later (keeps it for the next start).
    void offerRecovery();

    // The non-zero handle the plug-ins get as MainHandle and TextHandle.
    LONG handleForPlugins();
    // Runs the plug-in at `index` of the Plugins menu on the current tab's selection.
    void runPlugin(std::size_t index);
    // The current document's looks at its file so far (Document::diskChecks).
    std::size_t diskChecks() const { return current()->diskChecks(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // DocumentHost
    void showStatus(const QString& text, int timeout) override;
    void documentChanged(Document& document) override;
    void bringForward(Document& document) override;
    void recentChanged() override;
    int placeOf(const Document& document) const override;

    // A size within the screen's free area, and the window in its middle.
    void fitToScreen();
    // Edit > Go to Line: the cursor to the start of the line asked for, in the middle of the view.
    void goToLine();
    // A new tab with an empty document, made current.
    Document* addDocument();
    // The tab showing the file `path` (absolute), if any.
    Document* documentFor(const QString& path) const;
    void buildMenus();
    void openDialog();
    // Asks once about every tab with unsaved changes; true when the window may close.
    bool maybeSaveAll();
    // The title, encoding, position and Edit actions follow the current tab.
    void currentChanged();
    void updateTitle();
    void refreshRecentMenu();
    void updateCursorPosition();

    QTabWidget* tabs_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* encodingLabel_ = nullptr;
    QAction* reopenAction_ = nullptr;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    FindBar* findBar_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    std::unique_ptr<PluginMenu> pluginMenu_;
};

}  // namespace qbx::host
