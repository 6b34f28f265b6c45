// What lasts between calls for as long as the module stays loaded.
#pragma once

#include <string>

#include "platform/com/class_factory.h"

namespace qbx::plugin {

class ModuleWindows;

// Live objects of the module (Data objects, class factories) and server locks.
com::ModuleCount& Module();

// The encoder window's result as handed to Plugin: emptied at the start of each Plugin call and
// set from what the window's insert button handed over (the return of its modal showing).
extern std::u16string ResultText;

// "Glyphveil ver 1.0.32", from the version numbers the module carries.
std::u16string VersionText();

// The menu entry InitPlugin gives for a host window: "3", NUL, "Glyphveil".
std::u16string MenuEntry();

// The windows the module's Data objects use, or nullptr while none are installed.
ModuleWindows* InstalledWindows();
// Installs (or, with nullptr, removes) the module's windows; the caller keeps ownership.
void InstallWindows(ModuleWindows* windows);

}  // namespace qbx::plugin
