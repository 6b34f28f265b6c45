// The test program's QApplication: started by the first suite that shows widgets, as a host
// starts its own before anything else, unless one runs already. It lives as long as the program.
#pragma once

#include <errno.h>  // program_invocation_name

#include <QApplication>

namespace qbx::testing {

inline void StartTestApplication() {
    if (QApplication::instance() != nullptr) return;
    // Qt keeps references to argc and argv for the application's lifetime.
    static int argc = 1;
    static char* argv[] = {program_invocation_name, nullptr};
    new QApplication(argc, argv);
}

}  // namespace qbx::testing
