// A small dual-interface class for the tests: the way a class declares itself with the
// dispatch helper. Its constants have internal linkage, so that the test server module holds no
// process-wide (GNU unique) symbols that would keep it from unloading.
#pragma once

#include <limits>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"

// {6A1F0C52-3B7E-4D21-9E40-57C1D2A8B301}
constexpr IID IID_ICalc = {0x6A1F0C52, 0x3B7E, 0x4D21,
                                  {0x9E, 0x40, 0x57, 0xC1, 0xD2, 0xA8, 0xB3, 0x01}};

// Declaration order fixes the vtable slots, which follow those of IDispatch. Moving or inserting a
// method changes the binary interface for callers compiled against the old order.
struct ICalc : IDispatch {
    virtual HRESULT Add(LONG a, LONG b, LONG* result) = 0;
    // Increments *count and returns "Hello, " + name.
    virtual HRESULT Greet(BSTR name, LONG* count, BSTR* result) = 0;
    virtual HRESULT Negate(VARIANT_BOOL flag, VARIANT_BOOL* result) = 0;
    // Raises runtime error `number`; 0 throws something that is not a runtime error.
    virtual HRESULT Fail(LONG number) = 0;
    virtual HRESULT Touch() = 0;
};

// The ids are neither consecutive nor equal to table positions, so a lookup that used an id as an
// index would fail.
enum : DISPID { kAddId = 1, kGreetId = 2, kNegateId = 0x60030002, kFailId = 4, kTouchId = 5 };

// Each entry ties a vtable slot to its name, id and space-separated parameter names. A ResultKind
// marks the last pointer as the result; that is how Greet's count stays a parameter while its
// BSTR* does not. Type information reports members by their position here.
const qbx::com::DispatchMember kCalcMembers[] = {
    qbx::com::Method<&ICalc::Add, qbx::com::ResultKind::I4>(u"Add", kAddId, u"a b"),
    qbx::com::Method<&ICalc::Greet, qbx::com::ResultKind::Bstr>(u"Greet", kGreetId, u"name count"),
    qbx::com::Method<&ICalc::Negate, qbx::com::ResultKind::Bool>(u"Negate", kNegateId, u"flag"),
    qbx::com::Method<&ICalc::Fail>(u"Fail", kFailId, u"number"),
    qbx::com::Method<&ICalc::Touch>(u"Touch", kTouchId),
};
// The third string is reported as the error source when Invoke fails with an exception.
const qbx::com::DispatchTable kCalcTable{IID_ICalc, u"ICalc", u"calc.Calc", kCalcMembers};

class Calc : public qbx::com::DualObject<Calc, ICalc> {
public:
    static const qbx::com::DispatchTable& DispatchInfo() { return kCalcTable; }

    // The counter is borrowed: it may be null, and otherwise must outlive the object, whose
    // destructor increments it.
    explicit Calc(int* destroyed = nullptr) : destroyed_(destroyed) {}
    ~Calc() override {
        if (destroyed_) ++*destroyed_;
    }

    HRESULT Add(LONG a, LONG b, LONG* result) override {
        return qbx::com::Guard([&] {
            if (result == nullptr) throw qbx::RuntimeError::InvalidProcedureCall();
            // Adding in 64 bits cannot overflow. For 0x7FFFFFFF + 1 the sum no longer equals its
            // LONG conversion, so Overflow is thrown before *result is written.
            const std::int64_t sum = std::int64_t{a} + b;
            if (sum != static_cast<LONG>(sum)) throw qbx::RuntimeError::Overflow();
            *result = static_cast<LONG>(sum);
        });
    }
    HRESULT Greet(BSTR name, LONG* count, BSTR* result) override {
        return qbx::com::Guard([&] {
            if (count == nullptr || result == nullptr) throw qbx::RuntimeError::InvalidProcedureCall();
            // Checked before any text is allocated, so a full counter leaves both outputs
            // untouched.
            if (*count == std::numeric_limits<LONG>::max()) throw qbx::RuntimeError::Overflow();
            *result = qbx::Bstr(u"Hello, " + std::u16string(qbx::Bstr::View(name))).Detach();
            // Comes last, so that a failed allocation does not change the caller's count.
            ++*count;
        });
    }
    HRESULT Negate(VARIANT_BOOL flag, VARIANT_BOOL* result) override {
        return qbx::com::Guard([&] {
            if (result == nullptr) throw qbx::RuntimeError::InvalidProcedureCall();
            *result = flag ? VARIANT_FALSE : VARIANT_TRUE;
        });
    }
    HRESULT Fail(LONG number) override {
        return qbx::com::Guard([&] {
            // An int is no runtime error, so Guard turns it into E_FAIL.
            if (number == 0) throw 0;
            // Only the last decimal digit goes into the text: 13 gives "Ошибка 3".
            throw qbx::RuntimeError(number, u"Ошибка " + std::u16string(1, char16_t(u'0' + number % 10)));
        });
    }
    HRESULT Touch() override {
        ++touches;
        return S_OK;
    }

    int touches = 0;

private:
    int* destroyed_;
};
