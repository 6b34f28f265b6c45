// The module's real windows behind the interfaces of encoder_window.h: the one place in plugin/
// that names the forms. module.cpp installs them for as long as the module is loaded.
#pragma once

#include <memory>

#include "plugin/encoder_window.h"

namespace qbx::forms {
class FrmDeCode;
}

namespace qbx::plugin {

// Installs the forms' windows while the returned object lives. Their encoder window is the
// form forms::FrmDeCode, built when it is first loaded and built anew after an unload, so that
// the next load starts afresh; hidden, it stays as it is.
std::unique_ptr<ModuleWindows> InstallFormsWindows();

// The encoder window's form of `windows` (made by InstallFormsWindows) while it is loaded, or
// nullptr: for tests and tools.
forms::FrmDeCode* LoadedDeCode(ModuleWindows& windows);

}  // namespace qbx::plugin
