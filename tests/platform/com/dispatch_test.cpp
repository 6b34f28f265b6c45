// The dual-interface helper: names, every Invoke error, argument forms, by-reference write-back,
// results, runtime errors, the type description, and that Invoke runs the vtable's code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <limits>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "tests/platform/com/calc.h"

namespace {

using qbx::Bstr;
using qbx::ComPtr;

// The union names no 16-bit member: a VT_I2 keeps its value in the first two bytes.
VARIANT I2(std::int16_t value) {
    VARIANT v = qbx::com::EmptyVariant();
    v.vt = VT_I2;
    // Only two bytes are written, so the value has to be read back as a signed 16-bit number and
    // widened from there; reading a whole LONG would not give -3 for a stored -3.
    std::memcpy(v.reserved, &value, sizeof value);
    return v;
}
VARIANT I4(LONG value) { return qbx::com::LongVariant(value); }
VARIANT RefI4(LONG* where) { return qbx::com::LongRefVariant(where); }
// The tests never clear the variants built by these helpers. The string stays with its Bstr owner,
// which they keep alive over the call.
VARIANT Str(BSTR bstr) { return qbx::com::StringVariant(bstr); }
VARIANT Bool(VARIANT_BOOL value) { return qbx::com::BoolVariant(value); }
VARIANT RefVariant(VARIANT* inner) { return qbx::com::VariantRefVariant(inner); }
VARIANT Empty() { return qbx::com::EmptyVariant(); }

// Calls by id with arguments given in declaration order (reversed here, as callers do).
struct Call {
    HRESULT hr = S_OK;
    // Owns whatever Invoke stores, so a returned string is released with the Call. Each invocation
    // in these tests uses a fresh one.
    qbx::com::UniqueVariant result;
    qbx::com::ExcepInfo excep;
    // Starts at a value no argument index has, so an index that Invoke failed to report cannot
    // pass for 0 or 1.
    UINT argErr = 0xFFFFFFFFu;
};

// Arguments {a, b} are sent as [b, a], and argErr counts in that sent order: with two arguments, 1
// means the first declared and 0 the second. The variants are copies, so only by-reference
// arguments can change the caller's data.
void InvokeInto(Call& call, IDispatch* object, DISPID id, std::vector<VARIANT> args,
                WORD flags = DISPATCH_METHOD) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    call.hr = object->Invoke(id, IID_NULL, 0, flags, &params, call.result.get(), &call.excep,
                             &call.argErr);
}

class DispatchTest : public ::testing::Test {
protected:
    // A new object already carries one reference, which Attach takes over without adding another.
    ComPtr<Calc> calc = ComPtr<Calc>::Attach(new Calc(&destroyed));
    int destroyed = 0;
};

TEST_F(DispatchTest, NamesMatchWithoutRegardToCase) {
    const char16_t* names[] = {u"Add", u"add", u"ADD", u"gReEt", u"negate", u"TOUCH"};
    // Runs parallel to names: entry i is the id expected for name i.
    const DISPID ids[] = {kAddId, kAddId, kAddId, kGreetId, kNegateId, kTouchId};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        LPOLESTR name = const_cast<LPOLESTR>(names[i]);
        // No member has id 0, so a lookup that reports success without writing the id is caught.
        DISPID id = 0;
        EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        EXPECT_EQ(id, ids[i]);
    }
}

TEST(DispatchNames, CaseIsIgnoredBeyondAscii) {
    // A table can be searched without any object, which lets this test use non-ASCII names that
    // the calculator does not have.
    const qbx::com::DispatchMember members[] = {
        qbx::com::Method<&ICalc::Add, qbx::com::ResultKind::I4>(u"Сумма", 10, u"Первое Второе"),
        qbx::com::Method<&ICalc::Touch>(u"Größe", 11),
    };
    const qbx::com::DispatchTable table{IID_ICalc, u"ICalc", u"calc", members};
    // The first name selects the member and the second one of its parameters. "второе" is the
    // second in "Первое Второе", hence position 1.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"СУММА"), const_cast<LPOLESTR>(u"второе")};
    DISPID ids[2] = {};
    EXPECT_EQ(qbx::com::DispatchGetIDsOfNames(table, IID_NULL, names, 2, ids), S_OK);
    EXPECT_EQ(ids[0], 10);
    EXPECT_EQ(ids[1], 1);
    LPOLESTR upper = const_cast<LPOLESTR>(u"GRÖSSE");  // no folding of ß to ss
    EXPECT_EQ(qbx::com::DispatchGetIDsOfNames(table, IID_NULL, &upper, 1, ids), DISP_E_UNKNOWNNAME);
    // Here ß stays as it is and only the other letters change case, so the two names have the same
    // length and match.
    LPOLESTR sameLetters = const_cast<LPOLESTR>(u"GRÖßE");
    EXPECT_EQ(qbx::com::DispatchGetIDsOfNames(table, IID_NULL, &sameLetters, 1, ids), S_OK);
    EXPECT_EQ(ids[0], 11);
}

TEST_F(DispatchTest, ParameterNamesGiveTheirPositions) {
    // The first entry names the member, the others its parameters in any order. Positions count
    // from 0 in declaration order, so "COUNT" gives 1 and "Name" gives 0.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"greet"), const_cast<LPOLESTR>(u"COUNT"),
                        const_cast<LPOLESTR>(u"Name")};
    DISPID ids[3] = {};
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
    EXPECT_EQ(ids[0], kGreetId);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);

    // One unknown parameter fails the whole call, but only its own entry becomes DISPID_UNKNOWN.
    // The names around it are still resolved.
    names[1] = const_cast<LPOLESTR>(u"nobody");
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], kGreetId);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    EXPECT_EQ(ids[2], 0);
}

TEST_F(DispatchTest, GetIDsOfNamesRefusals) {
    // Add does have a parameter "a", but without a known member there is nothing to look it up in,
    // so both entries become DISPID_UNKNOWN. The initial 7s show that both are really written.
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Subtract"), const_cast<LPOLESTR>(u"a")};
    DISPID ids[2] = {7, 7};
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, unknown, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);

    // A null entry counts as an unknown name, whereas a null array or a null id pointer is
    // E_POINTER.
    LPOLESTR nullName[] = {nullptr};
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, nullName, 1, 0, ids), DISP_E_UNKNOWNNAME);
    LPOLESTR add[] = {const_cast<LPOLESTR>(u"Add")};
    // The interface id argument is reserved and has to be IID_NULL; even a valid interface id is
    // refused.
    EXPECT_EQ(calc->GetIDsOfNames(IID_IUnknown, add, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, nullptr, 1, 0, ids), E_POINTER);
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, add, 1, 0, nullptr), E_POINTER);
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, add, 0, 0, ids), E_INVALIDARG);
}

TEST_F(DispatchTest, InvokeErrorPaths) {
    Bstr text(u"x");
    LONG l = 0;
    // Arguments are listed in declaration order but argErr in sent order. "First of two wrong"
    // passes {string, 2}, which is sent as [2, string], so the bad argument has index 1.
    struct Case {
        const char* what;
        DISPID id;
        std::vector<VARIANT> args;
        WORD flags;
        HRESULT expected;
        UINT argErr;  // checked for DISP_E_TYPEMISMATCH
    } cases[] = {
        {"unknown id", 99, {}, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND, 0},
        {"property put", kTouchId, {}, DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND, 0},
        {"too few", kAddId, {I4(1)}, DISPATCH_METHOD, DISP_E_BADPARAMCOUNT, 0},
        {"too many", kTouchId, {I4(1)}, DISPATCH_METHOD, DISP_E_BADPARAMCOUNT, 0},
        {"first of two wrong", kAddId, {Str(text.get()), I4(2)}, DISPATCH_METHOD,
         DISP_E_TYPEMISMATCH, 1},
        {"second of two wrong", kAddId, {I4(1), Bool(VARIANT_TRUE)}, DISPATCH_METHOD,
         DISP_E_TYPEMISMATCH, 0},
        {"string wanted", kGreetId, {I4(1), RefI4(&l)}, DISPATCH_METHOD, DISP_E_TYPEMISMATCH, 1},
        {"in/out wanted", kGreetId, {Str(text.get()), Str(text.get())}, DISPATCH_METHOD,
         DISP_E_TYPEMISMATCH, 0},
        {"by-ref NULL", kGreetId, {Str(text.get()), RefI4(nullptr)}, DISPATCH_METHOD,
         DISP_E_TYPEMISMATCH, 0},
        {"Boolean wanted", kNegateId, {I4(1)}, DISPATCH_METHOD, DISP_E_TYPEMISMATCH, 0},
        {"empty for a number", kAddId, {I4(1), Empty()}, DISPATCH_METHOD, DISP_E_TYPEMISMATCH, 0},
        {"variant ref to NULL", kFailId, {RefVariant(nullptr)}, DISPATCH_METHOD,
         DISP_E_TYPEMISMATCH, 0},
    };
    for (Case& c : cases) {
        Call call;
        InvokeInto(call, calc.get(), c.id, c.args, c.flags);
        EXPECT_EQ(call.hr, c.expected) << c.what;
        // The index has meaning only for a type mismatch, so the other errors do not check it.
        if (c.expected == DISP_E_TYPEMISMATCH) {
            EXPECT_EQ(call.argErr, c.argErr) << c.what;
        }
        EXPECT_EQ(call.result->vt, VT_EMPTY) << c.what;
    }
    // Neither the by-reference count nor the touch counter moved, which shows that the checks come
    // before the member is called.
    EXPECT_EQ(l, 0);
    EXPECT_EQ(calc->touches, 0);
}

TEST_F(DispatchTest, InvokeRefusesBadCallShapes) {
    VARIANT args[2] = {I4(1), I4(2)};
    DISPID named = 0;
    // Two arguments of which one is named: positional arguments alone are supported, so this is
    // refused although the count fits Add.
    DISPPARAMS withNames{args, &named, 2, 1};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(calc->Invoke(kAddId, IID_NULL, 0, DISPATCH_METHOD, &withNames, &result, nullptr,
                           nullptr),
              DISP_E_NONAMEDARGS);
    EXPECT_EQ(calc->Invoke(kAddId, IID_NULL, 0, DISPATCH_METHOD, nullptr, &result, nullptr, nullptr),
              E_INVALIDARG);
    // Claims two arguments but gives no array, which has to be refused before the array is read.
    DISPPARAMS noArray{nullptr, nullptr, 2, 0};
    EXPECT_EQ(calc->Invoke(kAddId, IID_NULL, 0, DISPATCH_METHOD, &noArray, &result, nullptr, nullptr),
              E_INVALIDARG);
    // Correct in itself, so the refusal that follows can only come from the interface id.
    DISPPARAMS good{args, nullptr, 2, 0};
    EXPECT_EQ(calc->Invoke(kAddId, IID_IDispatch, 0, DISPATCH_METHOD, &good, &result, nullptr,
                           nullptr),
              DISP_E_UNKNOWNINTERFACE);
    // A type mismatch with no puArgErr is still reported.
    VARIANT wrong[2] = {Bool(VARIANT_TRUE), I4(2)};
    DISPPARAMS mismatch{wrong, nullptr, 2, 0};
    EXPECT_EQ(calc->Invoke(kAddId, IID_NULL, 0, DISPATCH_METHOD, &mismatch, &result, nullptr,
                           nullptr),
              DISP_E_TYPEMISMATCH);
    // All the calls above shared this variant, so none of them may have stored a result on its way
    // to failing.
    EXPECT_EQ(result.vt, VT_EMPTY);
}

// Values may arrive directly, as a 16-bit integer, by reference, or through a reference to another
// variant, which may itself hold a short: 5 + (-3) gives 2. The result is VT_I4 in every case.
TEST_F(DispatchTest, AcceptedArgumentForms) {
    LONG seven = 7;
    VARIANT inner = I4(5);
    VARIANT innerShort = I2(-3);
    struct Case {
        const char* what;
        VARIANT a, b;
        LONG sum;
    } cases[] = {
        {"I4", I4(2), I4(3), 5},
        {"I2 widened", I2(-2), I4(3), 1},
        {"by reference", RefI4(&seven), I4(1), 8},
        {"through a variant reference", RefVariant(&inner), RefVariant(&innerShort), 2},
    };
    for (Case& c : cases) {
        Call call;
        InvokeInto(call, calc.get(), kAddId, {c.a, c.b});
        // Stops here on failure, because the result would hold no number to compare.
        ASSERT_EQ(call.hr, S_OK) << c.what;
        EXPECT_EQ(call.result->vt, VT_I4) << c.what;
        EXPECT_EQ(call.result->lVal, c.sum) << c.what;
    }
    // Method and property-get calls both reach a member.
    Call get;
    InvokeInto(get, calc.get(), kAddId, {I4(1), I4(1)}, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    EXPECT_EQ(get.hr, S_OK);
    Call get2;
    InvokeInto(get2, calc.get(), kAddId, {I4(1), I4(1)}, DISPATCH_PROPERTYGET);
    EXPECT_EQ(get2.hr, S_OK);
}

TEST_F(DispatchTest, StringAndBooleanArgumentsAndResults) {
    Bstr name(u"Мир");
    // Shared by the three Greet calls below, each of which adds one, so it ends at 3.
    LONG count = 0;
    Call byValue;
    InvokeInto(byValue, calc.get(), kGreetId, {Str(name.get()), RefI4(&count)});
    ASSERT_EQ(byValue.hr, S_OK);
    ASSERT_EQ(byValue.result->vt, VT_BSTR);
    EXPECT_EQ(Bstr::View(byValue.result->bstrVal), u"Hello, Мир");

    // Only the pointer is copied. The string still belongs to name, and refName must not be
    // treated as its owner.
    BSTR callers = name.get();
    VARIANT refName;
    VariantInit(&refName);
    refName.vt = VT_BSTR | VT_BYREF;
    refName.pbstrVal = &callers;
    Call byRef;
    InvokeInto(byRef, calc.get(), kGreetId, {refName, RefI4(&count)});
    EXPECT_EQ(Bstr::View(byRef.result->bstrVal), u"Hello, Мир");

    Call empty;
    // An empty variant is accepted where a string is wanted and reads as no text, although the
    // same variant is a type mismatch for a number.
    InvokeInto(empty, calc.get(), kGreetId, {Empty(), RefI4(&count)});
    EXPECT_EQ(Bstr::View(empty.result->bstrVal), u"Hello, ");
    EXPECT_EQ(count, 3);

    Call negate;
    InvokeInto(negate, calc.get(), kNegateId, {Bool(VARIANT_FALSE)});
    ASSERT_EQ(negate.result->vt, VT_BOOL);
    EXPECT_EQ(negate.result->boolVal, VARIANT_TRUE);
    // The flag is read through the pointer, so true comes back as false just as it would by value.
    VARIANT_BOOL flag = VARIANT_TRUE;
    VARIANT refFlag;
    VariantInit(&refFlag);
    refFlag.vt = VT_BOOL | VT_BYREF;
    refFlag.pboolVal = &flag;
    Call negateRef;
    InvokeInto(negateRef, calc.get(), kNegateId, {refFlag});
    EXPECT_EQ(negateRef.result->boolVal, VARIANT_FALSE);

    Call none;
    InvokeInto(none, calc.get(), kTouchId, {});
    EXPECT_EQ(none.hr, S_OK);
    // Touch declares no result kind, so Invoke leaves the result empty even though the call
    // succeeds.
    EXPECT_EQ(none.result->vt, VT_EMPTY);
    EXPECT_EQ(calc->touches, 1);
}

TEST_F(DispatchTest, ByReferenceArgumentsAreWrittenBack) {
    Bstr name(u"n");
    LONG count = 41;
    Call direct;
    // Invoke passes the caller's own LONG to the member, so 41 becomes 42 in place.
    InvokeInto(direct, calc.get(), kGreetId, {Str(name.get()), RefI4(&count)});
    ASSERT_EQ(direct.hr, S_OK);
    EXPECT_EQ(count, 42);

    // A variant passed by reference is the storage itself.
    VARIANT holder = I4(10);
    Call viaVariant;
    // The count is updated inside holder, from 10 to 11, and its type remains VT_I4.
    InvokeInto(viaVariant, calc.get(), kGreetId, {Str(name.get()), RefVariant(&holder)});
    ASSERT_EQ(viaVariant.hr, S_OK);
    EXPECT_EQ(holder.vt, VT_I4);
    EXPECT_EQ(holder.lVal, 11);

    // Two steps lead to the number here: the argument refers to refHolder, which refers to count.
    // Both are followed, and 42 becomes 43.
    VARIANT refHolder = RefI4(&count);
    Call viaVariantRef;
    InvokeInto(viaVariantRef, calc.get(), kGreetId, {Str(name.get()), RefVariant(&refHolder)});
    EXPECT_EQ(count, 43);

    // A count that cannot grow is an overflow error, the caller's LONG stays and no text leaks.
    LONG full = std::numeric_limits<LONG>::max();
    Call overflow;
    InvokeInto(overflow, calc.get(), kGreetId, {Str(name.get()), RefI4(&full)});
    EXPECT_EQ(overflow.hr, DISP_E_EXCEPTION);
    // Invoke itself reports DISP_E_EXCEPTION, and the actual status is in scode: 0x800A0006 is
    // runtime error 6.
    EXPECT_EQ(overflow.excep.scode, static_cast<HRESULT>(0x800A0006u));
    EXPECT_EQ(full, std::numeric_limits<LONG>::max());
    EXPECT_EQ(overflow.result->vt, VT_EMPTY);

    // By value: the member still runs, the caller's variant keeps its value.
    std::vector<VARIANT> args = {I4(5), Str(name.get())};  // reversed already
    // Built by hand so that args stays visible after the call; InvokeInto would work on a copy.
    // The count is therefore args[0] and the name args[1].
    DISPPARAMS params{args.data(), nullptr, 2, 0};
    qbx::com::UniqueVariant result;
    EXPECT_EQ(calc->Invoke(kGreetId, IID_NULL, 0, DISPATCH_METHOD, &params, result.get(), nullptr,
                           nullptr),
              S_OK);
    // The member increments a temporary, so the 5 in the caller's variant does not become 6.
    EXPECT_EQ(args[0].lVal, 5);

    // A NULL pVarResult discards the result (no leak under the sanitizers).
    EXPECT_EQ(calc->Invoke(kGreetId, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                           nullptr),
              S_OK);
}

TEST_F(DispatchTest, RuntimeErrorBecomesAnExceptionWithItsDescription) {
    Call call;
    InvokeInto(call, calc.get(), kFailId, {I4(13)});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(static_cast<std::uint32_t>(call.excep.scode), 0x800A000Du);
    // EXCEPINFO reports an error in either wCode or scode; with scode filled, wCode has to be 0.
    EXPECT_EQ(call.excep.wCode, 0);
    EXPECT_EQ(Bstr::View(call.excep.bstrDescription), u"Ошибка 3");
    // Comes from the class name in the dispatch table, not from the thrown error.
    EXPECT_EQ(Bstr::View(call.excep.bstrSource), u"calc.Calc");
    EXPECT_EQ(call.result->vt, VT_EMPTY);

    Call overflow;
    // The sum would be one past the largest LONG, so Add throws Overflow, whose own text becomes
    // the description.
    InvokeInto(overflow, calc.get(), kAddId, {I4(0x7FFFFFFF), I4(1)});
    EXPECT_EQ(overflow.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(static_cast<std::uint32_t>(overflow.excep.scode), 0x800A0006u);
    EXPECT_EQ(Bstr::View(overflow.excep.bstrDescription), u"Overflow");

    // A failure that is not a runtime error carries its status and no description.
    Call other;
    // Fail(0) throws an int, for which Guard yields E_FAIL and keeps no error details, so there is
    // no text to hand over.
    InvokeInto(other, calc.get(), kFailId, {I4(0)});
    EXPECT_EQ(other.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(other.excep.scode, E_FAIL);
    EXPECT_EQ(other.excep.bstrDescription, nullptr);

    // Without an EXCEPINFO the call still fails the same way.
    VARIANT arg = I4(5);
    // With a single argument, the address of one variant serves as the array.
    DISPPARAMS params{&arg, nullptr, 1, 0};
    EXPECT_EQ(calc->Invoke(kFailId, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              DISP_E_EXCEPTION);
}

TEST_F(DispatchTest, VtableCallLeavesTheErrorInTheSlot) {
    // A direct call has no EXCEPINFO: it returns the status itself, and the number and text have
    // to be fetched from the last-error slot.
    EXPECT_EQ(static_cast<std::uint32_t>(calc->Fail(5)), 0x800A0005u);
    LONG number = 0;
    BSTR description = nullptr;
    EXPECT_EQ(QbxGetLastErrorInfo(&number, &description), S_OK);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(Bstr::View(description), u"Ошибка 5");
    SysFreeString(description);

    LONG sum = 0;
    // A successful guarded call empties the slot, so the failure before it can no longer be
    // mistaken for its outcome.
    EXPECT_EQ(calc->Add(1, 2, &sum), S_OK);
    EXPECT_EQ(QbxGetLastErrorInfo(&number, nullptr), S_FALSE);
}

// Overrides one slot: Invoke must reach the override, since it calls through the vtable.
class Tripler : public Calc {
public:
    HRESULT Add(LONG a, LONG b, LONG* result) override {
        *result = 3 * (a + b);
        return S_OK;
    }
};

TEST_F(DispatchTest, InvokeRunsTheVtableSlot) {
    // Passes no destruction counter, which the constructor allows.
    auto tripler = ComPtr<Tripler>::Attach(new Tripler);
    Call call;
    InvokeInto(call, tripler.get(), kAddId, {I4(2), I4(3)});
    // The override gives 3 * (2 + 3) = 15; a call bound to Calc::Add would give 5.
    EXPECT_EQ(call.result->lVal, 15);

    // The same inputs give the same outputs on both paths, through the ICalc vtable a host sees.
    ICalc* asHostSees = calc.get();
    // A negative, a zero and a positive input give -1, 4 and 21 on both paths.
    for (LONG a : {-5, 0, 17}) {
        LONG direct = 0;
        ASSERT_EQ(asHostSees->Add(a, 4, &direct), S_OK);
        Call viaInvoke;
        InvokeInto(viaInvoke, calc.get(), kAddId, {I4(a), I4(4)});
        EXPECT_EQ(viaInvoke.result->lVal, direct);
    }
    asHostSees->Touch();
    Call touch;
    InvokeInto(touch, calc.get(), kTouchId, {});
    // One touch came through the vtable and one through Invoke, and both reached the same object.
    EXPECT_EQ(calc->touches, 2);
}

TEST_F(DispatchTest, QueryInterfaceAndLifetime) {
    void* p = nullptr;
    // A borrowed pointer with no reference of its own, so it must not be used once calc is reset
    // below.
    IDispatch* self = calc.get();
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_ICalc}) {
        ASSERT_EQ(self->QueryInterface(*iid, &p), S_OK);
        EXPECT_EQ(p, static_cast<void*>(self));  // dual: one pointer for all
        // Gives back the reference that QueryInterface added. Without it the counts of 2 and 1
        // checked below would be too high and the reset would not destroy the object.
        static_cast<IUnknown*>(p)->Release();
    }
    // Any non-null value will do: it shows that a refused query sets the pointer to null and does
    // not just leave it alone.
    p = &p;
    EXPECT_EQ(self->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(self->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(self->AddRef(), 2u);
    EXPECT_EQ(self->Release(), 1u);
    // Drops the last reference, so the destructor runs exactly once and increments the counter.
    calc.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(DispatchTest, TypeInfoDescribesTheTable) {
    UINT count = 0;
    EXPECT_EQ(calc->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(calc->GetTypeInfoCount(nullptr), E_POINTER);

    // A non-null placeholder that is never dereferenced; it makes the null check after the bad
    // index meaningful.
    ITypeInfo* raw = reinterpret_cast<ITypeInfo*>(&raw);
    EXPECT_EQ(calc->GetTypeInfo(1, 0, &raw), DISP_E_BADINDEX);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(calc->GetTypeInfo(0, 0, nullptr), E_POINTER);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(calc->GetTypeInfo(0, 0, info.Out()), S_OK);

    UINT funcs = 0;
    ASSERT_EQ(info->GetFuncCount(&funcs), S_OK);
    ASSERT_EQ(funcs, std::size(kCalcMembers));
    Bstr name;
    DISPID id = 0;
    // Functions are addressed by their position in kCalcMembers, not by id: index 1 is Greet,
    // whose id happens to be 2.
    ASSERT_EQ(info->GetFuncName(1, name.Out(), &id), S_OK);
    EXPECT_EQ(name.view(), u"Greet");
    EXPECT_EQ(id, kGreetId);
    // Positions run from 0 to funcs - 1, so the count itself is the first one out of range.
    EXPECT_EQ(info->GetFuncName(funcs, name.Out(), &id), TYPE_E_ELEMENTNOTFOUND);

    VARTYPE types[4] = {};
    UINT params = 0;
    VARTYPE result = 0;
    ASSERT_EQ(info->GetFuncSignature(1, types, 4, &params, &result), S_OK);
    // The result is reported apart from the parameters: Greet takes three C++ arguments but has
    // two parameters, and its in/out count is marked with VT_BYREF.
    EXPECT_EQ(params, 2u);
    EXPECT_EQ(types[0], VT_BSTR);
    EXPECT_EQ(types[1], VT_I4 | VT_BYREF);
    EXPECT_EQ(result, VT_BSTR);
    // A null array is fine with a capacity of 0, as Touch has no parameters to store. VT_EMPTY
    // stands for no result.
    ASSERT_EQ(info->GetFuncSignature(4, nullptr, 0, &params, &result), S_OK);
    EXPECT_EQ(params, 0u);
    EXPECT_EQ(result, VT_EMPTY);
    ASSERT_EQ(info->GetFuncSignature(2, types, 4, &params, &result), S_OK);
    EXPECT_EQ(types[0], VT_BOOL);
    EXPECT_EQ(result, VT_BOOL);
    // A capacity of 4 promises room that a null array does not have, so this is refused.
    EXPECT_EQ(info->GetFuncSignature(0, nullptr, 4, &params, &result), E_POINTER);

    ASSERT_EQ(info->GetParamName(1, 1, name.Out()), S_OK);
    EXPECT_EQ(name.view(), u"count");
    // Greet's parameters are at 0 and 1, and Touch has none, so index 2 for the one and index 0
    // for the other are both past the end.
    EXPECT_EQ(info->GetParamName(1, 2, name.Out()), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(info->GetParamName(4, 0, name.Out()), TYPE_E_ELEMENTNOTFOUND);

    IID iid{};
    ASSERT_EQ(info->GetInterface(name.Out(), &iid), S_OK);
    EXPECT_EQ(name.view(), u"ICalc");
    EXPECT_TRUE(iid == IID_ICalc);

    LPOLESTR negate = const_cast<LPOLESTR>(u"NEGATE");
    ASSERT_EQ(info->GetIDsOfNames(&negate, 1, &id), S_OK);
    EXPECT_EQ(id, kNegateId);

    VARIANT args[2] = {I4(20), I4(22)};
    // The type description can also make the call itself. It is not bound to an object, so the
    // instance is passed in, and a null one is refused.
    DISPPARAMS dp{args, nullptr, 2, 0};
    VARIANT sum;
    VariantInit(&sum);
    ASSERT_EQ(info->Invoke(static_cast<ICalc*>(calc.get()), kAddId, DISPATCH_METHOD, &dp, &sum,
                           nullptr, nullptr),
              S_OK);
    EXPECT_EQ(sum.lVal, 42);
    EXPECT_EQ(info->Invoke(nullptr, kAddId, DISPATCH_METHOD, &dp, &sum, nullptr, nullptr),
              E_INVALIDARG);
}

}  // namespace
