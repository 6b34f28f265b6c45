// Quillbox's main window: the editor, its File and Edit menus, the Plugins menu (PluginMenu), the
// find bar and the status bar with the file's encoding and the cursor's line and column.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <cstddef>
#include <memory>
#include <optional>

#include "host/document_file.h"
#include "host/plugins.h"

class QAction;
class QLocale;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;

namespace qbx::host {

class CodeEditor;
class PluginMenu;

// Loads Qt's own translations (its dialogs and standard buttons) for `locale`, in place of any
// loaded before; false when Qt has none for it.
bool InstallQtTranslations(const QLocale& locale);

class MainWindow : public QMainWindow {
public:
    MainWindow();
    ~MainWindow() override;

    // Hands the loaded plug-ins to the Plugins menu (PluginMenu::setPlugins).
    void setPlugins(PluginSet plugins);

    // Opens `path` (after asking about unsaved changes when `ask`); a path that does not exist
    // starts a new document of that name. The file is read in the encoding its byte order mark
    // or <meta charset> names, else as UTF-8, else in the one last chosen for it, else in the
    // one the user picks from a list. False when the file was refused or the user cancelled.
    bool openFile(const QString& path, bool ask = true);
    // Saves in the document's encoding; refused, the file untouched, when the encoding cannot
    // hold a character of the text.
    bool saveTo(const QString& path);
    // Reads the current file again in `encoding` (after asking about unsaved changes).
    bool reopenWithEncoding(const QByteArray& encoding);
    // Saves the document in `encoding` (Save As when it has no file yet), from then on its own.
    bool saveWithEncoding(const QByteArray& encoding);
    const QByteArray& encoding() const { return encoding_; }

    CodeEditor* editor() const { return editor_; }
    const QString& filePath() const { return path_; }
    // The non-zero handle the plug-ins get as MainHandle and TextHandle.
    LONG handleForPlugins();
    // Runs the plug-in at `index` of the Plugins menu on the current selection.
    void runPlugin(std::size_t index);
    // How many looks at the file the change notices have led to so far: something to wait for
    // where a look must have found nothing to do.
    std::size_t diskChecks() const { return diskChecks_; }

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
    void setCurrentFile(const QString& path, const DiskState& disk);
    void updateTitle();
    // Watches the current file and its folder for changes by other programs.
    void watchFile();
    // Looks at the file after a change notice: reloads it when the document has no unsaved
    // edits, asks when it has, and marks the title when the file has gone.
    void checkDisk();
    bool reloadFromDisk();
    // `file` read in the first of these that reads it exactly: the encoding it declares, UTF-8,
    // the one remembered for `path`, then `last` (when not empty).
    std::optional<ReadResult> readInItsEncoding(const FileBytes& file, const QString& path,
                                                const QByteArray& last = {});
    // Shows `read` as the document of the file at `path`.
    void showDocument(const ReadResult& read, const QString& path);
    bool saveTo(const QString& path, const QByteArray& encoding);
    // The encoding list: `question` above `offered`, `proposal` chosen at first. nullopt when
    // cancelled.
    std::optional<QByteArray> askEncoding(const QString& question,
                                          const QList<QByteArray>& offered,
                                          const QByteArray& proposal);
    // Remembers the document's encoding for `path` when the file's bytes would not tell it
    // (forgets it when they would).
    void noteEncoding(const QString& path, const QByteArray& bytes);
    // Before saving over the current file: asks when another program changed or deleted it
    // since it was read. True when the caller may write.
    bool mayOverwrite(const QString& path);
    void rememberRecent(const QString& path);
    void refreshRecentMenu();
    void updateCursorPosition();
    // The find bar, with its replace part when `replace`.
    void showFindBar(bool replace);
    bool matchCase() const;
    void replaceOne();
    // Replaces every match as one undo step.
    void replaceAll();
    void find(bool backwards);

    CodeEditor* editor_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* encodingLabel_ = nullptr;
    QAction* reopenAction_ = nullptr;
    QToolBar* findBar_ = nullptr;
    QLineEdit* findText_ = nullptr;
    QLineEdit* replaceText_ = nullptr;
    QList<QAction*> replaceParts_;
    QMenu* recentMenu_ = nullptr;
    QString path_;
    LineEnding ending_ = LineEnding::Lf;
    QByteArray encoding_ = "UTF-8";
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer diskCheck_;
    DiskState disk_;                     // the file as last read or written
    bool deleted_ = false;               // the file has gone since
    std::optional<DiskState> declined_;  // a change the user chose to keep their text over
    bool checkingDisk_ = false, recheckDisk_ = false;
    std::size_t diskChecks_ = 0;
    std::unique_ptr<PluginMenu> pluginMenu_;
};

}  // namespace qbx::host
