// glyvel.qbx as a host sees it: loaded from the build, registered into a private hive, created
// through CLSIDFromProgID and CoCreateInstance, called through its vtable (from C) and Invoke.
// This program links none of the module's code.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "plugin/data_interface.h"
#include "resources/version_note.h"
#include "tests/plugin/c_host.h"
#include "tests/plugin/c_host_init.h"
#include "tests/plugin/module_host_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/requirement.h"

using qbx::testing::kModulePath;
using qbx::testing::ModuleHost;
using qbx::testing::RunShell;
using qbx::testing::ShellQuoted;

namespace {

using qbx::Bstr;
using qbx::ComPtr;
using qbx::plugin::DataInterface;
using qbx::plugin::CLSID_Data;
using qbx::plugin::IID_DataInterface;
using qbx::plugin::LIBID_glyvel;

// The registry's text form of the ids. They are compared as whole strings, so the braces and the
// upper-case digits matter as much as the values.
const std::string kClsid = "{9C316441-F280-452B-A6A1-482232C224AD}";
const std::string kLibid = "{6FB3E20A-C708-4CCC-9744-34B1B0BE171D}";
const std::string kIid = "{1365E2CB-09C5-4D60-9117-78429175FDB4}";

// The default value of HKEY_CLASSES_ROOT\<path>, or nullopt when the key or value is missing.
std::optional<std::string> ReadDefault(const std::string& path) {
    // Besides a missing key or value, nullopt also stands for a value that is not REG_SZ and for
    // one longer than the 4096-byte buffer, since the query then returns an error status.
    qbx::registry::Key key;
    if (qbx::registry::Key::Open(HKEY_CLASSES_ROOT, path, key) != ERROR_SUCCESS) return std::nullopt;
    char data[4096];
    DWORD size = sizeof data, type = 0;
    const LONG status =
        RegQueryValueExA(key.get(), "", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    std::string text(data, size);
    // The size that comes back counts the stored terminating NUL: "glyvel" arrives as 7 bytes and
    // is cut to 6. Without the cut the comparisons with plain literals would fail.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

// Two checks are needed: dlsym shows that the four names can be found, and the symbol listing
// shows that nothing else is exported.
TEST_F(ModuleHost, ExportsExactlyTheFourEntryPoints) {
    for (const char* name :
         {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"}) {
        EXPECT_NE(dlsym(module_.get(), name), nullptr) << name;
    }
    const auto listed = RunShell("nm -D --defined-only " + ShellQuoted(kModulePath) + " 2>/dev/null");
    QBX_REQUIRE_INSTALLED(listed.status == 0, "nm (binutils)");
    std::set<std::string> symbols;
    std::istringstream lines(listed.out);
    // nm prints address, type and name separated by spaces, so the name is what follows the last
    // space: "0000000000001139 T DllCanUnloadNow" gives "DllCanUnloadNow". In a line without a
    // space rfind gives npos, and npos + 1 wraps to 0, which keeps the whole line.
    for (std::string line; std::getline(lines, line);) symbols.insert(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(symbols, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                              "DllRegisterServer", "DllUnregisterServer"}));
}

TEST_F(ModuleHost, RegistersItselfUnderTheLoadedPath) {
    ASSERT_EQ(Register(), S_OK);
    EXPECT_EQ(ReadDefault("glyvel.Data\\CLSID"), kClsid);
    EXPECT_EQ(ReadDefault("CLSID\\" + kClsid + "\\InprocServer32"), kModulePath);
    EXPECT_EQ(ReadDefault("CLSID\\" + kClsid + "\\ProgID"), "glyvel.Data");
    EXPECT_EQ(ReadDefault("CLSID\\" + kClsid + "\\TypeLib"), kLibid);
    EXPECT_EQ(ReadDefault("TypeLib\\" + kLibid + "\\1.0"), "glyvel");
    EXPECT_EQ(ReadDefault("TypeLib\\" + kLibid + "\\1.0\\0\\linux64"), kModulePath);
    EXPECT_EQ(ReadDefault("Interface\\" + kIid), "_Data");
    // Registering twice is harmless.
    EXPECT_EQ(Register(), S_OK);
    EXPECT_EQ(ReadDefault("glyvel.Data\\CLSID"), kClsid);
}

TEST_F(ModuleHost, RegistersItsAbsolutePathWhenLoadedByARelativeOneAndTheFolderChanged) {
    // A second copy of the module, loaded as "./glyvel.qbx" from its folder; the host then moves
    // to a folder without the module before it registers.
    const std::filesystem::path folder = std::filesystem::path(dir_) / "modules";
    const std::filesystem::path elsewhere = std::filesystem::path(dir_) / "elsewhere";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(elsewhere);
    std::filesystem::copy_file(kModulePath, folder / "glyvel.qbx");
    // The current folder belongs to the whole process, so it is saved here and put back before the
    // first assertion on the outcome. A failing ASSERT returns from the test at once and would
    // otherwise leave later tests in the wrong folder.
    const std::filesystem::path startFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    // The copy is a file of its own, so dlopen loads it as a separate instance instead of handing
    // back a module already loaded from the build.
    const qbx::UniqueModule copy(dlopen("./glyvel.qbx", RTLD_NOW | RTLD_LOCAL));
    std::filesystem::current_path(elsewhere);
    // Starts as a failure, so a copy that did not load can never pass for a registered one; the
    // entry point is looked up only when there is a handle.
    HRESULT registered = E_FAIL;
    if (copy) registered = reinterpret_cast<HRESULT (*)()>(dlsym(copy.get(), "DllRegisterServer"))();
    std::filesystem::current_path(startFolder);
    // dlerror still describes the failed dlopen here, because dlsym was skipped in that case.
    ASSERT_TRUE(copy) << dlerror();
    EXPECT_EQ(registered, S_OK);
    EXPECT_EQ(ReadDefault("CLSID\\" + kClsid + "\\InprocServer32"),
              std::filesystem::canonical(folder / "glyvel.qbx").string());
}

// The keys are read directly first, then both ways to the class are tried: by ProgID, and by
// CLSID, which does not need the ProgID key and so fails with a different code.
TEST_F(ModuleHost, UnregisteringRemovesTheClass) {
    ASSERT_EQ(Register(), S_OK);
    ASSERT_EQ(Unregister(), S_OK);
    EXPECT_EQ(ReadDefault("glyvel.Data\\CLSID"), std::nullopt);
    EXPECT_EQ(ReadDefault("CLSID\\" + kClsid + "\\InprocServer32"), std::nullopt);
    EXPECT_EQ(ReadDefault("TypeLib\\" + kLibid + "\\1.0"), std::nullopt);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"glyvel.Data", &clsid), CO_E_CLASSSTRING);
    ComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(CLSID_Data, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               object.OutVoid()),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ModuleHost, ACHostRegistersCreatesAndCalls) {
    ASSERT_EQ(CHostRegisterModule(kModulePath.c_str(), 0), S_OK);
    void* object = nullptr;
    ASSERT_EQ(CHostCreateData(&object), S_OK);
    ASSERT_NE(object, nullptr);
    LONG handle = 0;
    BSTR result = nullptr;
    // A zero handle asks for the version text; the Invoke below passes a nonzero one and gets the
    // menu entry.
    ASSERT_EQ(CHostInitPlugin(object, &handle, &result), S_OK);
    EXPECT_EQ(Bstr::Attach(result).str(), u"Glyphveil ver 1.0.32");
    {
        qbx::com::UniqueVariant v;
        // A negative handle shows that any value but zero selects the menu entry, not just
        // positive ones. It travels by reference, and the check at the end of this block shows
        // that the call leaves it unchanged.
        handle = -7;
        ASSERT_EQ(CHostInvokeInitPlugin(object, &handle, v.get()), S_OK);
        ASSERT_EQ(v->vt, VT_BSTR);
        // The length is given because the text holds a NUL: "3", the NUL and nine letters make 11.
        // Built from the literal alone, the string would stop after "3".
        EXPECT_EQ(Bstr::View(v->bstrVal), std::u16string(u"3\0Glyphveil", 11));
        EXPECT_EQ(handle, -7);
    }
    // A count of zero shows that neither the direct call nor Invoke kept a reference, which is
    // also what lets the module report that it can be unloaded.
    EXPECT_EQ(CHostRelease(object), 0u);
    EXPECT_EQ(CanUnloadNow(), S_OK);

    ASSERT_EQ(CHostRegisterModule(kModulePath.c_str(), 1), S_OK);
    // The variable still holds the released object's address, so the null check after this call
    // proves that a failed creation clears its output.
    EXPECT_EQ(CHostCreateData(&object), CO_E_CLASSSTRING);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ModuleHost, InitPluginThroughTheVtableAndInvoke) {
    ASSERT_EQ(Register(), S_OK);
    ComPtr<IDispatch> object = Create();
    ASSERT_TRUE(object);

    // QueryInterface for IDispatch gives the DataInterface pointer itself.
    ComPtr<DataInterface> data;
    ASSERT_EQ(object.As(IID_DataInterface, data), S_OK);
    // The C host's functions take an untyped pointer and use it as the interface's table of
    // operations. Passing them the IDispatch pointer, as done below, works only because both
    // addresses are equal.
    EXPECT_EQ(static_cast<void*>(data.get()), static_cast<void*>(object.get()));

    ASSERT_NO_FATAL_FAILURE(qbx::plugin::testing::InitPluginFromACHost(object.get(), 1));
    // The version text through the vtable too.
    LONG handle = 0;
    BSTR result = nullptr;
    ASSERT_EQ(CHostInitPlugin(object.get(), &handle, &result), S_OK);
    EXPECT_EQ(Bstr::Attach(result).str(), u"Glyphveil ver 1.0.32");
}

TEST_F(ModuleHost, BadCallsAreRefused) {
    ASSERT_EQ(Register(), S_OK);
    ComPtr<IDispatch> object = Create();
    ASSERT_TRUE(object);

    // GetIDsOfNames takes pointers to writable characters, so the name lives in a string variable
    // rather than a literal.
    std::u16string name = u"NoSuchMember";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);

    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // The same empty argument list goes to all three calls. Only the known id gets as far as the
    // parameter count; the unknown ids fail as missing members.
    EXPECT_EQ(object->Invoke(qbx::plugin::kDispIdInitPlugin, IID_NULL, 0, DISPATCH_METHOD, &none,
                             &result, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(object->Invoke(0x60030003, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr,
                             nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(object->Invoke(12345, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr,
                             nullptr),
              DISP_E_MEMBERNOTFOUND);
}

TEST_F(ModuleHost, CanUnloadOnlyWithoutObjectsOrLocks) {
    ASSERT_EQ(Register(), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_OK);
    {
        // The inner scope releases the object before the next check, so the answer changes from
        // S_FALSE back to S_OK.
        ComPtr<IDispatch> object = Create();
        ASSERT_TRUE(object);
        EXPECT_EQ(CanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(CanUnloadNow(), S_OK);

    // Typed with pointers so that the null ids further down can be passed.
    auto* getClassObject = Entry<HRESULT(const CLSID*, const IID*, void**)>("DllGetClassObject");
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(&CLSID_Data, &IID_IClassFactory, factory.OutVoid()), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory.reset();
    EXPECT_EQ(CanUnloadNow(), S_FALSE);  // the lock alone keeps it
    // The lock is counted for the module, not for the factory that took it: a second factory can
    // undo it after the first is gone. Each LockServer(TRUE) needs its LockServer(FALSE), or the
    // module stays loaded.
    ComPtr<IClassFactory> again;
    ASSERT_EQ(getClassObject(&CLSID_Data, &IID_IClassFactory, again.OutVoid()), S_OK);
    ASSERT_EQ(again->LockServer(FALSE), S_OK);
    again.reset();
    EXPECT_EQ(CanUnloadNow(), S_OK);

    // A non-null start value makes the later null check meaningful: the refusal itself must have
    // cleared the pointer. An interface id serves as a class id the module does not know.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(&IID_DataInterface, &IID_IClassFactory, &p),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(getClassObject(nullptr, &IID_IClassFactory, &p), E_INVALIDARG);
    EXPECT_EQ(getClassObject(&CLSID_Data, nullptr, &p), E_INVALIDARG);
    EXPECT_EQ(getClassObject(&CLSID_Data, &IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(ModuleHost, CarriesItsVersionInformation) {
    const std::optional<qbx::resources::VersionInfo> info =
        qbx::resources::ReadVersionNote(kModulePath);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->major, 1);
    EXPECT_EQ(info->minor, 0);
    EXPECT_EQ(info->revision, 32);
    // A vector of pairs, so the order of the entries is checked along with their text. The strings
    // write revision 32 padded, as "1.00.0032".
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"CompanyName", "Kestrane Software"},
        {"FileDescription", "Glyphveil"},
        {"FileVersion", "1.00.0032"},
        {"InternalName", "glyvel"},
        {"OriginalFilename", "glyvel.qbx"},
        {"ProductName", "Glyphveil"},
        {"ProductVersion", "1.00.0032"},
        {"Comments", "Plugin for Quillbox"},
        {"OLESelfRegister", ""},
    };
    EXPECT_EQ(info->entries, expected);
}

TEST(VersionNoteReader, RefusesFilesWithoutTheNote) {
    EXPECT_EQ(qbx::resources::ReadVersionNote("/nonexistent/file"), std::nullopt);
    // A real shared library, so this is refused for lack of the note and not for being unreadable.
    EXPECT_EQ(qbx::resources::ReadVersionNote(std::string(QBX_BINARY_DIR) + "/bin/libqbxplatform.so"),
              std::nullopt);
    // The literal is split after \x7f because "E" is a hex digit and would otherwise be read as
    // part of the escape. The file ends after 6 bytes, far short of the 64 of a 64-bit ELF header.
    const qbx::testing::TempFile truncated("\x7f" "ELF\x02\x01");  // a truncated header
    EXPECT_EQ(qbx::resources::ReadVersionNote(truncated.path()), std::nullopt);
}

}  // namespace
