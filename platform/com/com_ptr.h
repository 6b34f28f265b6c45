// qbx::ComPtr<T>: holds one reference to a COM object and releases it when done.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/com/com.h"

namespace qbx {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Adds a reference of its own; the caller keeps theirs.
    explicit ComPtr(T* ptr) : ptr_(ptr) {
        if (ptr_) ptr_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.ptr_) {}
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes over a reference the caller already owns (e.g. from CreateInstance).
    static ComPtr Attach(T* ptr) {
        ComPtr p;
        p.ptr_ = ptr;
        return p;
    }
    T* Detach() { return std::exchange(ptr_, nullptr); }

    void reset() {
        if (T* old = std::exchange(ptr_, nullptr)) old->Release();
    }

    // Address for an out parameter; releases what was held first.
    T** Out() {
        reset();
        return &ptr_;
    }
    // The same, typed for QueryInterface-style `void**` parameters.
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // QueryInterface for interface U identified by `iid`.
    template <class U>
    HRESULT As(REFIID iid, ComPtr<U>& out) const {
        if (!ptr_) return E_POINTER;
        return ptr_->QueryInterface(iid, out.OutVoid());
    }

private:
    T* ptr_ = nullptr;
};

}  // namespace qbx
