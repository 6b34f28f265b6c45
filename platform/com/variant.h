// VARIANT arguments built in one expression, for callers of IDispatch::Invoke. None of them
// owns what it points to: a string stays owned by its Bstr, a reference by its variable.
#pragma once

#include "platform/com/com.h"

namespace qbx::com {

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
