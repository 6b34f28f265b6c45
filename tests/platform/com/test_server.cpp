// A small in-process server for the activation tests: class Calc with its dual interface, the
// four module entry points, and a count of live objects for DllCanUnloadNow.
#include <cstdlib>

#include "platform/com/class_factory.h"
#include "platform/com/registration.h"
#include "platform/module_path.h"
#include "tests/platform/com/calc.h"
#include "tests/platform/com/test_server.h"

namespace {

const CLSID kClsid = QBX_TEST_CLSID_INIT;
const GUID kLibid = QBX_TEST_LIBID_INIT;

qbx::com::ModuleCount g_module;

class ServerCalc final : public Calc {
    qbx::com::ModuleCount::Hold hold_{g_module};
};

qbx::com::ClassRegistration Registration() {
    qbx::com::ClassRegistration r;
    r.clsid = kClsid;
    r.progId = QBX_TEST_PROGID;
    r.description = u"Test calculator";
    r.typeLib = kLibid;
    r.typeLibName = u"qbxtest";
    r.interfaceId = IID_ICalc;
    r.interfaceName = u"ICalc";
    return r;
}

}  // namespace

extern "C" {

// Pointers rather than REFCLSID/REFIID: a C host may pass NULL.
__attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID* rclsid,
                                                                  const IID* riid, void** ppv) {
    // Lets a test free unused libraries at the worst moment: inside a creation, before this
    // module has a live object that would keep it loaded.
    if (std::getenv("QBX_TEST_FREE_DURING_CREATE") != nullptr) CoFreeUnusedLibraries();
    return qbx::com::GetClassObject<ServerCalc>(kClsid, rclsid, riid, ppv, g_module);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_module.CanUnloadNow(); }

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    qbx::com::ClassRegistration r = Registration();
    r.modulePath = qbx::CanonicalModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    if (r.modulePath.empty()) return SELFREG_E_CLASS;
    return FAILED(qbx::com::RegisterInprocServer(r)) ? SELFREG_E_CLASS : S_OK;
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return FAILED(qbx::com::UnregisterInprocServer(Registration())) ? SELFREG_E_CLASS : S_OK;
}

}
