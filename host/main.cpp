// quillbox [FILE]: the editor, with the plug-in modules of its folders in the Plugins menu.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>
#include <cstdlib>

#include "host/main_window.h"
#include "host/plugins.h"

namespace {

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// Holds the COM runtime for as long as plug-ins may be called.
class ComRuntime {
public:
    ComRuntime() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComRuntime() {
        if (ok_) CoUninitialize();
    }
    ComRuntime(const ComRuntime&) = delete;
    ComRuntime& operator=(const ComRuntime&) = delete;

private:
    bool ok_;
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: quillbox [FILE]\n"
                        "Opens FILE (UTF-8) in the editor; plug-in modules (*.qbx) appear in the "
                        "Plugins menu.\n");
            return 0;
        }
    }
    if (!HasDisplay()) {
        std::fprintf(stderr, "quillbox: no display (DISPLAY and WAYLAND_DISPLAY are not set); "
                             "it needs a graphical session\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrane Software"));
    QApplication::setApplicationName(QStringLiteral("Quillbox"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillbox"));

    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() > 1) {
        std::fprintf(stderr, "quillbox: one file at a time; usage: quillbox [FILE]\n");
        return 2;
    }
    const ComRuntime com;
    int status = 0;
    {
        qbx::host::MainWindow window;
        const std::filesystem::path exeFolder =
            QDir(QApplication::applicationDirPath()).absolutePath().toStdString();
        // The menu is complete before the window shows, so early key presses find it.
        window.setPlugins(
            qbx::host::LoadPlugins(qbx::host::PluginFolders(exeFolder), window.handleForPlugins()));
        if (!args.isEmpty()) window.openFile(args.front(), false);
        window.show();
        status = QApplication::exec();
    }
    return status;
}
