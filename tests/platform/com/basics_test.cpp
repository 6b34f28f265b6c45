// GUID text, BSTR layout, VARIANT clearing, the RAII owners and the COM boundary.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/com.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"

namespace {

using qbx::Bstr;

// A BSTR points at its first character, so the length prefix sits in the four bytes before it.
// memcpy reads them without an alignment or aliasing assumption. The argument must be a non-null
// string from the BSTR allocator.
std::uint32_t StoredByteLength(BSTR bstr) {
    std::uint32_t length;
    std::memcpy(&length, reinterpret_cast<const unsigned char*>(bstr) - 4, 4);
    return length;
}

// The binary layouts hosts and modules share.
static_assert(sizeof(GUID) == 16);
// With 64-bit pointers the value starts after 8 bytes and takes 16 more. If either side placed
// lVal elsewhere, it would read another's payload from the wrong bytes.
static_assert(sizeof(VARIANT) == 24 && offsetof(VARIANT, lVal) == 8);
// Two 8-byte pointers come first, so the counts begin at 16 and end at 24.
static_assert(sizeof(DISPPARAMS) == 24 && offsetof(DISPPARAMS, cArgs) == 16);
static_assert(sizeof(OLECHAR) == 2 && sizeof(VARIANT_BOOL) == 2 && sizeof(HRESULT) == 4);

TEST(Guid, StandardInterfaceIdsHaveTheirUsualText) {
    EXPECT_EQ(qbx::com::FormatGuid(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(qbx::com::FormatGuid(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(qbx::com::FormatGuid(IID_IClassFactory), "{00000001-0000-0000-C000-000000000046}");
    EXPECT_EQ(qbx::com::FormatGuid(IID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

// The last eight bytes are split two and six in the text: 9C AD becomes "9CAD", the rest
// "BECFD0E1F203". The final 0x03 checks that a byte below 0x10 keeps its leading zero.
TEST(Guid, FormatsUpperCaseAndParsesAnyCase) {
    const GUID guid = {0x1A2B3C4D, 0x5E6F, 0x7A8B, {0x9C, 0xAD, 0xBE, 0xCF, 0xD0, 0xE1, 0xF2, 0x03}};
    EXPECT_EQ(qbx::com::FormatGuid(guid), "{1A2B3C4D-5E6F-7A8B-9CAD-BECFD0E1F203}");
    auto lower = qbx::com::ParseGuid(std::string_view("{1a2b3c4d-5e6f-7a8b-9cad-becfd0e1f203}"));
    ASSERT_TRUE(lower);
    EXPECT_TRUE(*lower == guid);
    // Parsing takes UTF-16 as well as narrow text, so the wide formatter's output must come back
    // as the same value.
    auto wide = qbx::com::ParseGuid(qbx::com::FormatGuidUtf16(guid));
    ASSERT_TRUE(wide);
    EXPECT_TRUE(*wide == guid);
}

TEST(Guid, RejectsEverythingButTheBracedForm) {
    // The misplaced dash, non-hex, space and sign entries all have the correct length of 38
    // characters, so a length check alone would let them through. The sign and the space matter
    // because common number parsers accept them.
    const char* bad[] = {
        "",
        "1A2B3C4D-5E6F-7A8B-9CAD-BECFD0E1F203",      // no braces
        "{1A2B3C4D-5E6F-7A8B-9CAD-BECFD0E1F203",     // no closing brace
        "{1A2B3C4D-5E6F-7A8B-9CAD-BECFD0E1F203}x",   // trailing text
        "{1A2B3C4D5E6F-7A8B-9CAD-BECFD0E1F203-}",    // dash misplaced
        "{1A2B3C4D-5E6F-7A8B-9CAD-BECFD0E1F20G}",    // not hex
        "{1A2B3C4D-5E6F-7A8B-9CAD-BECFD0E1F2 3}",    // space
        "{+A2B3C4D-5E6F-7A8B-9CAD-BECFD0E1F203}",    // sign
        "{1A2B3C4D-5E6F-7A8B-9CAD-BECFD0E1F2031}",   // too long
    };
    for (const char* text : bad) EXPECT_FALSE(qbx::com::ParseGuid(std::string_view(text))) << text;
}

// Four Cyrillic letters take one UTF-16 unit each, which makes 8 bytes and 4 characters. The
// terminator is present at index 4 but counted in neither length.
TEST(Bstr, LayoutIsByteLengthThenCharactersThenNul) {
    BSTR bstr = SysAllocString(u"Глиф");
    ASSERT_NE(bstr, nullptr);
    EXPECT_EQ(StoredByteLength(bstr), 8u);
    EXPECT_EQ(SysStringLen(bstr), 4u);
    EXPECT_EQ(SysStringByteLen(bstr), 8u);
    EXPECT_EQ(std::u16string(bstr, 4), u"Глиф");
    EXPECT_EQ(bstr[4], u'\0');
    SysFreeString(bstr);
}

// The length comes from the stored prefix and not from a search for the terminator, so the NUL at
// index 1 is an ordinary character here.
TEST(Bstr, EmbeddedNulsAreKept) {
    const OLECHAR text[] = {u'3', u'\0', u'G', u'l'};
    BSTR bstr = SysAllocStringLen(text, 4);
    ASSERT_NE(bstr, nullptr);
    EXPECT_EQ(SysStringLen(bstr), 4u);
    EXPECT_EQ(std::u16string(bstr, 4), std::u16string(text, 4));
    EXPECT_EQ(bstr[4], u'\0');
    // SysAllocString stops at the first NUL of its source.
    BSTR cut = SysAllocString(bstr);
    // The source holds "3", NUL, "G", "l", so only the "3" is copied, although the source's own
    // prefix says 4.
    EXPECT_EQ(SysStringLen(cut), 1u);
    SysFreeString(cut);
    SysFreeString(bstr);
}

// Without a source, the caller gets a terminated buffer to fill. The test writes all five
// characters before it reads them as text, and the std::u16string constructor then stops at the
// NUL in bstr[5].
TEST(Bstr, NullSourceGivesRoomOfThatLength) {
    BSTR bstr = SysAllocStringLen(nullptr, 5);
    ASSERT_NE(bstr, nullptr);
    EXPECT_EQ(SysStringLen(bstr), 5u);
    EXPECT_EQ(bstr[5], u'\0');
    for (int i = 0; i < 5; ++i) bstr[i] = static_cast<OLECHAR>(u'a' + i);
    EXPECT_EQ(std::u16string(bstr), u"abcde");
    SysFreeString(bstr);
}

// An empty string and a null one differ: the first is a real allocation of length 0 that has to be
// freed, the second is no allocation at all. The length and free functions accept null.
TEST(Bstr, EmptyNullAndOversizedRequests) {
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], u'\0');
    SysFreeString(empty);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    // A byte length past 32 bits cannot be stored: refused instead of wrapping.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    // Each character takes two bytes: 0x80000000 characters would need 0x100000000 bytes, which
    // wraps to 0 in 32 bits, and 0xFFFFFFFF would wrap to 0xFFFFFFFE.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Bstr, OwnerCopiesMovesAndDetaches) {
    // The view is given its length of 3 explicitly, since building it from the literal alone would
    // stop at the embedded NUL.
    Bstr a(std::u16string_view(u"a\0b", 3));
    EXPECT_EQ(a.length(), 3u);
    // A copy needs its own allocation. If both owners held the same pointer, both would free it.
    Bstr b = a;
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(b.view(), a.view());
    Bstr c = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(c.view(), std::u16string_view(u"a\0b", 3));
    // Detach gives up ownership, so from here until Attach nothing would free the string but the
    // test itself.
    BSTR raw = c.Detach();
    EXPECT_FALSE(c);
    Bstr d = Bstr::Attach(raw);
    EXPECT_EQ(d.length(), 3u);
    *d.Out() = SysAllocString(u"new");
    EXPECT_EQ(d.str(), u"new");
    EXPECT_EQ(Bstr::View(nullptr), u"");
}

// The type tag decides ownership: a plain VT_BSTR belongs to the variant, while VT_BYREF marks a
// pointer to a string that the caller still owns.
TEST(Variant, ClearFreesOwnedStringsOnly) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"owned");  // leaked (and caught by ASan) if not freed
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);

    BSTR callers = SysAllocString(u"caller's");
    v.vt = VT_BSTR | VT_BYREF;
    v.pbstrVal = &callers;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(std::u16string(callers), u"caller's");  // still alive
    SysFreeString(callers);
}

TEST(Variant, ClearHandlesEveryKnownTypeAndRefusesOthers) {
    // Every case stores the address of this LONG. The by-reference types must not be followed on
    // clearing: l is not a VARIANT, so the VT_VARIANT | VT_BYREF case would misread it. The final
    // check that l is still 7 shows nothing wrote through the pointer.
    LONG l = 7;
    struct Case {
        VARTYPE vt;
        HRESULT expected;
    } cases[] = {
        {VT_EMPTY, S_OK},
        {VT_NULL, S_OK},
        {VT_I4, S_OK},
        {VT_BOOL, S_OK},
        {VT_I2, S_OK},
        {VT_ERROR, S_OK},
        {VT_I4 | VT_BYREF, S_OK},
        {VT_BOOL | VT_BYREF, S_OK},
        {VT_VARIANT | VT_BYREF, S_OK},
        {VT_VARIANT, DISP_E_BADVARTYPE},
        {VT_EMPTY | VT_BYREF, DISP_E_BADVARTYPE},
        {7 /* VT_DATE, not handled */, DISP_E_BADVARTYPE},
        {0x0FFF, DISP_E_BADVARTYPE},
        {0x0FFF | VT_BYREF, DISP_E_BADVARTYPE},
    };
    for (const Case& c : cases) {
        VARIANT v;
        VariantInit(&v);
        v.vt = c.vt;
        v.plVal = &l;
        EXPECT_EQ(VariantClear(&v), c.expected) << std::hex << c.vt;
        // A refused variant keeps its tag, so the caller can still see what it held; a cleared one
        // becomes VT_EMPTY.
        EXPECT_EQ(v.vt, c.expected == S_OK ? VARTYPE{VT_EMPTY} : c.vt) << std::hex << c.vt;
    }
    EXPECT_EQ(l, 7);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    VariantInit(nullptr);  // nothing to do, and no crash
}

// A counted object for the ComPtr and VT_UNKNOWN tests.
struct Counted : IUnknown {
    // The count starts at one for the creator's own reference. Release only counts and never
    // deletes, so the object can live on the stack and its count can be read afterwards.
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
};

TEST(Variant, ClearReleasesObjects) {
    Counted object;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = &object;
    // The variant's reference has to be added by hand, because storing a raw pointer does not
    // count it. The count goes from 1 to 2, and clearing brings it back to 1.
    object.AddRef();
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.refs, 1u);
}

TEST(ComPtr, CountsReferences) {
    Counted object;
    {
        // Building from a raw pointer adds a reference, as does copying. Moving only transfers
        // one, so the count stays at 3 and b is left empty.
        qbx::ComPtr<IUnknown> a(&object);
        EXPECT_EQ(object.refs, 2u);
        qbx::ComPtr<IUnknown> b = a;
        EXPECT_EQ(object.refs, 3u);
        qbx::ComPtr<IUnknown> c = std::move(b);
        EXPECT_EQ(object.refs, 3u);
        EXPECT_FALSE(b);
        c.reset();
        EXPECT_EQ(object.refs, 2u);
        // Attach takes over a reference that already exists, so one is added first. At the end of
        // the block a and d release one each, 3 down to 1, while b and c hold nothing.
        object.AddRef();
        auto d = qbx::ComPtr<IUnknown>::Attach(&object);
        EXPECT_EQ(object.refs, 3u);
    }
    EXPECT_EQ(object.refs, 1u);
}

TEST(Boundary, RuntimeErrorBecomesItsHresultAndFillsTheSlot) {
    const HRESULT hr = qbx::com::Guard([]() -> HRESULT { throw qbx::RuntimeError::TypeMismatch(); });
    // The status joins 0x800A in the high half with the error number in the low half: 13 is
    // 0x000D.
    EXPECT_EQ(static_cast<std::uint32_t>(hr), 0x800A000Du);
    auto info = qbx::com::LastErrorInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->number, 13);
    EXPECT_EQ(info->hresult, hr);
    EXPECT_EQ(info->description, u"Type mismatch");

    LONG number = 0;
    // A successful call hands back a string that the caller owns and must free.
    BSTR description = nullptr;
    EXPECT_EQ(QbxGetLastErrorInfo(&number, &description), S_OK);
    EXPECT_EQ(number, 13);
    EXPECT_EQ(std::u16string(description), u"Type mismatch");
    SysFreeString(description);
    // The description is optional. That this second read still gives S_OK shows that reading does
    // not empty the slot.
    EXPECT_EQ(QbxGetLastErrorInfo(&number, nullptr), S_OK);
    EXPECT_EQ(QbxGetLastErrorInfo(nullptr, nullptr), E_POINTER);
}

TEST(Boundary, OtherOutcomes) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything.
        HRESULT (*run)();
        HRESULT expected;
    } cases[] = {
        {"void body", [] { return qbx::com::Guard([] {}); }, S_OK},
        {"status passes through", [] { return qbx::com::Guard([] { return S_FALSE; }); }, S_FALSE},
        {"bad_alloc", [] { return qbx::com::Guard([] { throw std::bad_alloc(); }); }, E_OUTOFMEMORY},
        {"other exception", [] { return qbx::com::Guard([] { throw 42; }); }, E_FAIL},
        {"number 5", [] { return qbx::com::Guard([] { throw qbx::RuntimeError::InvalidProcedureCall(); }); },
         static_cast<HRESULT>(0x800A0005u)},
    };
    for (const Case& c : cases) {
        // A stale error from an earlier call must not survive a later one.
        qbx::com::Guard([] { throw qbx::RuntimeError::Overflow(); });
        EXPECT_EQ(c.run(), c.expected) << c.what;
        // A high half of 0x800A marks a runtime error, and only those leave an entry in the slot.
        // E_FAIL (0x80004005) gives 0x8000, so the slot must be empty after it.
        const bool runtime = static_cast<std::uint32_t>(c.expected) >> 16 == 0x800Au;
        EXPECT_EQ(qbx::com::LastErrorInfo().has_value(), runtime) << c.what;
    }
    qbx::com::ClearLastErrorInfo();
    LONG number = 99;
    BSTR description = SysAllocString(u"x");
    // With an empty slot the call overwrites description with null without freeing what was there.
    // This second pointer keeps the string reachable so that the test can free it.
    BSTR keep = description;
    EXPECT_EQ(QbxGetLastErrorInfo(&number, &description), S_FALSE);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(description, nullptr);
    SysFreeString(keep);
}

}  // namespace
