// VARIANT arguments built in one expression, for callers of IDispatch::Invoke. None of them
// owns what it points to: a string stays owned by its Bstr, a reference by its variable. A result
// that does own something (a BSTR an Invoke returned) goes into a UniqueVariant.
#pragma once

#include "platform/com/com.h"

namespace qbx::com {

// Owns one VARIANT: empty when made; whatever it holds when it goes is freed (VariantClear).
class UniqueVariant {
public:
    UniqueVariant() { VariantInit(&variant_); }
    ~UniqueVariant() { VariantClear(&variant_); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;

    // For an out parameter such as Invoke's pVarResult: the variant must be empty or owned here.
    VARIANT* get() { return &variant_; }
    const VARIANT& operator*() const { return variant_; }
    const VARIANT* operator->() const { return &variant_; }

private:
    VARIANT variant_;
};

inline VARIANT EmptyVariant() {
    VARIANT v;
    VariantInit(&v);
    return v;
}

inline VARIANT LongVariant(LONG value) {
    VARIANT v = EmptyVariant();
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

inline VARIANT BoolVariant(VARIANT_BOOL value) {
    VARIANT v = EmptyVariant();
    v.vt = VT_BOOL;
    v.boolVal = value;
    return v;
}

inline VARIANT StringVariant(BSTR borrowed) {
    VARIANT v = EmptyVariant();
    v.vt = VT_BSTR;
    v.bstrVal = borrowed;
    return v;
}

inline VARIANT LongRefVariant(LONG* where) {
    VARIANT v = EmptyVariant();
    v.vt = VT_I4 | VT_BYREF;
    v.plVal = where;
    return v;
}

inline VARIANT VariantRefVariant(VARIANT* inner) {
    VARIANT v = EmptyVariant();
    v.vt = VT_VARIANT | VT_BYREF;
    v.pvarVal = inner;
    return v;
}

}  // namespace qbx::com
