#include "plugin/forms_windows.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "forms/about_box.h"
#include "forms/config_dialog.h"
#include "forms/decode_window.h"
#include "platform/ui/form.h"
#include "plugin/module_state.h"

namespace qbx::plugin {
namespace {

// The installed windows; the encoder window Plugin drives is the form itself, kept here.
class ModuleForms final : public ModuleWindows, private EncoderWindow {
public:
    ModuleForms() { InstallWindows(this); }
    ~ModuleForms() { InstallWindows(nullptr); }
    ModuleForms(const ModuleForms&) = delete;
    ModuleForms& operator=(const ModuleForms&) = delete;

    EncoderWindow& DeCode() override { return *this; }
    bool Config() override { return forms::RunConfig(VersionText()); }
    void About() override { forms::ShowAbout(); }

    forms::FrmDeCode* Loaded() const { return form_ && form_->form().Loaded() ? form_.get() : nullptr; }
    // Unloads the encoder window if it is loaded (its unload step runs).
    void Unload() {
        if (forms::FrmDeCode* form = Loaded()) form->form().Unload();
    }

private:
    // EncoderWindow. A failing start-up step (the settings store's error) leaves nothing loaded;
    // the next call starts again.
    void Load() override;
    void SetAddressText(std::u16string_view text) override {
        FillFromSelection([](forms::FrmDeCode& w) -> ui::TextBox& { return w.txtAddr; }, text);
    }
    void SetLinkText(std::u16string_view text) override {
        FillFromSelection([](forms::FrmDeCode& w) -> ui::TextBox& { return w.txtText; }, text);
    }
    // The hidden window keeps its result for the next call, but a result made of another address
    // or text than the selection brings is not this selection's link: it is emptied (which
    // disables copy and insert) so that Insert cannot put it over the new selection.
    void FillFromSelection(ui::TextBox& (*box_of)(forms::FrmDeCode&), std::u16string_view text) {
        Load();
        ui::TextBox& box = box_of(*form_);
        if (box.Text() == text) return;
        box.SetText(std::u16string(text));
        form_->txtResult.SetText(std::u16string());
    }
    std::optional<std::u16string> ShowModal() override {
        Load();
        std::optional<std::u16string> inserted = form_->ShowModal();
        DropUnloaded();
        return inserted;
    }

    // Drops a form that was unloaded (not while its handlers may still run).
    void DropUnloaded() {
        if (form_ && !form_->form().Loaded()) form_.reset();
    }

    std::unique_ptr<forms::FrmDeCode> form_;
};

// Unloads the encoder window when the process exits or the module is unloaded (an atexit
// handler of a module runs when it is unloaded), so its unload step stores the address. It is
// registered after the window first loaded, so it runs before the platform's state that loading
// brought up (the registry, the application) is torn down; the static destructors that run
// after that find the window unloaded.
void UnloadAtExit() {
    if (auto* windows = dynamic_cast<ModuleForms*>(InstalledWindows())) windows->Unload();
}

void ModuleForms::Load() {
    DropUnloaded();
    if (!form_) {
        // Before any surface exists, so that the buttons draw their captions with the desktop's
        // fonts.
        ui::EnsureApplication();
        form_ = std::make_unique<forms::FrmDeCode>();
    }
    try {
        form_->form().Load();
    } catch (...) {
        form_.reset();  // nothing of a failed load stays
        throw;
    }
    static const bool registered = std::atexit(&UnloadAtExit) == 0;
    (void)registered;
}

}  // namespace

std::unique_ptr<ModuleWindows> InstallFormsWindows() { return std::make_unique<ModuleForms>(); }

forms::FrmDeCode* LoadedDeCode(ModuleWindows& windows) {
    auto* forms = dynamic_cast<ModuleForms*>(&windows);
    return forms != nullptr ? forms->Loaded() : nullptr;
}

}  // namespace qbx::plugin
