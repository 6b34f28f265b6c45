// windows-gallery: the plug-in's windows as the user sees them, saved as PNG files for the
// README. Runs with QT_QPA_PLATFORM=offscreen and a registry of its own.
//
//   windows-gallery OUTPUT_FOLDER [MODULE_FILE]
//
// MODULE_FILE is the module the about box reads (default: the glyvel.qbx beside the program).
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "forms/about_box.h"
#include "forms/config_dialog.h"
#include "forms/decode_window.h"
#include "platform/registry/registry_hive.h"
#include "settings/settings_store.h"

namespace {

namespace fs = std::filesystem;
using qbx::forms::FrmDeCode;

fs::path g_output;
int g_failures = 0;

// Once the modal loop runs: saves the window that shows, then runs `close`.
void GrabWhenShown(const std::string& name, std::function<void(QWidget*)> close) {
    QTimer::singleShot(50, [name, close] {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible()) window = w;
            }
        }
        if (window == nullptr) {
            std::fprintf(stderr, "windows-gallery: %s: no window shown\n", name.c_str());
            ++g_failures;
            return;
        }
        const fs::path file = g_output / (name + ".png");
        if (!window->grab().save(QString::fromStdString(file.string()))) {
            std::fprintf(stderr, "windows-gallery: cannot write %s\n", file.c_str());
            ++g_failures;
        }
        close(window);
    });
}

void StoreOptions(std::u16string_view value) {
    qbx::settings::RegWriteString(HKEY_CURRENT_USER, u"Options", value);
}

void ShowDeCode(const std::string& name, std::u16string_view options, bool encode) {
    StoreOptions(options);
    FrmDeCode w;
    w.form().Load();
    w.txtText.SetText(u"Write to me");
    if (w.txtAddr.Text().empty()) w.txtAddr.SetText(u"me@example.org");
    if (encode) {
        w.cmdCrypt.NotifyAccessKeyPress(0);  // what the button's Click does
    }
    GrabWhenShown(name, [&](QWidget*) { w.form().Unload(); });
    w.ShowModal();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: windows-gallery OUTPUT_FOLDER [MODULE_FILE]\n");
        return 2;
    }
    g_output = argv[1];
    fs::create_directories(g_output);
    const fs::path program = fs::canonical("/proc/self/exe");
    const std::string module =
        argc == 3 ? std::string(argv[2]) : (program.parent_path() / "glyvel.qbx").string();

    // Settings in a registry of our own, never the user's.
    const fs::path hive = fs::temp_directory_path() / ("windows-gallery-" + std::to_string(getpid()) + ".sqlite");
    ::setenv("QBX_REGISTRY", hive.c_str(), 1);
    qbx::settings::RegWriteString(HKEY_CURRENT_USER, u"AllAtFile", u"0");

    QApplication app(argc, argv);
    ShowDeCode("decode-gradient", u"+FILL,+ADR=me@example.org", false);
    ShowDeCode("decode-plain", u",+ADR=me@example.org", false);
    ShowDeCode("decode-encoded", u"+FILL,+ADR=me@example.org", true);

    StoreOptions(u"+FILL,+ADR=me@example.org");
    GrabWhenShown("config", [](QWidget* w) { w->close(); });
    qbx::forms::RunConfig(u"Glyphveil ver 1.0.32");

    GrabWhenShown("about", [](QWidget* w) { w->close(); });
    qbx::forms::ShowAboutFor(module);

    std::error_code ignored;
    fs::remove(hive, ignored);
    return g_failures == 0 ? 0 : 1;
}
