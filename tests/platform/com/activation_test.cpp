// Registration of an in-process class and its creation through CoCreateInstance, with the test
// server module in a temporary hive.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/posix_handles.h"
#include "platform/com/guid.h"
#include "platform/com/registration.h"
#include "platform/registry/registry_hive.h"
#include "tests/platform/com/calc.h"
#include "tests/platform/com/test_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qbx::Bstr;
using qbx::ComPtr;

// The ids shared with the test server module, so what is registered here is what the module can
// create.
const CLSID kClsid = QBX_TEST_CLSID_INIT;
const GUID kLibid = QBX_TEST_LIBID_INIT;
// An id the test module does not serve. It also fills output parameters before calls that must
// clear them.
const CLSID kOtherClsid = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};

// A REG_SZ default (or named) value under HKEY_CLASSES_ROOT, or nullopt.
std::optional<std::string> ClassesString(const std::string& path, const char* name = "") {
    qbx::registry::Key key;
    // A missing key and a missing value both give nullopt, so a comparison with a string fails for
    // either.
    if (qbx::registry::Key::Open(HKEY_CLASSES_ROOT, path, key) != ERROR_SUCCESS) return std::nullopt;
    qbx::registry::Value value;
    if (qbx::registry::ReadValue(key.get(), name, value) != ERROR_SUCCESS) return std::nullopt;
    // The bytes are taken as stored, without conversion; a Cyrillic path therefore comes back in
    // Windows-1251 and not in UTF-8.
    std::string text(value.data.begin(), value.data.end());
    // String data normally ends in a null, which must go before comparing. Just one is removed,
    // and an empty value stays an empty string, distinct from nullopt.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// A key that cannot be opened for whatever reason counts as absent.
bool ClassesKeyExists(const std::string& path) {
    qbx::registry::Key key;
    return qbx::registry::Key::Open(HKEY_CLASSES_ROOT, path, key) == ERROR_SUCCESS;
}

// Gives each test its own registry file and an initialized COM. The members are built before SetUp
// and destroyed after TearDown, so both calls run with the temporary hive in place.
class ActivationTest : public ::testing::Test {
protected:
    // S_OK and not S_FALSE: this also shows that the test before left no CoInitialize unbalanced.
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override { CoUninitialize(); }

    // A complete, valid record. Tests change single fields of it, so that one difference explains
    // the result.
    static qbx::com::ClassRegistration Record(const std::string& module = QBX_TEST_SERVER) {
        qbx::com::ClassRegistration r;
        r.clsid = kClsid;
        r.progId = QBX_TEST_PROGID;
        r.description = u"Test calculator";
        r.modulePath = module;
        r.typeLib = kLibid;
        r.typeLibName = u"qbxtest";
        r.interfaceId = IID_ICalc;
        r.interfaceName = u"ICalc";
        return r;
    }

    // Registers through the module's own DllRegisterServer, as a host does.
    static void RegisterThroughModule() {
        // The handle closes when this function returns, so the function pointer below may be
        // called only inside it.
        const qbx::UniqueModule module(dlopen(QBX_TEST_SERVER, RTLD_NOW | RTLD_LOCAL));
        // A failed ASSERT in this helper ends the helper and not the test; the caller goes on and
        // fails at its first lookup.
        ASSERT_TRUE(module) << dlerror();
        auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(module.get(), "DllRegisterServer"));
        ASSERT_NE(reg, nullptr);
        EXPECT_EQ(reg(), S_OK);
    }

    // Order matters: hive_ takes its path from dir_, so dir_ must be declared first, and it is
    // then destroyed last, after the variable is no longer set to a file in it.
    const qbx::testing::TempDir dir_{"qbx-com"};
    const qbx::testing::ScopedEnv hive_{"QBX_REGISTRY", dir_.File("hive.sqlite")};
};

TEST_F(ActivationTest, RegistrationWritesTheClassKeys) {
    ASSERT_EQ(qbx::com::RegisterInprocServer(Record()), S_OK);
    const std::string clsid = qbx::com::FormatGuid(kClsid);
    const std::string libid = qbx::com::FormatGuid(kLibid);
    // The two directions are stored apart: this key leads from the ProgID to the class id, and the
    // ProgID key under CLSID leads back.
    EXPECT_EQ(ClassesString("qbxtest.Calc\\CLSID"), clsid);
    EXPECT_EQ(ClassesString("qbxtest.Calc"), "Test calculator");
    EXPECT_EQ(ClassesString("CLSID\\" + clsid), "Test calculator");
    EXPECT_EQ(ClassesString("CLSID\\" + clsid + "\\InprocServer32"), QBX_TEST_SERVER);
    EXPECT_EQ(ClassesString("CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(ClassesString("CLSID\\" + clsid + "\\ProgID"), "qbxtest.Calc");
    EXPECT_EQ(ClassesString("CLSID\\" + clsid + "\\TypeLib"), libid);
    // Below the library id come the version, the locale (0 for neutral) and the platform; the name
    // belongs to the version and the module path to the platform.
    EXPECT_EQ(ClassesString("TypeLib\\" + libid + "\\1.0"), "qbxtest");
    EXPECT_EQ(ClassesString("TypeLib\\" + libid + "\\1.0\\0\\linux64"), QBX_TEST_SERVER);
    EXPECT_EQ(ClassesString("TypeLib\\" + libid + "\\1.0\\HELPDIR"),
              fs::path(QBX_TEST_SERVER).parent_path().string());
    EXPECT_EQ(ClassesString("Interface\\" + qbx::com::FormatGuid(IID_ICalc) + "\\TypeLib"), libid);
    // Per user: the same keys under HKEY_CURRENT_USER\Software\Classes.
    qbx::registry::Key key;
    EXPECT_EQ(qbx::registry::Key::Open(HKEY_CURRENT_USER, "Software\\Classes\\qbxtest.Calc", key),
              ERROR_SUCCESS);
}

TEST_F(ActivationTest, UnregistrationRemovesWhatItWrote) {
    ASSERT_EQ(qbx::com::RegisterInprocServer(Record()), S_OK);
    // Something of someone else's under the same type library must stay.
    qbx::registry::Key other;
    // A second version beside 1.0 keeps the library's own key from being empty. Removing that
    // whole key, and not just the 1.0 branch, would take 2.0 with it.
    ASSERT_EQ(qbx::registry::Key::Create(HKEY_CLASSES_ROOT,
                                         "TypeLib\\" + qbx::com::FormatGuid(kLibid) + "\\2.0", other),
              ERROR_SUCCESS);
    // Closed first, so that the test holds no open handle below the keys being removed.
    other.reset();
    ASSERT_EQ(qbx::com::UnregisterInprocServer(Record()), S_OK);
    // The ProgID may go here because it still leads to this class; a later test covers one that
    // does not.
    EXPECT_FALSE(ClassesKeyExists("qbxtest.Calc"));
    EXPECT_FALSE(ClassesKeyExists("CLSID\\" + qbx::com::FormatGuid(kClsid)));
    EXPECT_FALSE(ClassesKeyExists("TypeLib\\" + qbx::com::FormatGuid(kLibid) + "\\1.0"));
    EXPECT_TRUE(ClassesKeyExists("TypeLib\\" + qbx::com::FormatGuid(kLibid) + "\\2.0"));
    EXPECT_FALSE(ClassesKeyExists("Interface\\" + qbx::com::FormatGuid(IID_ICalc)));
    // Twice is fine.
    EXPECT_EQ(qbx::com::UnregisterInprocServer(Record()), S_OK);
}

TEST_F(ActivationTest, UnregistrationNeedsNoPathTheCodePageCanName) {
    ASSERT_EQ(qbx::com::RegisterInprocServer(Record()), S_OK);
    // The module has since moved to a folder whose name Windows-1251 cannot hold.
    const qbx::com::ClassRegistration moved = Record("/tmp/\xE4\xB8\xAD/calc.qbx");
    // Registering has to store the path and so refuses it. Unregistering the same record must
    // work, since otherwise a moved module could not be removed any more. The ids are unchanged,
    // so it removes the keys of the first registration.
    EXPECT_EQ(qbx::com::RegisterInprocServer(moved), E_INVALIDARG);
    EXPECT_EQ(qbx::com::UnregisterInprocServer(moved), S_OK);
    EXPECT_FALSE(ClassesKeyExists("CLSID\\" + qbx::com::FormatGuid(kClsid)));
}

TEST_F(ActivationTest, UnregistrationLeavesAProgIdTakenByAnotherClass) {
    ASSERT_EQ(qbx::com::RegisterInprocServer(Record()), S_OK);
    // Same ProgID, other class: registering it points `qbxtest.Calc\CLSID` at the new id, while
    // the first class keeps its own CLSID key.
    qbx::com::ClassRegistration taker = Record();
    taker.clsid = kOtherClsid;
    // Without these the second record does not write the library and interface keys of the first,
    // so the ProgID is all that the two share.
    taker.typeLib.reset();
    taker.interfaceId.reset();
    ASSERT_EQ(qbx::com::RegisterInprocServer(taker), S_OK);
    ASSERT_EQ(qbx::com::UnregisterInprocServer(Record()), S_OK);
    // The first class may remove only a ProgID that still leads back to it; otherwise the second
    // class would lose its name.
    EXPECT_EQ(ClassesString("qbxtest.Calc\\CLSID"), qbx::com::FormatGuid(kOtherClsid));
    EXPECT_FALSE(ClassesKeyExists("CLSID\\" + qbx::com::FormatGuid(kClsid)));
    EXPECT_TRUE(ClassesKeyExists("CLSID\\" + qbx::com::FormatGuid(kOtherClsid)));
}

TEST_F(ActivationTest, RegistrationRefusesBadRecords) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas capture nothing and their
        // `auto&` becomes the record type.
        void (*spoil)(qbx::com::ClassRegistration&);
    } cases[] = {
        {"relative module path", [](auto& r) { r.modulePath = "bin/server.so"; }},
        {"empty module path", [](auto& r) { r.modulePath.clear(); }},
        {"path outside the code page", [](auto& r) { r.modulePath = "/tmp/\xE6\xA8\xA1.so"; }},
        {"path not UTF-8", [](auto& r) { r.modulePath = "/tmp/\xFF.so"; }},
        {"empty ProgID", [](auto& r) { r.progId.clear(); }},
        {"ProgID with a backslash", [](auto& r) { r.progId = u"a\\b"; }},
        {"null class id", [](auto& r) { r.clsid = IID_NULL; }},
    };
    for (const Case& c : cases) {
        // A fresh record each time keeps the damage of one case out of the next.
        qbx::com::ClassRegistration r = Record();
        c.spoil(r);
        EXPECT_EQ(qbx::com::RegisterInprocServer(r), E_INVALIDARG) << c.what;
        // The record must be refused before its class key is written, or half a registration would
        // stay behind.
        EXPECT_FALSE(ClassesKeyExists("CLSID\\" + qbx::com::FormatGuid(kClsid))) << c.what;
    }
    // A Cyrillic path fits the code page and comes back as it was.
    qbx::com::ClassRegistration r = Record("/opt/плагины/server.so");
    // Comes after the loop, which expects that this class has no key.
    ASSERT_EQ(qbx::com::RegisterInprocServer(r), S_OK);
    // The seven Cyrillic letters take 14 bytes in UTF-8 and 7 in Windows-1251, one for each escape
    // here.
    EXPECT_EQ(ClassesString("CLSID\\" + qbx::com::FormatGuid(kClsid) + "\\InprocServer32"),
              std::string("/opt/\xEF\xEB\xE0\xE3\xE8\xED\xFB/server.so"));  // Windows-1251
}

TEST_F(ActivationTest, ClsidFromProgId) {
    ASSERT_EQ(qbx::com::RegisterInprocServer(Record()), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(QBX_TEST_PROGID, &clsid), S_OK);
    EXPECT_TRUE(clsid == kClsid);
    // Registry key names ignore case, so a ProgID in other letters finds the same class.
    ASSERT_EQ(CLSIDFromProgID(u"QBXTEST.calc", &clsid), S_OK);
    EXPECT_TRUE(clsid == kClsid);

    // A damaged entry is not a class id.
    qbx::registry::Key key;
    // Written straight to the registry, because the value must be something that is not a class
    // id.
    ASSERT_EQ(qbx::registry::Key::Create(HKEY_CLASSES_ROOT, "broken.Thing\\CLSID", key), ERROR_SUCCESS);
    const char text[] = "{not-a-guid}";
    // The length of a string value includes its null: 12 characters and the null make 13, which is
    // what sizeof gives for the array.
    ASSERT_EQ(RegSetValueExA(key.get(), "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    // An unknown name, a damaged entry and text that cannot be a ProgID share one error; only a
    // null pointer counts as a wrong argument.
    struct Case {
        const char16_t* progId;
        HRESULT expected;
    } cases[] = {
        {u"nobody.Here", CO_E_CLASSSTRING},
        {u"broken.Thing", CO_E_CLASSSTRING},
        {u"", CO_E_CLASSSTRING},
        {u"qbxtest.Calc\\CLSID", CO_E_CLASSSTRING},
        {u"\u4E2D.Calc", CO_E_CLASSSTRING},
        {nullptr, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        // Filled with another id before each call, so that a null id afterwards proves the call
        // cleared it, even where the name was null.
        clsid = kOtherClsid;
        EXPECT_EQ(CLSIDFromProgID(c.progId, &clsid), c.expected);
        EXPECT_TRUE(clsid == IID_NULL);
    }
    EXPECT_EQ(CLSIDFromProgID(QBX_TEST_PROGID, nullptr), E_POINTER);
}

TEST_F(ActivationTest, CreatesTheRegisteredClass) {
    // The module writes its own record here, so this test also covers the path the module finds
    // for itself.
    RegisterThroughModule();
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(QBX_TEST_PROGID, &clsid), S_OK);
    ComPtr<ICalc> calc;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICalc, calc.OutVoid()), S_OK);
    ASSERT_TRUE(calc);
    LONG sum = 0;
    EXPECT_EQ(calc->Add(40, 2, &sum), S_OK);
    EXPECT_EQ(sum, 42);
    // A runtime error raised inside the module reaches this side's slot.
    EXPECT_EQ(static_cast<std::uint32_t>(calc->Fail(6)), 0x800A0006u);
    LONG number = 0;
    // The low 16 bits of 0x800A0006 hold 6, the number expected here. If the module kept a slot of
    // its own, this side would find nothing. The second output is not wanted and may be null.
    EXPECT_EQ(QbxGetLastErrorInfo(&number, nullptr), S_OK);
    EXPECT_EQ(number, 6);

    ComPtr<IDispatch> dispatch;
    // CLSCTX_ALL includes the in-process bit, so a class that has only a module still qualifies.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, dispatch.OutVoid()), S_OK);
    // The parameter is not const, hence the cast. The lower-case name must find Add, as names in
    // IDispatch ignore case.
    LPOLESTR name = const_cast<LPOLESTR>(u"add");
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    VARIANT args[2];
    // A VARIANT on the stack holds random bytes until it is initialized, and its type tag must be
    // valid before anyone reads or clears it.
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = args[1].vt = VT_I4;
    // Invoke takes arguments last first, so this is Add(2, 1). The sum is 3 either way, so the
    // order is not tested here.
    args[0].lVal = 1;
    args[1].lVal = 2;
    // Two arguments, none of them named, so there is no array of named ids.
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    // Called by name, Add has no sum pointer; its output comes back as the result.
    EXPECT_EQ(result.lVal, 3);
}

TEST_F(ActivationTest, CreationFailures) {
    ASSERT_EQ(qbx::com::RegisterInprocServer(Record()), S_OK);
    // The file does not exist, and registering succeeds all the same: the path is checked for its
    // form, and only creation finds the module missing.
    qbx::com::ClassRegistration missing = Record((dir_ / "gone.so").string());
    // Each extra record needs its own class id and ProgID, or it would overwrite the entries of
    // the one before.
    missing.clsid = {0xA0, 1, 1, {1}};
    missing.progId = u"missing.Module";
    ASSERT_EQ(qbx::com::RegisterInprocServer(missing), S_OK);
    qbx::com::ClassRegistration noEntry = Record(QBX_PLATFORM_LIBRARY);  // has no DllGetClassObject
    noEntry.clsid = {0xA1, 1, 1, {1}};
    noEntry.progId = u"no.Entry";
    ASSERT_EQ(qbx::com::RegisterInprocServer(noEntry), S_OK);
    qbx::com::ClassRegistration wrongClass = Record();  // the module does not serve this id
    wrongClass.clsid = kOtherClsid;
    wrongClass.progId = u"wrong.Class";
    ASSERT_EQ(qbx::com::RegisterInprocServer(wrongClass), S_OK);
    // Lives on the stack and so returns fixed counts instead of deleting itself. Creation has to
    // refuse it, as the class cannot be part of an outer object.
    struct Outer : IUnknown {
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
    } outer;
    const CLSID unknown = {0xDEAD, 0xBEEF, 0, {0}};
    // The errors tell apart how far creation got: no entry, no file, no entry point, a module that
    // does not know the class, or an object without the interface asked for.
    struct Case {
        const char* what;
        CLSID clsid;
        IUnknown* outer;
        DWORD context;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {"aggregation", kClsid, &outer, CLSCTX_INPROC_SERVER, &IID_ICalc, CLASS_E_NOAGGREGATION},
        {"unknown class", unknown, nullptr, CLSCTX_INPROC_SERVER, &IID_ICalc, REGDB_E_CLASSNOTREG},
        {"local server only", kClsid, nullptr, CLSCTX_LOCAL_SERVER, &IID_ICalc, REGDB_E_CLASSNOTREG},
        {"interface not offered", kClsid, nullptr, CLSCTX_INPROC_SERVER, &IID_IClassFactory,
         E_NOINTERFACE},
        {"module file missing", missing.clsid, nullptr, CLSCTX_INPROC_SERVER, &IID_ICalc,
         CO_E_DLLNOTFOUND},
        {"module without entry point", noEntry.clsid, nullptr, CLSCTX_INPROC_SERVER, &IID_ICalc,
         CO_E_ERRORINDLL},
        {"class not served by its module", kOtherClsid, nullptr, CLSCTX_INPROC_SERVER, &IID_ICalc,
         CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case& c : cases) {
        // Starts as its own address, which is not null, so the check below proves that a failed
        // call clears the output.
        void* out = &out;
        EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, c.context, *c.iid, &out), c.expected) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
    }
    EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICalc, nullptr), E_POINTER);

    // Before CoInitialize (and after the last CoUninitialize) nothing is created.
    CoUninitialize();
    void* out = &out;
    EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICalc, &out),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(out, nullptr);
    // The argument is reserved and must be null. The refused call must not count, which the S_OK
    // on the next line confirms.
    EXPECT_EQ(CoInitialize(&out), E_INVALIDARG);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // A repeated call answers S_FALSE but counts too. The count is now 2; the call below takes it
    // to 1 and TearDown to 0.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
}

TEST_F(ActivationTest, ModuleIsLoadedOnceAndUnloadsOnlyWhenUnused) {
    ASSERT_EQ(qbx::com::RegisterInprocServer(Record()), S_OK);
    // RTLD_NOLOAD gives a handle only if the module is already in the process. The handle is a
    // reference of its own, dropped when the lambda returns, so asking changes nothing.
    auto loaded = [] {
        return qbx::UniqueModule(dlopen(QBX_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD)).valid();
    };
    // An earlier test in this process may have left the module loaded, and the checks below mean
    // something only if it starts out absent.
    CoFreeUnusedLibraries();
    ASSERT_FALSE(loaded());

    ComPtr<ICalc> first, second;
    ASSERT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICalc, first.OutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICalc, second.OutVoid()), S_OK);
    EXPECT_TRUE(loaded());
    // One copy of the module: both objects are counted by the same DllCanUnloadNow.
    qbx::UniqueModule module(dlopen(QBX_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD));
    ASSERT_TRUE(module);
    // The pointer stays valid while the handle above is held, so no call through it may come after
    // that handle is reset.
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(module.get(), "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    first.reset();
    // One of the two objects is gone, and the other one alone must keep the module busy.
    EXPECT_EQ(canUnload(), S_FALSE);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(loaded());
    second.reset();
    EXPECT_EQ(canUnload(), S_OK);
    // The test's own handle has to go first; its dlopen reference would keep the module in the
    // process even after the COM side let go.
    module.reset();

    CoFreeUnusedLibraries();
    EXPECT_FALSE(loaded());
    // And it comes back when needed.
    ASSERT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICalc, first.OutVoid()), S_OK);
    LONG sum = 0;
    EXPECT_EQ(first->Add(2, 2, &sum), S_OK);
    EXPECT_EQ(sum, 4);
    // The object must be released before the libraries are freed, or the module would count as in
    // use and stay for the next test.
    first.reset();
    CoFreeUnusedLibraries();
}

}  // namespace

namespace {

TEST_F(ActivationTest, AnUnreadableHiveIsReportedAndLeftAlone) {
    const fs::path hive = dir_ / "corrupt.sqlite";
    const std::string garbage = "this is not a database, and it must stay as it is\n";
    {
        // Binary mode, so that the bytes on disk are the bytes of the string compared at the end.
        std::FILE* file = std::fopen(hive.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(garbage.data(), 1, garbage.size(), file);
        std::fclose(file);
    }
    // Takes over from the fixture's variable until this test body ends, so TearDown sees the
    // fixture's hive again. SetUp has already run, so the new path must be picked up by the calls
    // below.
    const qbx::testing::ScopedEnv corruptHive("QBX_REGISTRY", hive.string());
    // A broken hive must not look like a missing class. Registering passes the registry's own
    // error on, while lookup and creation report that the registry cannot be read and not that the
    // class is unknown.
    EXPECT_EQ(qbx::com::RegisterInprocServer(Record()), qbx::com::HresultFromRegistry(ERROR_BADDB));
    CLSID clsid = kClsid;
    EXPECT_EQ(CLSIDFromProgID(QBX_TEST_PROGID, &clsid), REGDB_E_READREGDB);
    EXPECT_TRUE(clsid == IID_NULL);
    void* out = &out;
    EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICalc, &out),
              REGDB_E_READREGDB);
    EXPECT_EQ(out, nullptr);

    std::FILE* file = std::fopen(hive.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The buffer is larger than the 50 bytes written, so anything appended to the file would show
    // as well; it is then cut to what was read.
    std::string after(256, '\0');
    after.resize(std::fread(after.data(), 1, after.size(), file));
    std::fclose(file);
    EXPECT_EQ(after, garbage);
}

}  // namespace

namespace {

TEST_F(ActivationTest, FreeingLibrariesDuringACreationKeepsTheModule) {
    ASSERT_EQ(qbx::com::RegisterInprocServer(Record()), S_OK);
    // Unloads the module if an earlier test left it, so that the creation below has to load it
    // anew.
    CoFreeUnusedLibraries();
    ComPtr<ICalc> calc;
    // Kept outside the block so that the result is checked after the variable has been put back.
    HRESULT hr;
    {
        // Set for this one call. Unused libraries are to be freed in the middle of the creation,
        // when the caller has no object yet that could keep the module in use.
        const qbx::testing::ScopedEnv freeDuringCreate("QBX_TEST_FREE_DURING_CREATE", "1");
        hr = CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICalc, calc.OutVoid());
    }
    ASSERT_EQ(hr, S_OK);
    LONG sum = 0;
    // The method's code lies in the module, so this call would crash if the module had been
    // unloaded under the object.
    EXPECT_EQ(calc->Add(1, 1, &sum), S_OK);
    EXPECT_EQ(sum, 2);
}

}  // namespace

namespace {

TEST_F(ActivationTest, ServerLocksKeepTheModuleAndExtraUnlocksAreHarmless) {
    // Loaded directly, without registry or CoCreateInstance, so that only this test's calls change
    // the module's counts. Declared before the ComPtrs and so closed after them: their Release
    // runs code in the module.
    const qbx::UniqueModule module(dlopen(QBX_TEST_SERVER, RTLD_NOW | RTLD_LOCAL));
    ASSERT_TRUE(module);
    // The ids are declared as pointers because a reference parameter is passed as an address.
    auto getClassObject = reinterpret_cast<HRESULT (*)(const CLSID*, const IID*, void**)>(
        dlsym(module.get(), "DllGetClassObject"));
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(module.get(), "DllCanUnloadNow"));
    ASSERT_TRUE(getClassObject && canUnload);
    // The starting point: nothing is alive or locked, so each S_FALSE below comes from this test.
    ASSERT_EQ(canUnload(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(&kClsid, &IID_IClassFactory, factory.OutVoid()), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);  // the factory itself
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    ComPtr<ICalc> calc;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ICalc, calc.OutVoid()), S_OK);
    // Leaves one lock and one object, either of which is enough to keep the module.
    factory.reset();
    EXPECT_EQ(canUnload(), S_FALSE);  // lock and object

    // Unlocking more often than locking must not make the live object uncounted.
    ComPtr<IClassFactory> again;
    ASSERT_EQ(getClassObject(&kClsid, &IID_IClassFactory, again.OutVoid()), S_OK);
    // Three unlocks meet one lock. In one plain counter for locks and objects, 1 object + 1 lock -
    // 3 would give -1 once this factory is gone, and the live object would no longer be counted.
    EXPECT_EQ(again->LockServer(FALSE), S_OK);
    EXPECT_EQ(again->LockServer(FALSE), S_OK);
    EXPECT_EQ(again->LockServer(FALSE), S_OK);
    again.reset();
    EXPECT_EQ(canUnload(), S_FALSE);  // the object
    calc.reset();
    // With the object gone nothing is left over either: the extra unlocks have not upset the
    // count.
    EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
