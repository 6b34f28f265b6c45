#include "plugin/forms_windows.h"

#include "forms/about_box.h"
#include "forms/config_dialog.h"
#include "plugin/module_state.h"

namespace qbx::plugin {

FormsWindows::FormsWindows() { InstallWindows(this); }
FormsWindows::~FormsWindows() { InstallWindows(nullptr); }

bool FormsWindows::Config() { return forms::RunConfig(VersionText()); }
void FormsWindows::About() { forms::ShowAbout(); }

}  // namespace qbx::plugin
