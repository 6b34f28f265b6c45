#include <QApplication>
#include <cstdlib>
#include <string_view>

#include "platform/runtime_error.h"
#include "platform/ui/form.h"

namespace qbx::ui {
namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt ends the process when its platform finds no display; a plug-in must not take its host
// down, so a missing display is reported as an error instead.
void CheckDisplay() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const std::string_view platform = chosen != nullptr ? std::string_view(chosen) : std::string_view();
    const std::string_view name = platform.substr(0, platform.find(':'));
    bool reachable = true;
    if (name.empty()) {
        reachable = Set("DISPLAY") || Set("WAYLAND_DISPLAY");
    } else if (name == "xcb") {
        reachable = Set("DISPLAY");
    } else if (name.substr(0, 7) == "wayland") {
        reachable = Set("WAYLAND_DISPLAY");
    }
    if (!reachable) throw RuntimeError(5, u"No display to show the window on (DISPLAY is not set)");
}

}  // namespace

void EnsureApplication() {
    if (QCoreApplication::instance() != nullptr) {
        // A program that made only a QCoreApplication or QGuiApplication cannot have widgets.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
            throw RuntimeError(5, u"The program's Qt application cannot show windows");
        return;
    }
    CheckDisplay();
    // Qt keeps references to argc and argv for the application's lifetime.
    static int argc = 1;
    static char name[] = "qbxplatform";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives as long as the process
}

}  // namespace qbx::ui
