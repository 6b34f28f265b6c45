// The module's entry points, the only symbols glyvel.qbx exports.
#include "plugin/module_exports.h"

#include <memory>
#include <string>

#include "platform/com/class_factory.h"
#include "platform/com/registration.h"
#include "platform/module_path.h"
#include "plugin/data.h"
#include "plugin/forms_windows.h"

namespace {

using namespace qbx::plugin;

// Installed while the module is loaded; unloading the module destroys the encoder window, which
// runs its unload step.
const std::unique_ptr<ModuleWindows> g_windows = InstallFormsWindows();

// The module's absolute path, found while it is being loaded: a module loaded by a relative path
// is known to the loader by that path only, and the host may change its current folder before
// it registers the module. The address of an entry point lies inside this module.
const std::string kLoadedPath =
    qbx::CanonicalModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));

qbx::com::ClassRegistration DataRegistration() {
    qbx::com::ClassRegistration r;
    r.clsid = CLSID_Data;
    r.progId = kProgId;
    r.description = kProgId;
    r.modulePath = kLoadedPath;
    r.typeLib = LIBID_glyvel;
    r.typeLibName = u"glyvel";
    r.typeLibVersion = u"1.0";
    r.interfaceId = IID_DataInterface;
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
