// The module's real windows behind the narrow interface of encoder_window.h: the one place in
// plugin/ that names the window classes. module.cpp installs one for as long as the module is
// loaded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "forms/decode_window.h"
#include "plugin/encoder_window.h"

namespace qbx::plugin {

// The forms' windows; the encoder window is forms::DeCodeWindow itself, seen as Plugin drives
// it. Installs itself while it lives.
class FormsWindows final : public ModuleWindows, private EncoderWindow {
public:
    FormsWindows();
    ~FormsWindows();
    FormsWindows(const FormsWindows&) = delete;
    FormsWindows& operator=(const FormsWindows&) = delete;

    EncoderWindow& DeCode() override { return *this; }
    bool Config() override;
    void About() override;

    // The encoder window itself, for tests and tools.
    forms::DeCodeWindow& window() { return deCode_; }

private:
    // EncoderWindow.
    void Load() override;
    void SetAddressText(std::u16string_view text) override { deCode_.SetAddressText(text); }
    void SetLinkText(std::u16string_view text) override { deCode_.SetLinkText(text); }
    std::optional<std::u16string> ShowModal() override { return deCode_.ShowModal(); }

    forms::DeCodeWindow deCode_;
};

}  // namespace qbx::plugin
