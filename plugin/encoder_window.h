// What the module needs of its windows. The forms layer provides them; until it does, the module
// has none and the members that would show one report E_NOTIMPL.
#pragma once

#include "plugin/selection_anchor.h"

namespace qbx::plugin {

// The encoder window frmDeCode, as Plugin drives it.
class EncoderWindow : public SelectionBoxes {
public:
    // Loads the window unless it is loaded; loading runs its start-up step. A failure (a
    // qbx::RuntimeError from the settings store) leaves the window unshown.
    virtual void Load() = 0;
    // Shows the window modally with no owner; returns once it is hidden or unloaded. The window
    // sets ResultText from its insert button only.
    virtual void ShowModal() = 0;

protected:
    ~EncoderWindow() = default;
};

// The module's windows, each existing once per module.
class ModuleWindows {
public:
    virtual EncoderWindow& DeCode() = 0;  // created on first use
    virtual bool Config() = 0;            // the settings entry point, true when shown
    virtual void About() = 0;             // the about box, returning when it closes

protected:
    ~ModuleWindows() = default;
};

// The windows the module's Data objects use, or nullptr while none are installed.
ModuleWindows* InstalledWindows();
// Installs (or, with nullptr, removes) the module's windows; the caller keeps ownership.
void InstallWindows(ModuleWindows* windows);

}  // namespace qbx::plugin
