// libFuzzer target: Invoke's argument decoding on the test class of the dispatch tests (members
// with I4, in/out I4, BSTR and Boolean parameters and results). Arguments of any type, count
// and form, named or not, by value or by reference (through valid storage), under any flags.
// Invoke must answer with one of its documented results, fill the result and EXCEPINFO only as
// documented, and leak nothing (the sanitizers check the rest).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/error_info.h"
#include "tests/platform/com/calc.h"

namespace {

constexpr VARTYPE kTypes[] = {VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_BSTR, VT_DISPATCH,
                              VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN, 0x7F, 0x0FFF};
constexpr DISPID kIds[] = {kAddId, kGreetId, kNegateId, kFailId, kTouchId, 0, -1, 3};

// Storage that by-reference arguments point into; lives for one call.
struct Storage {
    LONG longs[16]{};
    VARIANT_BOOL bools[16]{};
    BSTR bstrs[16]{};
    VARIANT inner[16]{};
    ~Storage() {
        for (BSTR s : bstrs) SysFreeString(s);
        for (VARIANT& v : inner) VariantClear(&v);
    }
};

std::u16string Text(FuzzedDataProvider& in) {
    const std::string bytes = in.ConsumeRandomLengthString(16);
    return std::u16string(bytes.begin(), bytes.end());
}

// A by-value argument of type `vt`; only BSTRs own anything (freed by VariantClear).
void FillByValue(FuzzedDataProvider& in, VARTYPE vt, VARIANT& v) {
    v.vt = vt;
    if (vt == VT_BSTR) {
        const std::u16string text = Text(in);
        v.bstrVal = in.ConsumeBool() ? SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))
                                     : nullptr;
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        v.punkVal = nullptr;  // no object to hand over; a null interface pointer
    } else {
        v.lVal = in.ConsumeIntegral<LONG>();
    }
}

void FillArgument(FuzzedDataProvider& in, Storage& store, std::size_t i, VARIANT& v) {
    const VARTYPE vt = in.PickValueInArray(kTypes);
    if (!in.ConsumeBool()) {
        FillByValue(in, vt, v);
        return;
    }
    v.vt = static_cast<VARTYPE>(vt | VT_BYREF);
    switch (vt) {
    case VT_I2:
    case VT_I4:
    case VT_ERROR:
        store.longs[i] = in.ConsumeIntegral<LONG>();
        v.plVal = &store.longs[i];
        break;
    case VT_BOOL:
        store.bools[i] = in.ConsumeIntegral<VARIANT_BOOL>();
        v.pboolVal = &store.bools[i];
        break;
    case VT_BSTR: {
        const std::u16string text = Text(in);
        store.bstrs[i] = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        v.pbstrVal = &store.bstrs[i];
        break;
    }
    case VT_VARIANT:
        FillByValue(in, in.PickValueInArray(kTypes), store.inner[i]);
        v.pvarVal = &store.inner[i];
        break;
    default:
        v.byref = &store.longs[i];  // some valid memory for types Invoke does not take
        break;
    }
}

bool Documented(HRESULT hr) {
    switch (hr) {
    case S_OK:
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_NONAMEDARGS:
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_TYPEMISMATCH:
    case DISP_E_EXCEPTION:
    case DISP_E_UNKNOWNINTERFACE:
    case E_INVALIDARG:
        return true;
    default:
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const DISPID id = in.ConsumeBool() ? in.PickValueInArray(kIds) : in.ConsumeIntegral<DISPID>();
    const WORD flags = in.ConsumeBool() ? WORD{DISPATCH_METHOD} : in.ConsumeIntegral<WORD>();
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 5);
    const std::size_t named = in.ConsumeIntegralInRange<std::size_t>(0, count);
    const bool wantResult = in.ConsumeBool();
    const bool nullParams = in.ConsumeIntegralInRange(0, 15) == 0;

    Storage store;
    std::vector<VARIANT> args(count);
    std::vector<DISPID> names(named);
    for (std::size_t i = 0; i < count; ++i) {
        std::memset(&args[i], 0, sizeof args[i]);
        FillArgument(in, store, i, args[i]);
    }
    for (DISPID& n : names) n = in.ConsumeIntegralInRange<DISPID>(-2, 3);
    DISPPARAMS params{args.data(), names.empty() ? nullptr : names.data(),
                      static_cast<UINT>(count), static_cast<UINT>(named)};

    Calc* calc = new Calc();
    VARIANT result;
    std::memset(&result, 0, sizeof result);
    result.vt = VT_EMPTY;
    qbx::com::ExcepInfo excep;
    UINT argErr = 0xFFFFFFFFu;
    const HRESULT hr = calc->Invoke(id, IID_NULL, 0, flags, nullParams ? nullptr : &params,
                                    wantResult ? &result : nullptr, &excep, &argErr);
    if (!Documented(hr)) std::abort();
    if (hr == DISP_E_TYPEMISMATCH && argErr >= count) std::abort();
    if (hr != DISP_E_EXCEPTION && (excep.bstrSource || excep.bstrDescription)) std::abort();
    if (hr != S_OK && result.vt != VT_EMPTY) std::abort();
    if (hr == S_OK && wantResult && result.vt != VT_EMPTY && result.vt != VT_I4 &&
        result.vt != VT_BSTR && result.vt != VT_BOOL)
        std::abort();
    VariantClear(&result);
    for (VARIANT& v : args) VariantClear(&v);
    calc->Release();
    return 0;
}
