// A stand-in for the module's windows: an encoder window whose modal showing runs a script
// given by the test, and settings and about entry points that count their calls.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime_error.h"
#include "plugin/encoder_window.h"
#include "plugin/module_state.h"

namespace qbx::plugin::testing {

class ScriptedEncoderWindow : public EncoderWindow {
public:
    // Like the real window: loading runs the start-up step once; the boxes keep their texts
    // while the window is only hidden.
    bool loaded = false;
    int startUps = 0;
    int showings = 0;
    std::u16string address;
    std::u16string linkText;
    std::u16string result;
    std::optional<RuntimeError> startUpFailure;
    // What the insert button handed over during the current showing.
    std::optional<std::u16string> inserted;
    // Runs while the window is "shown"; the window's buttons are the members below.
    std::function<void(ScriptedEncoderWindow&)> script;

    void Load() override {
        if (loaded) return;
        if (startUpFailure) throw *startUpFailure;
        loaded = true;
        ++startUps;
    }
    void SetAddressText(std::u16string_view text) override { address = text; }
    void SetLinkText(std::u16string_view text) override { linkText = text; }
    std::optional<std::u16string> ShowModal() override {
        ++showings;
        inserted.reset();
        if (script) script(*this);
        return inserted;
    }

    // The insert button: hands the result box's text over and hides the window.
    void PressInsert() { inserted = result; }
    // The close button: hides the window.
    void PressClose() {}
    // The close picture: unloads the window.
    void Unload() {
        loaded = false;
        address.clear();
        linkText.clear();
        result.clear();
    }
};

class ScriptedWindows : public ModuleWindows {
public:
    ScriptedEncoderWindow deCode;
    int configCalls = 0;
    int aboutCalls = 0;
    bool configResult = true;

    EncoderWindow& DeCode() override { return deCode; }
    bool Config() override {
        ++configCalls;
        return configResult;
    }
    void About() override { ++aboutCalls; }
};

// Installs the windows for one test and removes them afterwards.
class InstalledFor {
public:
    explicit InstalledFor(ModuleWindows& windows) { InstallWindows(&windows); }
    ~InstalledFor() { InstallWindows(nullptr); }
    InstalledFor(const InstalledFor&) = delete;
    InstalledFor& operator=(const InstalledFor&) = delete;
};

}  // namespace qbx::plugin::testing
