// A small plug-in module for the host's tests, built in several kinds (compile definitions):
//   FIXTURE_MENU_NAME        its menu name
//   FIXTURE_CLSID_BYTE       the last byte of its class id, so that kinds can live side by side
//   FIXTURE_FAIL_REGISTER    DllRegisterServer fails with E_ACCESSDENIED
//   FIXTURE_NO_CLASS_OBJECT  registers, but exports no DllGetClassObject
//   FIXTURE_PLUGIN_FAILS     Plugin raises a runtime error with a description
//   FIXTURE_INIT_FAILS       InitPlugin raises a runtime error with a description
// and the kinds that a host must survive:
//   FIXTURE_REGISTER_THROWS  DllRegisterServer lets a C++ exception out
//   FIXTURE_REGISTER_CRASHES DllRegisterServer writes through a null pointer
//   FIXTURE_CONSTRUCTOR_CRASHES  the class's constructor writes through a null pointer
//   FIXTURE_INIT_HANGS       InitPlugin never returns
//   FIXTURE_INIT_EXITS       InitPlugin ends the process with _exit(0)
//   FIXTURE_REGISTER_EXITS   DllRegisterServer ends the process with _exit(0)
//   FIXTURE_REGISTER_ABORTS  DllRegisterServer calls abort()
//   FIXTURE_REGISTER_FORKS_AND_HANGS  DllRegisterServer starts a child that keeps every
//                            descriptor, writes the child's pid to QBX_FIXTURE_PID_FILE and
//                            waits for ever, as does the child
//   FIXTURE_SLOW_STEPS       DllRegisterServer, the constructor and InitPlugin each sleep
//                            QBX_FIXTURE_STEP_MS milliseconds
//   FIXTURE_PLUGIN_CRASHES_SECOND  the second Plugin call writes through a null pointer; the
//                            default answer is the selection in braces, not brackets
//   FIXTURE_INIT_CRASHES_IN_HOST  InitPlugin writes through a null pointer unless its handle is
//                            1 (the probe's): it passes the probe and crashes in the host
// Every call is appended as one line to the file named by QBX_FIXTURE_LOG. Plugin answers with
// DoModule QBX_FIXTURE_DOMODULE (default 4000) and the text of the file QBX_FIXTURE_RESULT_FILE,
// else the text QBX_FIXTURE_RESULT, else the selection in brackets.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch.h"
#include "platform/com/registration.h"
#include "platform/module_path.h"
#include "platform/text/codepage.h"
#include "plugin/data_interface.h"

namespace {

using qbx::plugin::DataInterface;

constexpr CLSID kClsid = {0x5EC0F1A0, 0x7A11, 0x4B2E,
                          {0x9D, 0x21, 0x3C, 0x55, 0x0E, 0x61, 0x42, FIXTURE_CLSID_BYTE}};

qbx::com::ModuleCount& Count() {
    static qbx::com::ModuleCount count;
    return count;
}

std::string Escaped(std::u16string_view text) {
    std::string out;
    for (char c : qbx::text::Utf16ToUtf8(text)) {
        if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

void Log(const std::string& line) {
    const char* path = std::getenv("QBX_FIXTURE_LOG");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// A real invalid write: pointer and target are volatile, so the compiler neither drops the
// store nor turns it into a trap of its own.
[[maybe_unused]] __attribute__((no_sanitize("undefined"))) void WriteThroughNull() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

[[maybe_unused]] void SleepOneStep() {
    const char* ms = std::getenv("QBX_FIXTURE_STEP_MS");
    if (ms != nullptr) ::usleep(static_cast<useconds_t>(std::atoi(ms)) * 1000);
}

[[maybe_unused]] void ForkAndHang() {
    const pid_t child = ::fork();
    if (child == 0) {
        for (;;) ::pause();
    }
    if (const char* path = std::getenv("QBX_FIXTURE_PID_FILE")) {
        if (std::FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%d\n", static_cast<int>(child));
            std::fclose(file);
        }
    }
    for (;;) ::pause();
}

std::optional<std::u16string> ConfiguredResult() {
    if (const char* path = std::getenv("QBX_FIXTURE_RESULT_FILE")) {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        return qbx::text::Utf8ToUtf16(bytes).value_or(u"?");
    }
    if (const char* text = std::getenv("QBX_FIXTURE_RESULT")) {
        return qbx::text::Utf8ToUtf16(text).value_or(u"?");
    }
    return std::nullopt;
}

const qbx::com::DispatchMember kMembers[] = {
    qbx::com::Method<&DataInterface::Config, qbx::com::ResultKind::Bool>(u"Config",
                                                                 qbx::plugin::kDispIdConfig),
    qbx::com::Method<&DataInterface::Plugin, qbx::com::ResultKind::Bstr>(
        u"Plugin", qbx::plugin::kDispIdPlugin,
        u"DoModule MainHandle TextHandle strRTF strTXT strSelRTF strSelTXT"),
    qbx::com::Method<&DataInterface::InitPlugin, qbx::com::ResultKind::Bstr>(
        u"InitPlugin", qbx::plugin::kDispIdInitPlugin, u"MainHandle"),
    qbx::com::Method<&DataInterface::About>(u"About", qbx::plugin::kDispIdAbout),
};
const qbx::com::DispatchTable kTable{qbx::plugin::IID_DataInterface, u"_Data", u"fixture.Data",
                                     kMembers};

class Fixture final : public qbx::com::DualObject<Fixture, DataInterface> {
public:
    static const qbx::com::DispatchTable& DispatchInfo() { return kTable; }

    HRESULT Config(VARIANT_BOOL* result) override {
        return qbx::com::Guard([&] {
            Log("Config");
            *result = VARIANT_TRUE;
        });
    }
    HRESULT Plugin(LONG* DoModule, LONG* MainHandle, LONG* TextHandle, BSTR strRTF, BSTR strTXT,
                   BSTR strSelRTF, BSTR strSelTXT, BSTR* result) override {
        return qbx::com::Guard([&] {
            using qbx::Bstr;
            Log("Plugin DoModule=" + std::to_string(*DoModule) +
                " MainHandle=" + std::to_string(*MainHandle) +
                " TextHandle=" + std::to_string(*TextHandle) +
                " strRTF=" + Escaped(Bstr::View(strRTF)) +
                " strSelRTF=" + Escaped(Bstr::View(strSelRTF)) +
                " strTXT=" + Escaped(Bstr::View(strTXT)) +
                " strSelTXT=" + Escaped(Bstr::View(strSelTXT)));
#ifdef FIXTURE_PLUGIN_FAILS
            throw qbx::RuntimeError(75, u"Нет доступа к хранилищу ссылок");
#endif
#ifdef FIXTURE_PLUGIN_CRASHES_SECOND
            static int calls = 0;
            if (++calls == 2) WriteThroughNull();
#endif
            const char* doModule = std::getenv("QBX_FIXTURE_DOMODULE");
            *DoModule = doModule != nullptr ? std::atoi(doModule) : 4000;
#ifdef FIXTURE_PLUGIN_CRASHES_SECOND
            const std::u16string open = u"{", close = u"}";
#else
            const std::u16string open = u"[", close = u"]";
#endif
            const std::u16string answer = ConfiguredResult().value_or(
                open + std::u16string(Bstr::View(strSelTXT)) + close);
            *result = Bstr(answer).Detach();
        });
    }
    HRESULT InitPlugin(LONG* MainHandle, BSTR* result) override {
        return qbx::com::Guard([&] {
            Log("InitPlugin " + std::to_string(*MainHandle));
#ifdef FIXTURE_SLOW_STEPS
            SleepOneStep();
#endif
#ifdef FIXTURE_INIT_CRASHES_IN_HOST
            if (*MainHandle != 1) WriteThroughNull();
#endif
#ifdef FIXTURE_INIT_HANGS
            for (;;) pause();
#endif
#ifdef FIXTURE_INIT_EXITS
            _exit(0);
#endif
#ifdef FIXTURE_INIT_FAILS
            throw qbx::RuntimeError(5, u"Модуль не готов");
#endif
            *result = qbx::Bstr(*MainHandle == 0 ? std::u16string(u"Fixture ver 1.0.0")
                                                 : std::u16string(u"3\0", 2) + FIXTURE_MENU_NAME)
                          .Detach();
        });
    }
    HRESULT About() override {
        return qbx::com::Guard([] { Log("About"); });
    }

#ifdef FIXTURE_CONSTRUCTOR_CRASHES
    Fixture() { WriteThroughNull(); }
#endif
#ifdef FIXTURE_SLOW_STEPS
    Fixture() { SleepOneStep(); }
#endif

private:
    qbx::com::ModuleCount::Hold hold_{Count()};
};

HRESULT ExportedRegister();
const std::string kPath = qbx::CanonicalModulePathOf(reinterpret_cast<const void*>(&ExportedRegister));

qbx::com::ClassRegistration Registration() {
    qbx::com::ClassRegistration r;
    r.clsid = kClsid;
    r.progId = qbx::text::Utf8ToUtf16(std::filesystem::path(kPath).stem().string()).value_or(u"") +
               u".Data";
    r.description = r.progId;
    r.modulePath = kPath;
    return r;
}

HRESULT ExportedRegister() {
    Log("DllRegisterServer");
#ifdef FIXTURE_REGISTER_THROWS
    throw std::runtime_error("the registration table is locked");
#endif
#ifdef FIXTURE_REGISTER_CRASHES
    WriteThroughNull();
#endif
#ifdef FIXTURE_REGISTER_EXITS
    _exit(0);
#endif
#ifdef FIXTURE_REGISTER_ABORTS
    std::abort();
#endif
#ifdef FIXTURE_REGISTER_FORKS_AND_HANGS
    ForkAndHang();
#endif
#ifdef FIXTURE_SLOW_STEPS
    SleepOneStep();
#endif
#ifdef FIXTURE_FAIL_REGISTER
    return static_cast<HRESULT>(0x80070005u);  // access denied
#else
    return qbx::com::RegisterInprocServer(Registration());
#endif
}

}  // namespace

extern "C" {

#ifndef FIXTURE_NO_CLASS_OBJECT
QBX_API HRESULT DllGetClassObject(const CLSID* rclsid, const IID* riid, void** ppv) {
    return qbx::com::GetClassObject<Fixture>(kClsid, rclsid, riid, ppv, Count());
}
#endif
QBX_API HRESULT DllCanUnloadNow(void) { return Count().CanUnloadNow(); }
QBX_API HRESULT DllRegisterServer(void) { return ExportedRegister(); }
QBX_API HRESULT DllUnregisterServer(void) {
    return qbx::com::UnregisterInprocServer(Registration());
}
}
