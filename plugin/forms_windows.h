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

class FormsEncoderWindow final : public EncoderWindow {
public:
    void Load() override;
    void SetAddressText(std::u16string_view text) override { window_.SetAddressText(text); }
    void SetLinkText(std::u16string_view text) override { window_.SetLinkText(text); }
    std::optional<std::u16string> ShowModal() override { return window_.ShowModal(); }

    // The window itself, for tests and tools.
    forms::DeCodeWindow& window() { return window_; }

private:
    forms::DeCodeWindow window_;
};

// Installs itself while it lives.
class FormsWindows final : public ModuleWindows {
public:
    FormsWindows();
    ~FormsWindows();
    FormsWindows(const FormsWindows&) = delete;
    FormsWindows& operator=(const FormsWindows&) = delete;

    FormsEncoderWindow& DeCode() override { return deCode_; }
    bool Config() override;
    void About() override;

private:
    FormsEncoderWindow deCode_;
};

}  // namespace qbx::plugin
