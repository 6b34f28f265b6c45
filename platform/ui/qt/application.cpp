#include <QApplication>
#include <stdexcept>

#include "platform/ui/form.h"

namespace qbx::ui {

void EnsureApplication() {
    if (QCoreApplication::instance() != nullptr) {
        // A program that made only a QCoreApplication or QGuiApplication cannot have widgets.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
            throw std::runtime_error("the process's Qt application cannot show widgets");
        return;
    }
    // Qt keeps references to argc and argv for the application's lifetime.
    static int argc = 1;
    static char name[] = "qbxplatform";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives as long as the process
}

}  // namespace qbx::ui
