// What the module needs of its windows, named by what Plugin, Config and About do with them and
// by no window class. module.cpp installs the real windows (module_state.h keeps them); a program that installs none gets
// E_NOTIMPL from the members that would show one.
#pragma once

#include <optional>
#include <string>

#include "anchor/selection_anchor.h"

namespace qbx::plugin {

// The encoder window frmDeCode, as Plugin drives it (over the form: plugin/forms_windows.cpp).
class EncoderWindow : public anchor::SelectionBoxes {
public:
    // Loads the window unless it is loaded; loading runs its start-up step. A failure (a
    // qbx::RuntimeError from the settings store) leaves the window unshown.
    virtual void Load() = 0;
    // Shows the window modally with no owner; returns once it is hidden or unloaded: with the
    // text the insert button handed over, or nullopt when the window closed without it.
    virtual std::optional<std::u16string> ShowModal() = 0;

protected:
    ~EncoderWindow() = default;
};

// The module's windows, each existing once per module.
class ModuleWindows {
public:
    virtual ~ModuleWindows() = default;
    virtual EncoderWindow& DeCode() = 0;  // created on first use
    // The settings entry point: true once the dialog has closed, false when it could not be
    // shown (the failure was shown to the user in a message box).
    virtual bool Config() = 0;
    virtual void About() = 0;             // the about box, returning when it closes
};

}  // namespace qbx::plugin
