// Dual interfaces from one table of members.
//
// A class declares its interface as a struct deriving from IDispatch with its own slots as pure
// virtual members, in slot order, each returning HRESULT; a result is a trailing out pointer:
//
//     struct ICalc : IDispatch {
//         virtual HRESULT Add(LONG a, LONG b, LONG* result) = 0;                 // in I4, in I4
//         virtual HRESULT Greet(BSTR name, LONG* count, BSTR* result) = 0;       // in BSTR, in/out I4
//         virtual HRESULT Reset() = 0;
//     };
//
// and one table that names them; parameter kinds are read off the slot's signature, the result
// kind is given (LONG* last: result or in/out argument, only the table can say):
//
//     const qbx::com::DispatchMember kCalcMembers[] = {
//         qbx::com::Method<&ICalc::Add, qbx::com::ResultKind::I4>(u"Add", 1, u"a b"),
//         qbx::com::Method<&ICalc::Greet, qbx::com::ResultKind::Bstr>(u"Greet", 2, u"name count"),
//         qbx::com::Method<&ICalc::Reset>(u"Reset", 3),
//     };
//     const qbx::com::DispatchTable kCalcTable{IID_ICalc, u"ICalc", u"calc.Calc", kCalcMembers};
//
// The object derives from DualObject, which supplies IUnknown and IDispatch, and implements the
// slots, wrapping each body in qbx::com::Guard so that a qbx::RuntimeError leaves as its HRESULT:
//
//     class Calc final : public qbx::com::DualObject<Calc, ICalc> {
//     public:
//         static const qbx::com::DispatchTable& DispatchInfo() { return kCalcTable; }
//         HRESULT Add(LONG a, LONG b, LONG* result) override {
//             return qbx::com::Guard([&] { *result = Sum(a, b); });
//         }
//         ...
//     };
//
// Invoke calls the very vtable slot that a vtable caller calls (through the member pointer in
// the table), so both paths run the same code. Invoke's rules:
// - riid must be IID_NULL (else DISP_E_UNKNOWNINTERFACE; a NULL riid from C: E_INVALIDARG);
//   unknown id: DISP_E_MEMBERNOTFOUND; wFlags must include DISPATCH_METHOD or DISPATCH_PROPERTYGET (else DISP_E_MEMBERNOTFOUND);
//   named arguments: DISP_E_NONAMEDARGS; wrong count: DISP_E_BADPARAMCOUNT; NULL pDispParams
//   (or NULL rgvarg with arguments): E_INVALIDARG.
// - Arguments come in reverse order in rgvarg. Accepted forms per kind, each also through
//   VT_BYREF|VT_VARIANT: in I4: VT_I4, VT_I2 (widened), and their VT_BYREF forms; in/out I4:
//   VT_BYREF|VT_I4 (the slot writes straight into the caller's LONG), or VT_I4/VT_I2 by value
//   (the slot gets a temporary; nothing is written back); in BSTR: VT_BSTR, VT_BYREF|VT_BSTR,
//   VT_EMPTY (an empty string); in Bool: VT_BOOL, VT_BYREF|VT_BOOL. Anything else:
//   DISP_E_TYPEMISMATCH with *puArgErr = the argument's index in rgvarg.
// - The result goes to pVarResult (VT_I4, VT_BSTR or VT_BOOL; VT_EMPTY for none); with a NULL
//   pVarResult it is discarded.
// - A failed slot gives DISP_E_EXCEPTION with EXCEPINFO: wCode 0, scode = the slot's HRESULT
//   (0x800A0000 | number for a runtime error), bstrSource = the table's source, bstrDescription =
//   the runtime error's description (NULL for failures that carry none). The caller frees the
//   EXCEPINFO strings. A slot that throws instead of guarding is caught here as well, but only
//   Guard inside the slot protects the vtable path.
// GetIDsOfNames matches member and parameter names without regard to letter case; an unknown name
// gives DISP_E_UNKNOWNNAME with DISPID_UNKNOWN in its slot; a parameter's id is its position.
// GetTypeInfoCount is 1 and GetTypeInfo(0) describes the table (see ITypeInfo in com.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/com.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"
#include "platform/com/nullable_ref.h"
#include "platform/com/unknown_object.h"

namespace qbx::com {

enum class ParamKind : std::uint8_t { InI4, RefI4, InBstr, InBool };
enum class ResultKind : std::uint8_t { None, I4, Bstr, Bool };

// One argument in the form its slot takes.
union ArgValue {
    LONG i4;
    LONG* refI4;
    BSTR bstr;
    VARIANT_BOOL boolean;
};

// Where a slot writes its result.
union ResultValue {
    BSTR bstr;  // first, so that value-initialising zeroes the whole union
    LONG i4;
    VARIANT_BOOL boolean;
};

// Calls one slot on `object` (the interface pointer) with converted arguments.
using MemberThunk = HRESULT (*)(void* object, const ArgValue* args, ResultValue* result);

inline constexpr std::size_t kMaxDispatchParams = 16;

struct DispatchMember {
    const char16_t* name;
    DISPID id;
    const char16_t* paramNames;  // separated by spaces; may be empty
    std::size_t paramCount;
    ParamKind params[kMaxDispatchParams];
    ResultKind result;
    MemberThunk call;
};

struct DispatchTable {
    template <std::size_t N>
    constexpr DispatchTable(const IID& iid, const char16_t* interfaceName, const char16_t* source,
                            const DispatchMember (&members)[N])
        : iid(&iid), interfaceName(interfaceName), source(source), members(members), count(N) {}

    const IID* iid;                 // the dual interface's id
    const char16_t* interfaceName;  // e.g. u"_Data"
    const char16_t* source;         // EXCEPINFO::bstrSource, e.g. u"glyvel.Data"
    const DispatchMember* members;
    std::size_t count;
};

// The table's entry with dispatch id `id`, or nullptr.
const DispatchMember* FindMember(const DispatchTable& table, DISPID id);

// IDispatch on behalf of an object described by `table`; `object` is its interface pointer.
HRESULT DispatchGetIDsOfNames(const DispatchTable& table, REFIID riid, LPOLESTR* rgszNames,
                              UINT cNames, DISPID* rgDispId) noexcept;
HRESULT DispatchInvoke(const DispatchTable& table, void* object, DISPID dispIdMember, REFIID riid,
                       WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                       EXCEPINFO* pExcepInfo, UINT* puArgErr) noexcept;
// A new type description of `table` (iTInfo must be 0: else DISP_E_BADINDEX).
HRESULT DispatchGetTypeInfo(const DispatchTable& table, UINT iTInfo, ITypeInfo** ppTInfo) noexcept;

// VARTYPE that ITypeInfo reports for a parameter or result kind.
VARTYPE VarTypeOf(ParamKind kind);
VARTYPE VarTypeOf(ResultKind kind);

namespace detail {

template <class T>
struct ParamKindOf {
    static_assert(sizeof(T) == 0, "slot parameter must be LONG, LONG*, BSTR or VARIANT_BOOL");
};
template <>
struct ParamKindOf<LONG> {
    static constexpr ParamKind value = ParamKind::InI4;
};
template <>
struct ParamKindOf<LONG*> {
    static constexpr ParamKind value = ParamKind::RefI4;
};
template <>
struct ParamKindOf<BSTR> {
    static constexpr ParamKind value = ParamKind::InBstr;
};
template <>
struct ParamKindOf<VARIANT_BOOL> {
    static constexpr ParamKind value = ParamKind::InBool;
};

template <ResultKind R>
struct ResultPointer;
template <>
struct ResultPointer<ResultKind::I4> {
    using type = LONG*;
    static LONG* Get(ResultValue* r) { return &r->i4; }
};
template <>
struct ResultPointer<ResultKind::Bstr> {
    using type = BSTR*;
    static BSTR* Get(ResultValue* r) { return &r->bstr; }
};
template <>
struct ResultPointer<ResultKind::Bool> {
    using type = VARIANT_BOOL*;
    static VARIANT_BOOL* Get(ResultValue* r) { return &r->boolean; }
};

template <class T>
T ArgAs(const ArgValue& v) {
    if constexpr (std::is_same_v<T, LONG>) return v.i4;
    else if constexpr (std::is_same_v<T, LONG*>) return v.refI4;
    else if constexpr (std::is_same_v<T, BSTR>) return v.bstr;
    else return v.boolean;
}

template <class Sig>
struct SlotTraits;
template <class I, class... Ps>
struct SlotTraits<HRESULT (I::*)(Ps...)> {
    using Interface = I;
    using Params = std::tuple<Ps...>;
    static constexpr std::size_t arity = sizeof...(Ps);
};

template <auto Slot, ResultKind R>
struct Binding {
    using Traits = SlotTraits<decltype(Slot)>;
    using Interface = typename Traits::Interface;
    static constexpr std::size_t kArgs = Traits::arity - (R == ResultKind::None ? 0 : 1);
    static_assert(kArgs <= kMaxDispatchParams, "too many parameters");

    template <std::size_t I>
    using Param = std::tuple_element_t<I, typename Traits::Params>;

    static constexpr bool ResultMatches() {
        if constexpr (R == ResultKind::None) return true;
        else return std::is_same_v<Param<Traits::arity - 1>, typename ResultPointer<R>::type>;
    }
    static_assert(ResultMatches(), "the slot's last parameter must point to the result kind");

    template <std::size_t... Is>
    static HRESULT Call(void* object, const ArgValue* args, ResultValue* result,
                        std::index_sequence<Is...>) {
        auto* self = static_cast<Interface*>(object);
        if constexpr (R == ResultKind::None) {
            (void)result;
            return (self->*Slot)(ArgAs<Param<Is>>(args[Is])...);
        } else {
            return (self->*Slot)(ArgAs<Param<Is>>(args[Is])..., ResultPointer<R>::Get(result));
        }
    }
    static HRESULT Thunk(void* object, const ArgValue* args, ResultValue* result) {
        return Call(object, args, result, std::make_index_sequence<kArgs>{});
    }

    template <std::size_t... Is>
    static constexpr DispatchMember Make(const char16_t* name, DISPID id,
                                         const char16_t* paramNames, std::index_sequence<Is...>) {
        return DispatchMember{name,  id, paramNames, kArgs, {ParamKindOf<Param<Is>>::value...},
                              R,     &Thunk};
    }
};

}  // namespace detail

// A table entry for interface slot `Slot` (e.g. &ICalc::Add) whose result is of kind `R`.
template <auto Slot, ResultKind R = ResultKind::None>
constexpr DispatchMember Method(const char16_t* name, DISPID id, const char16_t* paramNames = u"") {
    using B = detail::Binding<Slot, R>;
    return B::Make(name, id, paramNames, std::make_index_sequence<B::kArgs>{});
}

// IUnknown and IDispatch for `Derived`, which implements the slots of `Interface` and provides
// `static const DispatchTable& DispatchInfo()`. Objects live on the heap (new) with one
// reference at creation; the last Release deletes them.
template <class Derived, class Interface>
class DualObject : public UnknownObject<DualObject<Derived, Interface>, Interface> {
public:
    // IDispatch and the dual interface itself both get the one interface pointer.
    bool Answers(REFIID riid) const {
        return riid == IID_IDispatch || riid == *Derived::DispatchInfo().iid;
    }

    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (pctinfo == nullptr) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
        return DispatchGetTypeInfo(Derived::DispatchInfo(), iTInfo, ppTInfo);
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                          DISPID* rgDispId) override {
        if (!NullableAddress(&riid)) return E_INVALIDARG;
        return DispatchGetIDsOfNames(Derived::DispatchInfo(), riid, rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
        if (!NullableAddress(&riid)) return E_INVALIDARG;
        return DispatchInvoke(Derived::DispatchInfo(), static_cast<Interface*>(this), dispIdMember,
                              riid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    }

protected:
    DualObject() = default;
};

}  // namespace qbx::com
