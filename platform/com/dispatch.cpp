/*
 * Serves IDispatch calls from a static member table: names are resolved to ids, and an invocation
 * is checked, converted and sent through the member's thunk. Convert turns each VARIANT into the
 * ArgValue its parameter kind needs, and the result comes back in a ResultValue that is handed to
 * the caller's VARIANT or freed. A failing slot leaves its description in the thread's last-error
 * info, which FillExcepInfo reads right after the call. TableTypeInfo offers the same table as an
 * ITypeInfo and forwards to the same functions, so lookups and calls through it follow the same
 * rules.
 */
#include "platform/com/dispatch.h"

#include <cstring>
#include <new>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/text/search.h"

namespace qbx::com {
namespace {

// Name of parameter `position` from the space-separated list, or empty.
std::u16string_view ParamNameAt(const DispatchMember& member, std::size_t position) {
    // paramCount is the limit even when the list holds more words, so a surplus name is never
    // reported.
    if (position >= member.paramCount || member.paramNames == nullptr) return {};
    std::u16string_view names = member.paramNames;
    std::size_t index = 0;
    while (!names.empty()) {
        const std::size_t space = names.find(u' ');
        const std::u16string_view word = names.substr(0, space);
        // Empty words from doubled spaces do not advance index. For "name count" and position 1,
        // "name" takes index 0 and "count" is returned.
        if (!word.empty() && index++ == position) return word;
        if (space == std::u16string_view::npos) break;
        names.remove_prefix(space + 1);
    }
    return {};
}

// Position of `name` among the member's parameter names, or DISPID_UNKNOWN.
DISPID ParamPosition(const DispatchMember& member, std::u16string_view name) {
    for (std::size_t i = 0; i < member.paramCount; ++i) {
        const std::u16string_view word = ParamNameAt(member, i);
        // A parameter without a name in the list yields an empty word, which must not match an
        // empty `name`.
        if (!word.empty() && text::EqualsIgnoreCase(word, name)) return static_cast<DISPID>(i);
    }
    return DISPID_UNKNOWN;
}

// Unwraps one level only. The result is null when the reference is null, and differs from &v
// exactly when a reference was followed, which Convert relies on to find the real storage.
const VARIANT* ThroughVariantRef(const VARIANT& v) {
    if (v.vt == (VT_BYREF | VT_VARIANT)) return v.pvarVal;
    return &v;
}

// Copying the bytes lets `where` have any alignment or declared type.
std::int16_t ReadI2(const void* where) {
    std::int16_t value;
    std::memcpy(&value, where, sizeof value);
    return value;
}

// Converts one argument; false means a type mismatch. `temp` holds a by-value copy for an
// in/out parameter.
bool Convert(const VARIANT& arg, ParamKind kind, ArgValue& out, LONG& temp) {
    const VARIANT* v = ThroughVariantRef(arg);
    if (v == nullptr) return false;
    switch (kind) {
        case ParamKind::InI4:
            switch (v->vt) {
                case VT_I4: out.i4 = v->lVal; return true;
                case VT_I2: out.i4 = ReadI2(v->reserved); return true;
                case VT_I4 | VT_BYREF:
                    if (!v->plVal) return false;
                    out.i4 = *v->plVal;
                    return true;
                case VT_I2 | VT_BYREF:
                    if (!v->byref) return false;
                    out.i4 = ReadI2(v->byref);
                    return true;
                default: return false;
            }
        // The slot writes through this pointer, so it must lead to a full LONG: the caller's own
        // or `temp`. VT_BYREF|VT_I2 is refused because the write would run past the caller's two
        // bytes.
        case ParamKind::RefI4:
            switch (v->vt) {
                case VT_I4 | VT_BYREF:
                    if (!v->plVal) return false;
                    out.refI4 = v->plVal;
                    return true;
                case VT_I4:
                    if (v != &arg) {
                        // VT_BYREF|VT_VARIANT holding a VT_I4: the caller's variant is the storage.
                        out.refI4 = const_cast<LONG*>(&v->lVal);
                        return true;
                    }
                    temp = v->lVal;
                    out.refI4 = &temp;
                    return true;
                case VT_I2:
                    if (v != &arg) return false;  // a LONG cannot be written into a short
                    temp = ReadI2(v->reserved);
                    out.refI4 = &temp;
                    return true;
                default: return false;
            }
        case ParamKind::InBstr:
            switch (v->vt) {
                // The string is borrowed, not copied: it still belongs to the caller's variant and
                // need only last for the call.
                case VT_BSTR: out.bstr = v->bstrVal; return true;
                case VT_BSTR | VT_BYREF:
                    if (!v->pbstrVal) return false;
                    out.bstr = *v->pbstrVal;
                    return true;
                case VT_EMPTY: out.bstr = nullptr; return true;
                default: return false;
            }
        case ParamKind::InBool:
            switch (v->vt) {
                case VT_BOOL: out.boolean = v->boolVal; return true;
                case VT_BOOL | VT_BYREF:
                    if (!v->pboolVal) return false;
                    out.boolean = *v->pboolVal;
                    return true;
                default: return false;
            }
    }
    return false;
}

// Overwrites the struct without freeing strings it may already hold, so a caller reusing one must
// free them first.
void FillExcepInfo(EXCEPINFO& info, HRESULT hr, const DispatchTable& table) {
    std::memset(&info, 0, sizeof info);
    info.wCode = 0;
    info.scode = hr;
    if (table.source) info.bstrSource = SysAllocString(table.source);
    const auto error = LastErrorInfo();
    // The description is used only if it was recorded for this very HRESULT. A slot may return a
    // failure of its own after a nested call left a different error behind.
    if (error && error->hresult == hr) {
        info.bstrDescription = SysAllocStringLen(error->description.data(),
                                                 static_cast<UINT>(error->description.size()));
    }
}

}  // namespace

// Returns a pointer into the table itself, and the first entry wins if an id occurs twice.
const DispatchMember* FindMember(const DispatchTable& table, DISPID id) {
    for (std::size_t i = 0; i < table.count; ++i) {
        if (table.members[i].id == id) return &table.members[i];
    }
    return nullptr;
}

VARTYPE VarTypeOf(ParamKind kind) {
    switch (kind) {
        case ParamKind::InI4: return VT_I4;
        case ParamKind::RefI4: return VT_I4 | VT_BYREF;
        case ParamKind::InBstr: return VT_BSTR;
        case ParamKind::InBool: return VT_BOOL;
    }
    return VT_EMPTY;
}

VARTYPE VarTypeOf(ResultKind kind) {
    switch (kind) {
        case ResultKind::None: return VT_EMPTY;
        case ResultKind::I4: return VT_I4;
        case ResultKind::Bstr: return VT_BSTR;
        case ResultKind::Bool: return VT_BOOL;
    }
    return VT_EMPTY;
}

// The first name selects the member and the rest name its parameters. For Greet (id 2, parameters
// "name count"), asking for "greet", "COUNT", "x" gives 2, 1, DISPID_UNKNOWN and the status
// DISP_E_UNKNOWNNAME.
HRESULT DispatchGetIDsOfNames(const DispatchTable& table, REFIID riid, LPOLESTR* rgszNames,
                              UINT cNames, DISPID* rgDispId) noexcept {
    if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (rgszNames == nullptr || rgDispId == nullptr) return E_POINTER;
    if (cNames == 0) return E_INVALIDARG;
    // Filled in before the lookup so that an unknown member leaves no id unset.
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;

    const DispatchMember* member = nullptr;
    if (rgszNames[0] != nullptr) {
        for (std::size_t i = 0; i < table.count && member == nullptr; ++i) {
            if (text::EqualsIgnoreCase(table.members[i].name, rgszNames[0])) {
                member = &table.members[i];
            }
        }
    }
    if (member == nullptr) return DISP_E_UNKNOWNNAME;
    rgDispId[0] = member->id;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < cNames; ++i) {
        if (rgszNames[i] != nullptr) rgDispId[i] = ParamPosition(*member, rgszNames[i]);
        // The loop goes on after an unknown name, so the remaining names still get their ids. A
        // null name keeps the DISPID_UNKNOWN set above.
        if (rgDispId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT DispatchInvoke(const DispatchTable& table, void* object, DISPID dispIdMember, REFIID riid,
                       WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                       EXCEPINFO* pExcepInfo, UINT* puArgErr) noexcept {
    if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (object == nullptr) return E_INVALIDARG;
    const DispatchMember* member = FindMember(table, dispIdMember);
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
    if ((wFlags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) return DISP_E_MEMBERNOTFOUND;
    if (pDispParams == nullptr) return E_INVALIDARG;
    if (pDispParams->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    const UINT count = pDispParams->cArgs;
    // The match is exact, as there are no optional arguments. It also keeps the loop within args
    // and temps, since Method rejects slots with more than kMaxDispatchParams parameters at
    // compile time.
    if (count != member->paramCount) return DISP_E_BADPARAMCOUNT;
    if (count > 0 && pDispParams->rgvarg == nullptr) return E_INVALIDARG;

    ArgValue args[kMaxDispatchParams] = {};
    // args may point into temps, so this array has to live until the slot has returned.
    LONG temps[kMaxDispatchParams] = {};
    for (UINT i = 0; i < count; ++i) {
        // With three arguments, i = 0 reads rgvarg[2]. Conversion runs in declaration order, so
        // the leftmost bad argument is the one reported, by its rgvarg index.
        const UINT position = count - 1 - i;  // rgvarg holds the last argument first
        if (!Convert(pDispParams->rgvarg[position], member->params[i], args[i], temps[i])) {
            if (puArgErr) *puArgErr = position;
            return DISP_E_TYPEMISMATCH;
        }
    }

    ResultValue result{};  // zeroed: a NULL BSTR, 0, VARIANT_FALSE
    // The slot guards itself; this guard only keeps an unguarded slot's exception inside.
    const HRESULT hr = Guard([&] { return member->call(object, args, &result); });

    // Guard clears the last-error info before the call, not after it, so whatever the slot's own
    // Guard recorded is still there for FillExcepInfo.
    if (FAILED(hr)) {
        // A slot may have stored a string before failing. The kind must be checked first because
        // the union's bytes are a BSTR for that kind alone.
        if (member->result == ResultKind::Bstr) SysFreeString(result.bstr);
        if (pExcepInfo) FillExcepInfo(*pExcepInfo, hr, table);
        // The slot's own HRESULT reaches the caller through EXCEPINFO's scode, not the return
        // value. pVarResult is left untouched.
        return DISP_E_EXCEPTION;
    }
    if (pVarResult == nullptr) {
        if (member->result == ResultKind::Bstr) SysFreeString(result.bstr);
        return hr;
    }
    // Sets VT_EMPTY, which is already the answer for ResultKind::None. VariantInit does not free
    // earlier contents, so the caller must clear a reused variant.
    VariantInit(pVarResult);
    switch (member->result) {
        case ResultKind::None: break;
        case ResultKind::I4:
            pVarResult->vt = VT_I4;
            pVarResult->lVal = result.i4;
            break;
        case ResultKind::Bstr:
            pVarResult->vt = VT_BSTR;
            // Ownership of the string passes to the caller, so it is not freed here.
            pVarResult->bstrVal = result.bstr;
            break;
        case ResultKind::Bool:
            pVarResult->vt = VT_BOOL;
            pVarResult->boolVal = result.boolean;
            break;
    }
    // Returns hr rather than S_OK so that other success codes, such as S_FALSE, get through.
    return hr;
}

namespace {

// The type description: a view of one static table.
class TableTypeInfo final : public UnknownObject<TableTypeInfo, ITypeInfo> {
public:
    explicit TableTypeInfo(const DispatchTable& table) : table_(table) {}

    bool Answers(REFIID riid) const { return riid == IID_ITypeInfo; }

    HRESULT GetFuncCount(UINT* pcFuncs) override {
        if (pcFuncs == nullptr) return E_POINTER;
        *pcFuncs = static_cast<UINT>(table_.count);
        return S_OK;
    }
    // Either out pointer may be null. The caller frees the name, and if its allocation fails
    // *pmemid is not written.
    HRESULT GetFuncName(UINT index, BSTR* pbstrName, DISPID* pmemid) override {
        if (pbstrName) *pbstrName = nullptr;
        if (index >= table_.count) return TYPE_E_ELEMENTNOTFOUND;
        const DispatchMember& member = table_.members[index];
        if (pbstrName) {
            *pbstrName = SysAllocString(member.name);
            if (*pbstrName == nullptr) return E_OUTOFMEMORY;
        }
        if (pmemid) *pmemid = member.id;
        return S_OK;
    }
    HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, DISPID* pMemId) override {
        // This method takes no riid, so IID_NULL is passed to satisfy the check in
        // DispatchGetIDsOfNames.
        return DispatchGetIDsOfNames(table_, IID_NULL, rgszNames, cNames, pMemId);
    }
    // pvInstance must be the pointer to the interface named in the member's slot: the thunk casts
    // the void* straight back to that type, with no check or adjustment.
    HRESULT Invoke(void* pvInstance, DISPID memid, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
        return DispatchInvoke(table_, pvInstance, memid, IID_NULL, wFlags, pDispParams, pVarResult,
                              pExcepInfo, puArgErr);
    }
    // *pcParams gets the full count even if cMax is smaller, so a call with a null rgvt and cMax 0
    // can ask for the size first. Greet reports 2, VT_BSTR and VT_BYREF|VT_I4, with result
    // VT_BSTR.
    HRESULT GetFuncSignature(UINT index, VARTYPE* rgvt, UINT cMax, UINT* pcParams,
                             VARTYPE* pvtResult) override {
        if (pcParams == nullptr || (rgvt == nullptr && cMax != 0)) return E_POINTER;
        if (index >= table_.count) return TYPE_E_ELEMENTNOTFOUND;
        const DispatchMember& member = table_.members[index];
        *pcParams = static_cast<UINT>(member.paramCount);
        for (UINT i = 0; i < cMax && i < member.paramCount; ++i) rgvt[i] = VarTypeOf(member.params[i]);
        if (pvtResult) *pvtResult = VarTypeOf(member.result);
        return S_OK;
    }
    HRESULT GetParamName(UINT index, UINT param, BSTR* pbstrName) override {
        if (pbstrName == nullptr) return E_POINTER;
        *pbstrName = nullptr;
        if (index >= table_.count) return TYPE_E_ELEMENTNOTFOUND;
        const std::u16string_view word = ParamNameAt(table_.members[index], param);
        // Covers an index past paramCount as well as a list with too few names.
        if (word.empty()) return TYPE_E_ELEMENTNOTFOUND;
        *pbstrName = SysAllocStringLen(word.data(), static_cast<UINT>(word.size()));
        return *pbstrName ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetInterface(BSTR* pbstrName, IID* piid) override {
        if (pbstrName == nullptr && piid == nullptr) return E_POINTER;
        if (pbstrName) {
            *pbstrName = SysAllocString(table_.interfaceName ? table_.interfaceName : u"");
            if (*pbstrName == nullptr) return E_OUTOFMEMORY;
        }
        if (piid) *piid = *table_.iid;
        return S_OK;
    }

private:
    // Held by reference, and callers may keep this object after the one that supplied it is gone,
    // so the table needs static lifetime.
    const DispatchTable& table_;
};

}  // namespace

HRESULT DispatchGetTypeInfo(const DispatchTable& table, UINT iTInfo, ITypeInfo** ppTInfo) noexcept {
    if (ppTInfo == nullptr) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    // The function is noexcept, so a throwing new would end the process. The object's initial
    // reference goes to the caller, hence no AddRef.
    auto* info = new (std::nothrow) TableTypeInfo(table);
    if (info == nullptr) return E_OUTOFMEMORY;
    *ppTInfo = info;
    return S_OK;
}

}  // namespace qbx::com
