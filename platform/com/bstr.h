// qbx::Bstr: sole owner of one BSTR, freed with SysFreeString.
#pragma once

#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/com.h"

namespace qbx {

class Bstr {
public:
    Bstr() = default;
    // Copies the text, embedded NULs included; throws std::bad_alloc when allocation fails.
    explicit Bstr(std::u16string_view text) : bstr_(Copy(text)) {}
    Bstr(const Bstr& other) : bstr_(other.bstr_ ? Copy(other.view()) : nullptr) {}
    Bstr(Bstr&& other) noexcept : bstr_(std::exchange(other.bstr_, nullptr)) {}
    Bstr& operator=(Bstr other) noexcept {
        std::swap(bstr_, other.bstr_);
        return *this;
    }
    ~Bstr() { SysFreeString(bstr_); }

    // Takes ownership of a BSTR allocated by SysAllocString*.
    static Bstr Attach(BSTR bstr) {
        Bstr owner;
        owner.bstr_ = bstr;
        return owner;
    }
    // Gives up ownership; the caller frees the result.
    BSTR Detach() { return std::exchange(bstr_, nullptr); }

    // Address to receive a BSTR from an out parameter; frees what was held first.
    BSTR* Out() {
        SysFreeString(std::exchange(bstr_, nullptr));
        return &bstr_;
    }

    BSTR get() const { return bstr_; }
    UINT length() const { return SysStringLen(bstr_); }
    std::u16string_view view() const { return {bstr_ ? bstr_ : u"", length()}; }
    std::u16string str() const { return std::u16string(view()); }
    explicit operator bool() const { return bstr_ != nullptr; }

    // A NULL BSTR is the empty string, as automation treats it.
    static std::u16string_view View(BSTR bstr) { return {bstr ? bstr : u"", SysStringLen(bstr)}; }

private:
    static BSTR Copy(std::u16string_view text) {
        if (text.size() > 0xFFFFFFFFu / sizeof(OLECHAR)) throw std::bad_alloc();
        BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (copy == nullptr) throw std::bad_alloc();
        return copy;
    }

    BSTR bstr_ = nullptr;
};

}  // namespace qbx
