#include "plugin/forms_windows.h"

#include "forms/about_box.h"
#include "forms/config_dialog.h"
#include "plugin/module_state.h"

#include <cstdlib>

namespace qbx::plugin {
namespace {

// Unloads the encoder window when the process exits or the module is unloaded (an atexit
// handler of a module runs when it is unloaded), so its unload step stores the address. It is
// registered after the window first loaded, so it runs before the platform's state that loading
// brought up (the registry, the application) is torn down; the static destructors that run
// after that find the window unloaded.
void UnloadAtExit() {
    if (auto* windows = dynamic_cast<FormsWindows*>(InstalledWindows())) {
        windows->window().Unload();
    }
}

}  // namespace

void FormsWindows::Load() {
    deCode_.Load();
    static const bool registered = std::atexit(&UnloadAtExit) == 0;
    (void)registered;
}

FormsWindows::FormsWindows() { InstallWindows(this); }
FormsWindows::~FormsWindows() { InstallWindows(nullptr); }

bool FormsWindows::Config() { return forms::RunConfig(VersionText()); }
void FormsWindows::About() { forms::ShowAbout(); }

}  // namespace qbx::plugin
