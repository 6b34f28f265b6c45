// quillbox [FILE...]: the editor, with the plug-in modules of its folders in the Plugins menu.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "host/main_window.h"
#include "modules/module_file.h"
#include "host/plugins.h"
#include "host/problem_text.h"
#include "host/recovery.h"
#include "host/translations.h"
#include "platform/posix_handles.h"
#include "platform/text/codepage.h"

namespace {

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Whether Qt can show a window: the platform plug-in it would pick must find its server.
bool HasDisplay() {
    const std::string platform = Environment("QT_QPA_PLATFORM") ? Environment("QT_QPA_PLATFORM") : "";
    if (platform.rfind("xcb", 0) == 0) return Environment("DISPLAY") != nullptr;
    if (platform.rfind("wayland", 0) == 0) return Environment("WAYLAND_DISPLAY") != nullptr;
    if (!platform.empty()) return true;  // offscreen, vnc, ...: no server needed
    return Environment("DISPLAY") != nullptr || Environment("WAYLAND_DISPLAY") != nullptr;
}

using qbx::host::CommandLineText;

// "%1" of `text` (a translated message) replaced by `value`.
std::string Fill(std::string text, const std::string& value) {
    if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

constexpr char kUsage[] = QT_TRANSLATE_NOOP(
    "quillbox",
    "usage: quillbox [FILE...]\n"
    "       quillbox --list-plugins\n"
    "Opens each FILE (in its own encoding) in a tab of the editor's window; a FILE that does\n"
    "not exist is a new document saved under that name. Plug-in modules (*.qbx) appear in the\n"
    "Plugins menu.\n"
    "\n"
    "  --list-plugins  register and load the modules and list them (file, menu name, path),\n"
    "                  one a line; no display is needed\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "  --              end of options: what follows is a FILE even when it starts with \"-\"\n");

int UsageError(const std::string& problem) {
    const std::string line =
        Fill(CommandLineText(QT_TRANSLATE_NOOP("quillbox", "%1 (see quillbox --help)")), problem);
    std::fprintf(stderr, "quillbox: %s\n", line.c_str());
    return 2;
}

int UnknownOption(const std::string& option) {
    return UsageError(Fill(CommandLineText(QT_TRANSLATE_NOOP("quillbox", "unknown option %1")), option));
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

std::filesystem::path ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

// The module folders; relative entries of QUILLBOX_PLUGIN_PATH are left out, and said so once.
std::vector<std::filesystem::path> Folders() {
    std::vector<std::string> ignored;
    std::vector<std::filesystem::path> folders =
        qbx::host::PluginFolders(ExecutableFolder(), &ignored);
    if (!ignored.empty()) {
        std::string names;
        for (const std::string& name : ignored) {
            names += (names.empty() ? "\"" : ", \"") + qbx::modules::OneLine(name) + "\"";
        }
        const std::string line =
            Fill(CommandLineText(ignored.size() > 1
                                     ? QT_TRANSLATE_NOOP("quillbox", "ignored relative folders %1")
                                     : QT_TRANSLATE_NOOP("quillbox", "ignored relative folder %1")),
                 names);
        std::fprintf(stderr, "quillbox: QUILLBOX_PLUGIN_PATH: %s\n", line.c_str());
    }
    return folders;
}

// Each module is tried first by this very program in a child process (kProbeOption).
qbx::modules::ProbeSettings Probe() {
    qbx::modules::ProbeSettings probe;
    probe.program = "/proc/self/exe";  // this program's file, even should its path change
    probe.arguments = {qbx::modules::kProbeOption};
    probe.memory = qbx::modules::DefaultProbeMemoryFile();
    return probe;
}

// Every call into a module is marked in $XDG_STATE_HOME/quillbox; a module that an earlier
// quillbox died in is left out unless `loadAgain` (the editor's question) says otherwise.
qbx::host::PluginSet LoadAll(LONG mainHandle,
                             std::function<bool(const qbx::host::ModuleCall&)> loadAgain = {}) {
    return qbx::host::LoadPlugins(Folders(), mainHandle, Probe(),
                                  {qbx::host::DefaultCallMarksFolder(), std::move(loadAgain)});
}

// The editor's question about a module that took the last quillbox down; also said on
// standard error, as skipped modules are.
bool AskLoadAgain(const qbx::host::ModuleCall& call) {
    const QString question = qbx::host::LoadAgainQuestion(call);
    std::fprintf(stderr, "quillbox: %s\n", question.toStdString().c_str());
    return QMessageBox::question(nullptr, QStringLiteral("Quillbox"), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// Writes `text` to standard output; false, after one line on standard error, when it could not.
bool WriteOutput(const std::string& text) {
    if (qbx::WriteAll(STDOUT_FILENO, text)) return true;
    // Taken first: finding the translation may set errno (the order of the arguments is the
    // compiler's).
    const std::string reason = std::strerror(errno);
    const std::string line = Fill(
        CommandLineText(QT_TRANSLATE_NOOP("quillbox", "the output could not be written: %1")),
        reason);
    std::fprintf(stderr, "quillbox: %s\n", line.c_str());
    return false;
}

// quillbox --list-plugins: loads the modules as the editor does and lists them, without a window.
int ListPlugins() {
    const ComRuntime com;
    const qbx::host::PluginSet set = LoadAll(1);
    std::string listing;
    for (const auto& plugin : set.plugins) {
        listing += qbx::modules::OneLine(plugin->fileName()) + "\t" +
                   qbx::modules::OneLine(qbx::text::Utf16ToUtf8(plugin->menuName())) + "\t" +
                   qbx::modules::OneLine(plugin->path().string()) + "\n";
    }
    // One write for all: a start with hundreds of failing modules stays quick.
    const std::string form =
        CommandLineText(QT_TRANSLATE_NOOP("quillbox", "skipped plug-in module %1"));
    std::string skipped;
    for (const std::string& line : set.skipped) skipped += "quillbox: " + Fill(form, line) + "\n";
    (void)qbx::WriteAll(STDERR_FILENO, skipped);
    return WriteOutput(listing) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The child that tries one module for a quillbox (not for users: no help text names it).
    if (argc == 3 && std::string(argv[1]) == qbx::modules::kProbeOption) {
        return qbx::host::RunModuleProbe(argv[2], qbx::modules::kProbeReportFd);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            return WriteOutput(CommandLineText(kUsage)) ? 0 : 1;
        }
        if (arg == "--version") {
            return WriteOutput("quillbox " QBX_VERSION "\n") ? 0 : 1;
        }
        if (arg == "--list-plugins") return ListPlugins();
        // Qt's own options have one dash and are taken by QApplication.
        if (arg.rfind("--", 0) == 0) return UnknownOption(arg);
    }
    // File names are read as UTF-8: one that is not would be opened as a new, empty document
    // and saved under another name (its bytes replaced by U+FFFD).
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (QFile::encodeName(QFile::decodeName(arg)) != arg) {
            const std::string line = Fill(
                CommandLineText(QT_TRANSLATE_NOOP(
                    "quillbox", "%1: the name is not valid UTF-8; Quillbox cannot open a file of "
                                "this name, nor save one under it")),
                QFile::decodeName(arg).toStdString());
            std::fprintf(stderr, "quillbox: %s\n", line.c_str());
            return 2;
        }
    }
    if (!HasDisplay()) {
        const std::string line = CommandLineText(QT_TRANSLATE_NOOP(
            "quillbox",
            "no display (DISPLAY and WAYLAND_DISPLAY are not set); it needs a graphical session"));
        std::fprintf(stderr, "quillbox: %s\n", line.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrane Software"));
    QApplication::setApplicationName(QStringLiteral("Quillbox"));
    // The menus, questions and messages in the user's language, Qt's dialogs and buttons too.
    qbx::host::InstallUserTranslations();

    // What Qt left of the command line: files, after any "--".
    QStringList args = QApplication::arguments().mid(1);
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--")) {
            files << args.mid(i + 1);
            break;
        }
        if (args[i].startsWith(u'-') && args[i] != QStringLiteral("-")) {
            return UnknownOption(args[i].toStdString());
        }
        files << args[i];
    }
    const ComRuntime com;
    int status = 0;
    {
        qbx::host::MainWindow window;
        // The menu is complete before the window shows, so early key presses find it.
        window.setPlugins(LoadAll(window.handleForPlugins(), AskLoadAgain));
        if (!files.isEmpty()) window.openFiles(files);
        window.show();
        // What a crash or a kill left unsaved, once the window is up.
        QTimer::singleShot(0, &window, [&window] { window.offerRecovery(); });
        status = QApplication::exec();
    }
    // The removals of the copies of documents closed on the way out.
    qbx::host::RecoveryStore::instance().flush();
    // The plug-ins are released with the window; their modules go now, while the application
    // their windows belong to still exists.
    CoFreeUnusedLibraries();
    return status;
}
