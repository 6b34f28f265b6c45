// Class Data inside the test program, driven through its vtable (from C and C++) and Invoke,
// with scripted windows in place of the forms.
#include "plugin/data.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"
#include "platform/ui/services.h"
#include "plugin/data_interface.h"
#include "plugin/module_state.h"
#include "tests/plugin/c_host.h"
#include "tests/plugin/c_host_init.h"
#include "tests/plugin/scripted_windows.h"

namespace qbx::plugin {
namespace {

using testing::InstalledFor;
using testing::ScriptedEncoderWindow;
using testing::ScriptedWindows;

// The value doesn't fit a signed 32-bit HRESULT as written, so the cast makes it negative, which
// is what FAILED tests for.
constexpr HRESULT kTypeMismatch = static_cast<HRESULT>(0x800A000Du);
// The length is given because of the zero inside: one digit, the zero and nine letters make 11.
// Without it the string would end after the 3.
const std::u16string kMenuEntry(u"3\0Glyphveil", 11);

// Attach takes over the reference the new object starts with. Adding another would keep the object
// alive after its test and upset the object count checked in DataModule.
ComPtr<DataInterface> NewData() { return ComPtr<DataInterface>::Attach(new Data()); }

// Takes ownership and frees the BSTR after copying it, so the argument must not be used again.
std::u16string Take(BSTR bstr) { return Bstr::Attach(bstr).str(); }

// A null result and an empty one both leave text empty; resultNull tells them apart. Null goes
// with a failed call, empty with a window that was only closed.
struct PluginCall {
    HRESULT hr;
    LONG doModule;
    std::u16string text;
    bool resultNull;
};

// Plugin through the vtable; DoModule starts at `doModuleBefore`.
PluginCall CallPlugin(DataInterface* data, std::u16string_view selection,
                      LONG doModuleBefore = 77) {
    // The two handles get different values, so a write to either or a swap of the two would show
    // below.
    LONG doModule = doModuleBefore, mainHandle = 11, textHandle = 22;
    Bstr rtf(u"{\\rtf1}"), txt(u"whole document"), selRtf(u"{\\rtf1 sel}"), sel(selection);
    // Starts as a non-null dummy, so a null afterwards proves that Plugin itself cleared it.
    BSTR result = reinterpret_cast<BSTR>(1);
    const HRESULT hr = data->Plugin(&doModule, &mainHandle, &textHandle, rtf.get(), txt.get(),
                                    selRtf.get(), sel.get(), &result);
    EXPECT_EQ(mainHandle, 11);
    EXPECT_EQ(textHandle, 22);
    PluginCall call{hr, doModule, {}, result == nullptr};
    if (result != nullptr) call.text = Take(result);
    return call;
}

TEST(ModuleState, TheApplicationIsGlyphveilWithTheProductsVersion) {
    // Handed to the platform as the module's code is loaded.
    const ui::Application& app = ui::App();
    EXPECT_EQ(app.title, u"Glyphveil");
    EXPECT_EQ(app.major, 1);
    EXPECT_EQ(app.minor, 0);
    EXPECT_EQ(app.revision, 32);
}

// Only zero asks for the version; negative and extreme values count like any other non-zero
// handle.
TEST(DataInitPlugin, ZeroGivesTheVersionTextOtherValuesTheMenuEntry) {
    const ComPtr<DataInterface> data = NewData();
    struct Case {
        LONG handle;
        std::u16string expected;
    };
    const Case cases[] = {{0, u"Glyphveil ver 1.0.32"}, {1, kMenuEntry},      {-1, kMenuEntry},
                          {42, kMenuEntry},             {INT_MIN, kMenuEntry}, {INT_MAX, kMenuEntry}};
    for (const Case& c : cases) {
        LONG handle = c.handle;
        BSTR result = nullptr;
        ASSERT_EQ(data->InitPlugin(&handle, &result), S_OK);
        // Read before Take, which frees the string. The stored length also counts the zero inside
        // the menu entry, where a search for the terminator would stop at 1.
        EXPECT_EQ(SysStringLen(result), c.expected.size());
        EXPECT_EQ(Take(result), c.expected) << c.handle;
        EXPECT_EQ(handle, c.handle);  // read, never written
    }
}

TEST(DataInitPlugin, NullPointersAreRefused) {
    const ComPtr<DataInterface> data = NewData();
    LONG handle = 0;
    BSTR result = nullptr;
    EXPECT_EQ(data->InitPlugin(nullptr, &result), E_POINTER);
    EXPECT_EQ(data->InitPlugin(&handle, nullptr), E_POINTER);
}

TEST(DataInitPlugin, ReachableFromACHost) {
    const ComPtr<DataInterface> data = NewData();
    // An ASSERT inside the helper only leaves the helper; this wrapper makes it end the test as
    // well. The 5 stands for a host window, and any non-zero value would do.
    ASSERT_NO_FATAL_FAILURE(testing::InitPluginFromACHost(data.get(), 5));
}

TEST(DataInterface, QueryInterfaceForIDispatchGivesTheDataPointer) {
    const ComPtr<DataInterface> data = NewData();
    // All three interfaces must give the same address, so a caller may use the IDispatch pointer
    // as the full interface without asking again.
    for (const IID* iid : {&IID_IDispatch, &IID_DataInterface, &IID_IUnknown}) {
        void* p = nullptr;
        ASSERT_EQ(data->QueryInterface(*iid, &p), S_OK);
        EXPECT_EQ(p, static_cast<void*>(data.get()));
        // Each successful query added a reference, which is given back here.
        static_cast<IUnknown*>(p)->Release();
    }
    // Non-null at first, to show that a refused query clears the pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(data->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

// Names are matched without regard to case. The ids follow the order of the operations but skip
// 0x60030003, so they can't be derived by counting.
TEST(DataInterface, NamesAndDispatchIds) {
    const ComPtr<DataInterface> data = NewData();
    struct Case {
        std::u16string name;
        DISPID id;
    };
    const Case cases[] = {{u"Config", 0x60030000},     {u"Plugin", 0x60030001},
                          {u"InitPlugin", 0x60030002}, {u"About", 0x60030004},
                          {u"initplugin", 0x60030002}, {u"PLUGIN", 0x60030001}};
    for (const Case& c : cases) {
        // A writable copy, because the table of names takes non-const pointers and the case is
        // const.
        std::u16string name = c.name;
        LPOLESTR names[] = {name.data()};
        DISPID id = 0;
        ASSERT_EQ(data->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, c.id);
    }
    // The first name is the operation, the next one a parameter, whose id is its position from
    // zero: DoModule is 0 and strSelTXT, the seventh, is 6.
    std::u16string member = u"Plugin", param = u"strseltxt";
    LPOLESTR names[] = {member.data(), param.data()};
    DISPID ids[2] = {};
    ASSERT_EQ(data->GetIDsOfNames(IID_NULL, names, 2, 0, ids), S_OK);
    EXPECT_EQ(ids[1], 6);
    // A name that isn't found also overwrites the id, so the zero set before the call can't be
    // mistaken for an answer.
    std::u16string unknown = u"Encode";
    LPOLESTR bad[] = {unknown.data()};
    DISPID id = 0;
    EXPECT_EQ(data->GetIDsOfNames(IID_NULL, bad, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(DataInterface, TypeInformationListsTheFourOperations) {
    const ComPtr<DataInterface> data = NewData();
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(data->GetTypeInfo(0, 0, info.Out()), S_OK);
    UINT count = 0;
    ASSERT_EQ(info->GetFuncCount(&count), S_OK);
    // Only the interface's own operations are listed, not the seven it inherits from IUnknown and
    // IDispatch.
    ASSERT_EQ(count, 4u);
    std::vector<std::pair<std::u16string, DISPID>> members;
    for (UINT i = 0; i < count; ++i) {
        // Declared inside the loop, so each turn starts with an empty string and frees its name at
        // the end.
        Bstr name;
        DISPID id = 0;
        ASSERT_EQ(info->GetFuncName(i, name.Out(), &id), S_OK);
        members.emplace_back(name.str(), id);
    }
    EXPECT_EQ(members, (std::vector<std::pair<std::u16string, DISPID>>{{u"Config", 0x60030000},
                                                                      {u"Plugin", 0x60030001},
                                                                      {u"InitPlugin", 0x60030002},
                                                                      {u"About", 0x60030004}}));
}

TEST(DataInvoke, BadCallsAreRefused) {
    const ComPtr<DataInterface> data = NewData();
    LONG handle = 0;
    VARIANT arg;
    VariantInit(&arg);
    // A valid argument for InitPlugin, used again below so that each refusal comes from the one
    // thing that case changes.
    arg.vt = VT_BYREF | VT_I4;
    arg.plVal = &handle;
    VARIANT result;
    VariantInit(&result);

    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(data->Invoke(kDispIdInitPlugin, IID_NULL, 0, DISPATCH_METHOD, &none, &result,
                           nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    // Plain copies are fine here: both refer to the same LONG and neither owns anything.
    VARIANT two[2] = {arg, arg};
    DISPPARAMS tooMany = {two, nullptr, 2, 0};
    EXPECT_EQ(data->Invoke(kDispIdInitPlugin, IID_NULL, 0, DISPATCH_METHOD, &tooMany, &result,
                           nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    DISPPARAMS one = {&arg, nullptr, 1, 0};
    // The id left out between InitPlugin and About. The argument is valid, so only the id can be
    // the reason.
    EXPECT_EQ(data->Invoke(0x60030003, IID_NULL, 0, DISPATCH_METHOD, &one, &result, nullptr,
                           nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(data->Invoke(kDispIdAbout, IID_NULL, 0, DISPATCH_METHOD, &one, &result, nullptr,
                           nullptr),
              DISP_E_BADPARAMCOUNT);
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    Bstr hello(u"hello");
    // Borrowed from hello, which frees it. Clearing this variant as well would free the string
    // twice.
    text.bstrVal = hello.get();
    DISPPARAMS wrongType = {&text, nullptr, 1, 0};
    // Starts at 99, so the 0 below was written by the call. It is the index of the offending
    // argument in the array.
    UINT argErr = 99;
    EXPECT_EQ(data->Invoke(kDispIdInitPlugin, IID_NULL, 0, DISPATCH_METHOD, &wrongType, &result,
                           nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    // After all the refusals above the result is still empty.
    EXPECT_EQ(result.vt, VT_EMPTY);
}

TEST(DataWithoutWindows, PluginConfigAndAboutReportNotImplemented) {
    // No windows are installed in this test, so the three operations that need one report
    // E_NOTIMPL. Plugin also keeps DoModule at 5 and returns null, not the text left in
    // ResultText.
    const ComPtr<DataInterface> data = NewData();
    ResultText = u"left over";
    const PluginCall call = CallPlugin(data.get(), u"<a href=a@b>x</a>", 5);
    EXPECT_EQ(call.hr, E_NOTIMPL);
    EXPECT_EQ(call.doModule, 5);
    EXPECT_TRUE(call.resultNull);
    VARIANT_BOOL shown = VARIANT_TRUE;
    EXPECT_EQ(CHostConfig(data.get(), &shown), E_NOTIMPL);
    EXPECT_EQ(CHostAbout(data.get()), E_NOTIMPL);

    // Through Invoke the status arrives in EXCEPINFO.
    qbx::com::ExcepInfo info;
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // Invoke has a status of its own: it returns DISP_E_EXCEPTION, and the operation's failure
    // code is in scode.
    EXPECT_EQ(data->Invoke(kDispIdAbout, IID_NULL, 0, DISPATCH_METHOD, &none, &result, &info,
                           nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, E_NOTIMPL);
}

// A Data object with scripted windows installed for it. A window that is never shown runs no
// script, so a test whose checks stand in the script also checks the count of showings.
class WithWindows : public ::testing::Test {
protected:
    // The order of these members matters. They are destroyed from last to first, so the object
    // goes before the installation, and the installation before the windows it refers to.
    ScriptedWindows windows;
    InstalledFor installed{windows};
    const ComPtr<DataInterface> data = NewData();
};
// The two empty classes only give the tests separate suite names.
class DataPlugin : public WithWindows {};
class DataConfigAndAbout : public WithWindows {};

TEST_F(DataPlugin, ClosingWithoutInsertingGivesNothing) {
    // The first call inserts, so that there is an earlier result the second call could wrongly
    // return.
    windows.deCode.script = [](ScriptedEncoderWindow& w) {
        w.result = u"<A HREF=\"mailto:&#97;\"></A>";
        w.PressInsert();
    };
    ASSERT_EQ(CallPlugin(data.get(), u"").doModule, 4000);

    // A later call that only closes the window: the earlier insert does not carry over.
    windows.deCode.script = [](ScriptedEncoderWindow& w) { w.PressClose(); };
    const PluginCall call = CallPlugin(data.get(), u"<a href=a@b>x</a>");
    EXPECT_EQ(windows.deCode.showings, 2);
    EXPECT_EQ(call.hr, S_OK);
    EXPECT_EQ(call.doModule, 0);
    EXPECT_EQ(call.text, u"");
    // Closing is a success with an empty string, while a failed call gives null.
    EXPECT_FALSE(call.resultNull);
}

TEST_F(DataPlugin, InsertWithAnEmptySelectionReturnsTheResultBoxText) {
    // Set before the window shows. The empty selection has no anchor to fill the box from, so the
    // script must find this value unchanged.
    windows.deCode.address = u"kept";
    windows.deCode.script = [](ScriptedEncoderWindow& w) {
        EXPECT_EQ(w.address, u"kept");
        w.result = u"any text the user typed";
        w.PressInsert();
    };
    const PluginCall call = CallPlugin(data.get(), u"");
    EXPECT_EQ(windows.deCode.showings, 1);
    EXPECT_EQ(call.hr, S_OK);
    EXPECT_EQ(call.doModule, 4000);
    // With no anchor to replace, the answer is the text of the result box as it stands.
    EXPECT_EQ(call.text, u"any text the user typed");
}

TEST_F(DataPlugin, TheSelectionsAnchorFillsTheBoxesAndIsReplaced) {
    // The link's target and its text go to separate boxes. On insert the whole anchor, tags
    // included, gives way to the result, while "Hi " and ", bye" stay around it.
    windows.deCode.script = [](ScriptedEncoderWindow& w) {
        EXPECT_EQ(w.address, u"mailto:a@b");
        EXPECT_EQ(w.linkText, u"Mail me");
        w.result = u"NEW";
        w.PressInsert();
    };
    const PluginCall call = CallPlugin(data.get(), u"Hi <a href='mailto:a@b'>Mail me</a>, bye");
    EXPECT_EQ(windows.deCode.showings, 1);
    EXPECT_EQ(call.doModule, 4000);
    EXPECT_EQ(call.text, u"Hi NEW, bye");
}

TEST_F(DataPlugin, ANonQualifyingValueLeavesTheAddressBox) {
    windows.deCode.address = u"typed@before";
    windows.deCode.linkText = u"old";
    // The target page.htm does not replace the typed address, but the link text is taken over all
    // the same: each box is decided on its own. The script presses nothing, so DoModule becomes 0.
    windows.deCode.script = [](ScriptedEncoderWindow& w) {
        EXPECT_EQ(w.address, u"typed@before");
        EXPECT_EQ(w.linkText, u"a@b");
    };
    EXPECT_EQ(CallPlugin(data.get(), u"<a href=page.htm>a@b</a>").doModule, 0);
    // Proves that the script ran; without a showing its checks would pass unseen.
    EXPECT_EQ(windows.deCode.showings, 1);
}

TEST_F(DataPlugin, AHiddenWindowKeepsItsBoxesForTheNextCall) {
    windows.deCode.script = [](ScriptedEncoderWindow& w) {
        w.result = u"<A HREF=\"mailto:&#120;\">&#121;</A>";
        w.PressInsert();
    };
    const PluginCall first = CallPlugin(data.get(), u"<a href=x@z>y</a>");
    ASSERT_EQ(first.doModule, 4000);

    // The second selection has no anchor: the boxes stay, and inserting at once repeats the link.
    windows.deCode.script = [](ScriptedEncoderWindow& w) {
        EXPECT_EQ(w.address, u"x@z");
        EXPECT_EQ(w.linkText, u"y");
        w.PressInsert();
    };
    // The answer is the kept result box alone, without the words of this selection. One start-up
    // for two showings confirms that inserting hides the window and does not unload it.
    const PluginCall second = CallPlugin(data.get(), u"plain words");
    EXPECT_EQ(second.doModule, 4000);
    EXPECT_EQ(second.text, first.text);
    EXPECT_EQ(windows.deCode.startUps, 1);
    EXPECT_EQ(windows.deCode.showings, 2);
}

TEST_F(DataPlugin, AnUnloadedWindowStartsAfresh) {
    // Unloading discards the window, so the second call has to start it again. That is why
    // start-ups and showings both reach 2 here, unlike after an insert.
    windows.deCode.script = [](ScriptedEncoderWindow& w) { w.Unload(); };
    EXPECT_EQ(CallPlugin(data.get(), u"<a href=a@b>x</a>").doModule, 0);
    EXPECT_EQ(CallPlugin(data.get(), u"").doModule, 0);
    EXPECT_EQ(windows.deCode.showings, 2);
    EXPECT_EQ(windows.deCode.startUps, 2);
}

TEST_F(DataPlugin, ResultTextIsEmptiedBeforeTheWindowShows) {
    // ResultText is shared between calls. Were it not emptied first, a window that is only closed
    // would return the previous call's text.
    ResultText = u"stale";
    windows.deCode.script = [](ScriptedEncoderWindow&) { EXPECT_EQ(ResultText, u""); };
    EXPECT_EQ(CallPlugin(data.get(), u"").doModule, 0);
    EXPECT_EQ(windows.deCode.showings, 1);
}

// Plugin's seven arguments as Invoke takes them, last first: DoModule, MainHandle and TextHandle
// by reference, the three texts the plug-in does not read left empty, the selection last.
struct PluginInvokeArgs {
    // Invoke counts arguments from the end: index 0 is the selection, 1 to 3 the unread texts, 4
    // TextHandle, 5 MainHandle and 6 DoModule.
    VARIANT args[7];
    // Points into this very object, so a copy of the struct would still refer to the original's
    // array. Use it in place.
    DISPPARAMS params{args, nullptr, 7, 0};
    PluginInvokeArgs(LONG* doModule, LONG* mainHandle, LONG* textHandle, BSTR selection) {
        // Runs over all seven first, so the three unread texts are properly empty and not left
        // uninitialised.
        for (VARIANT& a : args) VariantInit(&a);
        // Listed in reverse to match, so that index 4 + i meets the right pointer.
        LONG* byRef[] = {textHandle, mainHandle, doModule};
        for (int i = 0; i < 3; ++i) {
            args[4 + i].vt = VT_BYREF | VT_I4;
            args[4 + i].plVal = byRef[i];
        }
        args[0].vt = VT_BSTR;
        // Only borrowed: the caller's Bstr must outlive the call.
        args[0].bstrVal = selection;
    }
};

TEST_F(DataPlugin, AStartUpFailureReachesTheCallerAndLeavesDoModule) {
    // The failure comes before the window shows, so the script should never run; it reports an
    // error if it does.
    windows.deCode.startUpFailure = RuntimeError::TypeMismatch();
    windows.deCode.script = [](ScriptedEncoderWindow&) { ADD_FAILURE() << "shown after failure"; };

    const PluginCall call = CallPlugin(data.get(), u"<a href=a@b>x</a>", 1234);
    EXPECT_EQ(call.hr, kTypeMismatch);
    EXPECT_EQ(call.doModule, 1234);
    EXPECT_TRUE(call.resultNull);
    EXPECT_EQ(windows.deCode.showings, 0);

    // Through Invoke: DISP_E_EXCEPTION carrying the number and description; DoModule untouched.
    LONG doModule = 1234, mainHandle = 0, textHandle = 0;
    Bstr sel(u"x");
    PluginInvokeArgs invoke(&doModule, &mainHandle, &textHandle, sel.get());
    DISPPARAMS& params = invoke.params;
    VARIANT result;
    VariantInit(&result);
    qbx::com::ExcepInfo info;
    // Repeats the same failure by the other route. A direct call returns the code itself, while
    // here it travels in the exception record together with its description.
    EXPECT_EQ(data->Invoke(kDispIdPlugin, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &info,
                           nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, kTypeMismatch);
    EXPECT_EQ(Bstr::View(info.bstrDescription), u"Type mismatch");
    EXPECT_EQ(doModule, 1234);
}

TEST_F(DataPlugin, WorksThroughInvokeAndWritesDoModuleBack) {
    windows.deCode.script = [](ScriptedEncoderWindow& w) {
        w.result = u"L";
        w.PressInsert();
    };
    LONG doModule = 0, mainHandle = 3, textHandle = 4;
    // Two anchors in one selection: only the first is replaced, and the second comes back
    // unchanged.
    Bstr sel(u"<a href=x>1</a> <a href=y>2</a>");
    PluginInvokeArgs invoke(&doModule, &mainHandle, &textHandle, sel.get());
    DISPPARAMS& params = invoke.params;
    com::UniqueVariant result;
    ASSERT_EQ(data->Invoke(kDispIdPlugin, IID_NULL, 0, DISPATCH_METHOD, &params, result.get(),
                           nullptr, nullptr),
              S_OK);
    // Written through the reference in the argument array, so the caller's own variable changes
    // while the two handles keep their values.
    EXPECT_EQ(doModule, 4000);
    EXPECT_EQ(mainHandle, 3);
    EXPECT_EQ(textHandle, 4);
    ASSERT_EQ(result->vt, VT_BSTR);
    EXPECT_EQ(Bstr::View(result->bstrVal), u"L <a href=y>2</a>");
}

TEST_F(DataPlugin, ReachableFromACHost) {
    windows.deCode.script = [](ScriptedEncoderWindow& w) {
        w.result = u"L";
        w.PressInsert();
    };
    LONG doModule = 0, mainHandle = 0, textHandle = 0;
    // Upper-case tag and attribute names are recognised too. The C host passes NULL for the other
    // three texts, so this also covers a call without them.
    Bstr sel(u"a <A HREF=x>b</A> c");
    BSTR result = nullptr;
    ASSERT_EQ(CHostPlugin(data.get(), &doModule, &mainHandle, &textHandle, sel.get(), &result),
              S_OK);
    EXPECT_EQ(doModule, 4000);
    EXPECT_EQ(Take(result), u"a L c");
}

TEST_F(DataConfigAndAbout, ReachTheInstalledWindows) {
    // Starts as the opposite of the expected answer, and the second call turns it back, so both
    // values are seen to be written.
    VARIANT_BOOL shown = VARIANT_FALSE;
    ASSERT_EQ(CHostConfig(data.get(), &shown), S_OK);
    EXPECT_EQ(shown, VARIANT_TRUE);
    windows.configResult = false;
    ASSERT_EQ(data->Config(&shown), S_OK);
    EXPECT_EQ(shown, VARIANT_FALSE);
    ASSERT_EQ(CHostAbout(data.get()), S_OK);
    // One call came through the C table and one through the C++ interface; both reach the same
    // windows.
    EXPECT_EQ(windows.configCalls, 2);
    EXPECT_EQ(windows.aboutCalls, 1);
}

TEST(DataModule, CountsObjectsAndLocks) {
    // The counts belong to the whole process, so this needs every earlier test to have released
    // its objects and locks.
    ASSERT_EQ(Module().CanUnloadNow(), S_OK);
    {
        // The block ends the object's life, which brings the module back to unloadable.
        const ComPtr<DataInterface> data = NewData();
        EXPECT_EQ(Module().CanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(Module().CanUnloadNow(), S_OK);
    // A lock alone holds the module as well, with no object alive.
    Module().Lock();
    EXPECT_EQ(Module().CanUnloadNow(), S_FALSE);
    Module().Unlock();
    EXPECT_EQ(Module().CanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace qbx::plugin
