// The module's entry points, the only symbols glyvel.qbx exports.
#include "plugin/module_exports.h"

#include <string>

#include "forms/about_box.h"
#include "forms/config_dialog.h"
#include "forms/decode_window.h"
#include "platform/com/class_factory.h"
#include "platform/com/registration.h"
#include "plugin/data.h"
#include "plugin/encoder_window.h"
#include "plugin/module_state.h"

namespace {

using namespace qbx::plugin;

// The module's windows: the one place that names the window classes.
class FormsEncoderWindow final : public EncoderWindow {
public:
    void Load() override { window_.Load(); }
    void SetAddressText(std::u16string_view text) override { window_.SetAddressText(text); }
    void SetLinkText(std::u16string_view text) override { window_.SetLinkText(text); }
    std::optional<std::u16string> ShowModal() override { return window_.ShowModal(); }

private:
    qbx::forms::DeCodeWindow window_;
};

class FormsWindows final : public ModuleWindows {
public:
    FormsWindows() { InstallWindows(this); }
    ~FormsWindows() { InstallWindows(nullptr); }
    FormsWindows(const FormsWindows&) = delete;
    FormsWindows& operator=(const FormsWindows&) = delete;

    EncoderWindow& DeCode() override { return deCode_; }
    bool Config() override { return qbx::forms::RunConfig(VersionText()); }
    void About() override { qbx::forms::ShowAbout(); }

private:
    FormsEncoderWindow deCode_;
};

// Installed while the module is loaded; unloading the module destroys the encoder window, which
// runs its unload step.
FormsWindows g_windows;

// The module's absolute path, found while it is being loaded: a module loaded by a relative path
// is known to the loader by that path only, and the host may change its current folder before
// it registers the module. The address of an entry point lies inside this module.
const std::string kLoadedPath =
    qbx::com::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));

qbx::com::ClassRegistration DataRegistration() {
    qbx::com::ClassRegistration r;
    r.clsid = CLSID_Data;
    r.progId = kProgId;
    r.description = kProgId;
    r.modulePath = kLoadedPath;
    r.typeLib = LIBID_glyvel;
    r.typeLibName = u"glyvel";
    r.typeLibVersion = u"1.0";
    r.interfaceId = IID__Data;
    r.interfaceName = u"_Data";
    return r;
}

}  // namespace

HRESULT DllGetClassObject(const CLSID* rclsid, const IID* riid, void** ppv) {
    return qbx::com::GetClassObject<Data>(CLSID_Data, rclsid, riid, ppv, Module());
}

HRESULT DllCanUnloadNow(void) { return Module().CanUnloadNow(); }

HRESULT DllRegisterServer(void) {
    return qbx::com::Guard([]() -> HRESULT {
        const qbx::com::ClassRegistration registration = DataRegistration();
        if (registration.modulePath.empty()) return SELFREG_E_CLASS;
        return qbx::com::RegisterInprocServer(registration);
    });
}

HRESULT DllUnregisterServer(void) {
    return qbx::com::Guard(
        [] { return qbx::com::UnregisterInprocServer(DataRegistration()); });
}
