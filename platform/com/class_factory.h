// What an in-process server module needs around its classes: a count of live objects and server
// locks for DllCanUnloadNow, and a class factory.
//
//     qbx::com::ModuleCount g_module;                    // one per module
//     class Data final : public qbx::com::DualObject<Data, DataInterface> {
//         qbx::com::ModuleCount::Hold hold_{g_module};   // counted while the object lives
//         ...
//     };
//     // Pointers, not REFCLSID/REFIID: a C host may pass NULL, and a NULL reference is not C++.
//     extern "C" HRESULT DllGetClassObject(const CLSID* clsid, const IID* riid, void** ppv) {
//         return qbx::com::GetClassObject<Data>(CLSID_Data, clsid, riid, ppv, g_module);
//     }
//     extern "C" HRESULT DllCanUnloadNow() { return g_module.CanUnloadNow(); }
#pragma once

#include <atomic>
#include <new>

#include "platform/com/com.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"
#include "platform/com/nullable_ref.h"
#include "platform/com/unknown_object.h"

namespace qbx::com {

class ModuleCount {
public:
    void Lock() { ++objects_; }
    void Unlock() { --objects_; }
    // IClassFactory::LockServer. An unlock without a lock is ignored, so that a host's extra
    // unlock cannot let the module go while its objects live.
    void LockServer(bool lock) {
        if (lock) {
            ++serverLocks_;
            return;
        }
        long held = serverLocks_.load();
        while (held > 0 && !serverLocks_.compare_exchange_weak(held, held - 1)) {
        }
    }
    // S_OK when no object and no lock is left, else S_FALSE.
    HRESULT CanUnloadNow() const {
        return objects_.load() == 0 && serverLocks_.load() == 0 ? S_OK : S_FALSE;
    }

    // Counts the module as in use for its own lifetime.
    class Hold {
    public:
        explicit Hold(ModuleCount& module) : module_(module) { module_.Lock(); }
        ~Hold() { module_.Unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        ModuleCount& module_;
    };

private:
    std::atomic<long> objects_{0};
    std::atomic<long> serverLocks_{0};
};

// Makes objects of T (default-constructed with new, holding one reference). Aggregation is not
// supported. The factory itself counts as a module lock while it lives.
template <class T>
class ClassFactory final : public UnknownObject<ClassFactory<T>, IClassFactory> {
public:
    explicit ClassFactory(ModuleCount& module) : module_(module), hold_(module) {}

    bool Answers(REFIID riid) const { return riid == IID_IClassFactory; }

    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (!NullableAddress(&riid)) return E_INVALIDARG;
        if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
        return Guard([&]() -> HRESULT {
            T* object = new T();
            const HRESULT hr = object->QueryInterface(riid, ppv);
            object->Release();  // the caller's reference, if any, keeps it alive
            return hr;
        });
    }
    HRESULT LockServer(BOOL fLock) override {
        module_.LockServer(fLock != FALSE);
        return S_OK;
    }

private:
    ModuleCount& module_;
    ModuleCount::Hold hold_;
};

// DllGetClassObject for a module with the one class T whose id is `served`.
template <class T>
HRESULT GetClassObject(const CLSID& served, const CLSID* rclsid, const IID* riid, void** ppv,
                       ModuleCount& module) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (rclsid == nullptr || riid == nullptr) return E_INVALIDARG;
    if (!(*rclsid == served)) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) ClassFactory<T>(module);
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(*riid, ppv);
    factory->Release();
    return hr;
}

}  // namespace qbx::com
