// CoInitialize, CLSIDFromProgID and CoCreateInstance for in-process servers: the class's
// InprocServer32 module is loaded once and kept; its DllGetClassObject makes the objects.
#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "platform/com/com.h"
#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/nullable_ref.h"
#include "platform/posix_handles.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/codepage.h"

namespace {

// Module entry points; pointers where C++ callers of the C interface write REFCLSID/REFIID.
using GetClassObjectFn = HRESULT (*)(const CLSID*, const IID*, void**);
using CanUnloadNowFn = HRESULT (*)();

std::atomic<long> g_initialized{0};

// Loaded server modules by path. Handles stay open until CoFreeUnusedLibraries finds a module
// that agrees to go and that no creation is using at that moment.
struct LoadedModule {
    qbx::UniqueModule handle;
    int creating = 0;  // creations between loading and the object's first reference
};

struct ModuleCache {
    std::mutex mutex;
    std::map<std::string, LoadedModule> modules;
};

ModuleCache& Modules() {
    static ModuleCache* cache = new ModuleCache;  // outlives every static destructor on purpose
    return *cache;
}

// The default REG_SZ value of HKEY_CLASSES_ROOT\<path>. S_FALSE when the key or value is
// missing or not a string, REGDB_E_READREGDB when the hive cannot be read.
HRESULT ReadDefaultString(const std::string& path, std::string& text) {
    qbx::registry::Key key;
    const LONG opened = qbx::registry::Key::Open(HKEY_CLASSES_ROOT, path, key);
    if (opened == ERROR_FILE_NOT_FOUND) return S_FALSE;
    if (opened != ERROR_SUCCESS) return REGDB_E_READREGDB;
    qbx::registry::Value value;
    const LONG read = qbx::registry::ReadValue(key.get(), "", value);
    if (read == ERROR_FILE_NOT_FOUND) return S_FALSE;
    if (read != ERROR_SUCCESS) return REGDB_E_READREGDB;
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return S_FALSE;
    text.assign(value.data.begin(), value.data.end());
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return S_OK;
}

// One creation's use of a module: loaded (once per path) on construction, marked busy until
// destruction so that CoFreeUnusedLibraries leaves it alone meanwhile.
class ModuleUse {
public:
    explicit ModuleUse(const std::string& path) : path_(path) {
        ModuleCache& cache = Modules();
        std::lock_guard lock(cache.mutex);
        auto it = cache.modules.find(path);
        if (it == cache.modules.end()) {
            qbx::UniqueModule handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
            if (!handle) return;
            it = cache.modules.emplace(path, LoadedModule{std::move(handle), 0}).first;
        }
        ++it->second.creating;
        handle_ = it->second.handle.get();
    }
    ~ModuleUse() {
        if (handle_ == nullptr) return;
        ModuleCache& cache = Modules();
        std::lock_guard lock(cache.mutex);
        if (auto it = cache.modules.find(path_); it != cache.modules.end()) --it->second.creating;
    }
    ModuleUse(const ModuleUse&) = delete;
    ModuleUse& operator=(const ModuleUse&) = delete;

    void* handle() const { return handle_; }

private:
    std::string path_;
    void* handle_ = nullptr;
};

HRESULT CreateFromRegistry(REFCLSID rclsid, REFIID riid, void** ppv) {
    std::string server;
    const HRESULT read =
        ReadDefaultString("CLSID\\" + qbx::com::FormatGuid(rclsid) + "\\InprocServer32", server);
    if (FAILED(read)) return read;
    if (read != S_OK || server.empty()) return REGDB_E_CLASSNOTREG;
    // The registry holds ANSI; the file system wants UTF-8.
    const std::string path = qbx::text::Utf16ToUtf8(qbx::text::FromAnsi(server));
    if (!std::filesystem::path(path).is_absolute()) return CO_E_DLLNOTFOUND;
    const ModuleUse module(path);
    if (module.handle() == nullptr) return CO_E_DLLNOTFOUND;
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(dlsym(module.handle(), "DllGetClassObject"));
    if (getClassObject == nullptr) return CO_E_ERRORINDLL;

    qbx::ComPtr<IClassFactory> factory;
    const HRESULT hr = getClassObject(&rclsid, &IID_IClassFactory, factory.OutVoid());
    if (FAILED(hr)) return hr;
    if (!factory) return CO_E_ERRORINDLL;
    return factory->CreateInstance(nullptr, riid, ppv);
}

}  // namespace

QBX_BEGIN_C

HRESULT CoInitialize(void* pvReserved) {
    if (pvReserved != nullptr) return E_INVALIDARG;
    return g_initialized.fetch_add(1) == 0 ? S_OK : S_FALSE;
}

void CoUninitialize(void) {
    long count = g_initialized.load();
    while (count > 0 && !g_initialized.compare_exchange_weak(count, count - 1)) {
    }
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (lpclsid == nullptr) return E_POINTER;
    *lpclsid = IID_NULL;
    if (lpszProgID == nullptr) return E_INVALIDARG;
    try {
        const std::u16string progId(lpszProgID);
        const std::string ansi = qbx::text::ToAnsi(progId);
        if (progId.empty() || qbx::text::FromAnsi(ansi) != progId ||
            ansi.find('\\') != std::string::npos)
            return CO_E_CLASSSTRING;
        std::string text;
        const HRESULT read = ReadDefaultString(ansi + "\\CLSID", text);
        if (FAILED(read)) return read;
        if (read != S_OK) return CO_E_CLASSSTRING;
        const std::optional<GUID> clsid = qbx::com::ParseGuid(std::string_view(text));
        if (!clsid) return CO_E_CLASSSTRING;
        *lpclsid = *clsid;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!qbx::com::NullableAddress(&rclsid) || !qbx::com::NullableAddress(&riid)) return E_INVALIDARG;
    if (g_initialized.load() <= 0) return CO_E_NOTINITIALIZED;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    try {
        const HRESULT hr = CreateFromRegistry(rclsid, riid, ppv);
        if (FAILED(hr)) *ppv = nullptr;
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

void CoFreeUnusedLibraries(void) {
    ModuleCache& cache = Modules();
    std::lock_guard lock(cache.mutex);
    for (auto it = cache.modules.begin(); it != cache.modules.end();) {
        LoadedModule& module = it->second;
        auto canUnload =
            reinterpret_cast<CanUnloadNowFn>(dlsym(module.handle.get(), "DllCanUnloadNow"));
        if (module.creating == 0 && canUnload != nullptr && canUnload() == S_OK) {
            it = cache.modules.erase(it);  // closes the module
        } else {
            ++it;
        }
    }
}

QBX_END_C
