// IUnknown for a heap object that implements one COM interface.
//
//     class Factory final : public qbx::com::UnknownObject<Factory, IClassFactory> {
//     public:
//         bool Answers(REFIID riid) const { return riid == IID_IClassFactory; }
//         ...
//     };
//
// QueryInterface hands out the one interface pointer for IID_IUnknown and for every IID that
// `Self::Answers` accepts. The object is made with new holding one reference; the last Release
// deletes it.
#pragma once

#include <atomic>

#include "platform/com/com.h"
#include "platform/com/guid.h"
#include "platform/com/nullable_ref.h"

namespace qbx::com {

template <class Self, class Interface>
class UnknownObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (!NullableAddress(&riid)) return E_INVALIDARG;
        if (riid == IID_IUnknown || static_cast<const Self*>(this)->Answers(riid)) {
            *ppv = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    UnknownObject() = default;
    // Virtual so that the last Release destroys the whole object. New virtual members come after
    // the interface's slots, so the COM layout stays as declared.
    virtual ~UnknownObject() = default;

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace qbx::com
