// glyvel.qbx loaded from the build as a host loads it, registered into a private hive.
#pragma once

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/posix_handles.h"
#include "plugin/data_interface.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace qbx::testing {

// Gives each test a loaded module, a COM session and a registry file in a temporary folder.
// QBX_REGISTRY is set while the members are built, ahead of SetUp, so it is in place before the
// module loads. Register has to precede Create, which finds the class through its ProgID.
inline const std::string kModulePath =
    std::filesystem::canonical(std::string(QBX_BINARY_DIR) + "/bin/glyvel.qbx").string();

// One hive file per test, the module loaded by path as a host loads it.
class ModuleHost : public ::testing::Test {
protected:
    void SetUp() override {
        module_.reset(dlopen(kModulePath.c_str(), RTLD_NOW | RTLD_LOCAL));
        ASSERT_TRUE(module_) << dlerror();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    }
    void TearDown() override {
        // Reverse order of SetUp: COM ends while the module is still mapped. Pointers local to a
        // test body are already released by then.
        CoUninitialize();
        module_.reset();
    }

    // Fn is a function type such as HRESULT(). The name must be exported, since the wrappers below
    // call the result at once.
    template <class Fn>
    Fn* Entry(const char* name) {
        return reinterpret_cast<Fn*>(dlsym(module_.get(), name));
    }
    HRESULT Register() { return Entry<HRESULT()>("DllRegisterServer")(); }
    HRESULT Unregister() { return Entry<HRESULT()>("DllUnregisterServer")(); }
    HRESULT CanUnloadNow() { return Entry<HRESULT()>("DllCanUnloadNow")(); }

    // ASSERT macros cannot be used in a function that returns a value, so a failure here can yield
    // an empty pointer; callers test it before use.
    qbx::ComPtr<IDispatch> Create() {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(u"glyvel.Data", &clsid), S_OK);
        EXPECT_TRUE(clsid == qbx::plugin::CLSID_Data);
        qbx::ComPtr<IDispatch> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   object.OutVoid()),
                  S_OK);
        return object;
    }

    // Stays ahead of dir_ and registry_, whose initialisers read it.
    const TempDir folder_{"glyvel_host"};
    const std::string dir_ = folder_.path().string();
    const ScopedEnv registry_{"QBX_REGISTRY", folder_.File("registry.sqlite")};
    UniqueModule module_;
};

}  // namespace qbx::testing
