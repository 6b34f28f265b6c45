// VARIANT initialisation and clearing for the types automation callers pass to this platform.
#include "platform/com/com.h"

namespace {

// Types that VariantClear knows; anything else is refused untouched.
bool IsKnownBase(VARTYPE base) {
    switch (base) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_VARIANT:
        case VT_UNKNOWN:
            return true;
        default:
            return false;
    }
}

}  // namespace

QBX_BEGIN_C

void VariantInit(VARIANT* pvarg) {
    if (pvarg == nullptr) return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

HRESULT VariantClear(VARIANT* pvarg) {
    if (pvarg == nullptr) return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    if (vt & VT_BYREF) {
        // A reference points at the caller's storage: nothing here to free.
        const VARTYPE base = static_cast<VARTYPE>(vt & ~VT_BYREF);
        if (!IsKnownBase(base) || base == VT_EMPTY || base == VT_NULL) return DISP_E_BADVARTYPE;
    } else {
        switch (vt) {
            case VT_EMPTY:
            case VT_NULL:
            case VT_I2:
            case VT_I4:
            case VT_ERROR:
            case VT_BOOL:
                break;
            case VT_BSTR:
                SysFreeString(pvarg->bstrVal);
                break;
            case VT_UNKNOWN:
            case VT_DISPATCH: {
                IUnknown* unknown = vt == VT_UNKNOWN ? pvarg->punkVal : pvarg->pdispVal;
                if (unknown != nullptr) unknown->Release();
                break;
            }
            default:
                // VT_VARIANT exists only by reference.
                return DISP_E_BADVARTYPE;
        }
    }
    pvarg->vt = VT_EMPTY;
    pvarg->byref = nullptr;
    return S_OK;
}

QBX_END_C
