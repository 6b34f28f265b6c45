/*
 * Stores or removes one COM class registration in the current user's part of the registry. Both
 * entry points first turn the whole record into code page texts and check it, so a record refused
 * at that stage leaves the registry untouched. Registering then writes a list of values in order
 * and, when one write fails, runs the same removal that unregistering uses. Exceptions are turned
 * into HRESULTs at the two entry points, since callers expect a status.
 */
#include "platform/com/registration.h"


#include <filesystem>
#include <new>
#include <string_view>
#include <vector>

#include "platform/com/guid.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/codepage.h"

namespace qbx::com {
namespace {

using registry::Key;

// Ends in a backslash because key paths are appended to it directly.
constexpr std::string_view kClasses = "Software\\Classes\\";

using text::ToAnsiExact;

// Creates the key when needed, then writes one text value; a null `name` addresses the key's
// default value.
LONG SetString(const std::string& path, const char* name, const std::string& value) {
    Key key;
    if (const LONG error = Key::Create(HKEY_CURRENT_USER, std::string(kClasses) + path, key)) {
        return error;
    }
    // The size counts the terminating NUL, as REG_SZ requires, so an empty text is stored as one
    // byte.
    return RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

// A REG_SZ value up to its first NUL; nullopt when the key or value is missing or not a string.
std::optional<std::string> GetString(HKEY root, const std::string& path, const char* name) {
    Key key;
    if (Key::Open(root, path, key) != ERROR_SUCCESS) return std::nullopt;
    registry::Value value;
    if (registry::ReadValue(key.get(), name ? name : "", value) != ERROR_SUCCESS) return std::nullopt;
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return std::nullopt;
    std::string text(value.data.begin(), value.data.end());
    // Stored data normally includes its terminator; left in, it would make ParseGuid refuse an
    // otherwise good 39-byte class id.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

// A missing key counts as success, so removal can be repeated and can also clean up after a
// half-finished write.
LONG DeleteTree(const std::string& path) {
    const LONG error = RegDeleteTreeA(HKEY_CURRENT_USER, (std::string(kClasses) + path).c_str());
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

// Texts of one registration in the code page the registry stores.
struct AnsiRecord {
    std::string clsid, progId, description, module, folder, threading;
    std::string libid, libName, libVersion, iid, interfaceName;
};

// Removing a registration needs no module path, so `withModule` false leaves it out: a module in a
// folder the code page cannot name can still unregister.
std::optional<AnsiRecord> ToAnsiRecord(const ClassRegistration& r, bool withModule) {
    AnsiRecord a;
    a.clsid = FormatGuid(r.clsid);
    // Without the module this holds an empty string, not nullopt, so the check below fails only
    // when a real path does not convert.
    const std::optional<std::u16string> module =
        withModule ? text::Utf8ToUtf16(r.modulePath) : std::u16string();
    if (!module) return std::nullopt;
    const auto progId = ToAnsiExact(r.progId);
    const auto description = ToAnsiExact(r.description);
    const auto modulePath = ToAnsiExact(*module);
    const auto threading = ToAnsiExact(r.threadingModel);
    const auto libName = ToAnsiExact(r.typeLibName);
    const auto libVersion = ToAnsiExact(r.typeLibVersion);
    const auto interfaceName = ToAnsiExact(r.interfaceName);
    // One text that does not convert refuses the whole record, even if the field would not be
    // written.
    if (!progId || !description || !modulePath || !threading || !libName || !libVersion ||
        !interfaceName)
        return std::nullopt;
    a.progId = *progId;
    a.description = *description;
    a.module = *modulePath;
    a.threading = *threading;
    a.libName = *libName;
    a.libVersion = *libVersion;
    a.interfaceName = *interfaceName;
    if (withModule) {
        // Dereferencing is sound here because the full path converted above, and its parent is the
        // same path cut at a separator.
        a.folder = text::ToAnsi(
            *text::Utf8ToUtf16(std::filesystem::path(r.modulePath).parent_path().string()));
    }
    if (r.typeLib) a.libid = FormatGuid(*r.typeLib);
    if (r.interfaceId) a.iid = FormatGuid(*r.interfaceId);
    return a;
}

// A name that is safe as one key: not empty, no "\".
bool IsKeyName(std::string_view name) {
    // A backslash would turn one name into nested keys. An empty ProgID would make the path end at
    // the Classes key itself, and RemoveAll would then delete everything below it.
    return !name.empty() && name.find('\\') == std::string_view::npos;
}

bool Valid(const ClassRegistration& r, const AnsiRecord& a) {
    if (!IsKeyName(a.progId) || r.clsid == IID_NULL) return false;
    if (!std::filesystem::path(r.modulePath).is_absolute()) return false;
    // Registry readers stop at the first NUL, so the rest of such a path would be lost.
    if (a.module.find('\0') != std::string::npos) return false;
    if (r.typeLib && !IsKeyName(a.libVersion)) return false;
    return true;
}

// Stops at the first failing write and leaves the earlier ones in place; undoing them is up to the
// caller.
LONG WriteAll(const ClassRegistration& r, const AnsiRecord& a) {
    const std::string clsidKey = "CLSID\\" + a.clsid;
    struct Entry {
        std::string path;
        const char* name;
        std::string value;
    };
    std::vector<Entry> entries = {
        {a.progId, nullptr, a.description},
        {a.progId + "\\CLSID", nullptr, a.clsid},
        {clsidKey, nullptr, a.description},
        {clsidKey + "\\InprocServer32", nullptr, a.module},
        {clsidKey + "\\ProgID", nullptr, a.progId},
    };
    if (!a.threading.empty()) entries.push_back({clsidKey + "\\InprocServer32", "ThreadingModel", a.threading});
    if (r.typeLib) {
        // Version "1.0" gives TypeLib\{libid}\1.0, so several versions can sit side by side under
        // one library id.
        const std::string lib = "TypeLib\\" + a.libid + "\\" + a.libVersion;
        entries.push_back({clsidKey + "\\TypeLib", nullptr, a.libid});
        entries.push_back({clsidKey + "\\Version", nullptr, a.libVersion});
        entries.push_back({lib, nullptr, a.libName});
        entries.push_back({lib + "\\FLAGS", nullptr, "0"});
        entries.push_back({lib + "\\HELPDIR", nullptr, a.folder});
        entries.push_back({lib + "\\0\\linux64", nullptr, a.module});
        if (r.interfaceId) {
            const std::string itf = "Interface\\" + a.iid;
            entries.push_back({itf, nullptr, a.interfaceName});
            entries.push_back({itf + "\\TypeLib", nullptr, a.libid});
            entries.push_back({itf + "\\TypeLib", "Version", a.libVersion});
        }
    } else if (r.interfaceId) {
        entries.push_back({"Interface\\" + a.iid, nullptr, a.interfaceName});
    }
    for (const Entry& e : entries) {
        if (const LONG error = SetString(e.path, e.name, e.value)) return error;
    }
    return ERROR_SUCCESS;
}

// Carries on after a failure so that as much as possible is removed, and returns the first error
// met.
LONG RemoveAll(const ClassRegistration& r, const AnsiRecord& a) {
    LONG first = ERROR_SUCCESS;
    auto keep = [&first](LONG error) {
        if (first == ERROR_SUCCESS) first = error;
    };
    const std::string classes(kClasses);
    const std::optional<std::string> owner = GetString(HKEY_CURRENT_USER, classes + a.progId + "\\CLSID", nullptr);
    const std::optional<GUID> ownerId = owner ? ParseGuid(*owner) : std::nullopt;
    // The ProgID key also goes when it has no readable CLSID, as after a write that failed between
    // the first two entries. Comparing parsed GUIDs ignores letter case; an owner text that does
    // not parse keeps the key.
    if (!owner || (ownerId && *ownerId == r.clsid)) keep(DeleteTree(a.progId));
    keep(DeleteTree("CLSID\\" + a.clsid));
    if (r.interfaceId) keep(DeleteTree("Interface\\" + a.iid));
    if (r.typeLib) {
        const std::string lib = "TypeLib\\" + a.libid;
        // This version must go before the subkeys are listed, or it would itself count as a
        // remaining one.
        keep(DeleteTree(lib + "\\" + a.libVersion));
        // The library key itself only when no other version lives under it.
        Key libKey;
        if (Key::Open(HKEY_CURRENT_USER, classes + lib, libKey) == ERROR_SUCCESS) {
            std::vector<std::string> versions;
            if (registry::ListSubkeys(libKey.get(), versions) == ERROR_SUCCESS && versions.empty()) {
                // Lets go of the open handle before the key it refers to is deleted.
                libKey.reset();
                keep(DeleteTree(lib));
            }
        }
    }
    return first;
}

}  // namespace

HRESULT RegisterInprocServer(const ClassRegistration& registration) {
    try {
        const std::optional<AnsiRecord> ansi = ToAnsiRecord(registration, true);
        if (!ansi || !Valid(registration, *ansi)) return E_INVALIDARG;
        if (const LONG error = WriteAll(registration, *ansi)) {
            // The cleanup's own result is dropped so that the caller sees the original cause:
            // error 5 comes back as 0x80070005.
            RemoveAll(registration, *ansi);
            return HresultFromRegistry(error);
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT UnregisterInprocServer(const ClassRegistration& registration) {
    try {
        const std::optional<AnsiRecord> ansi = ToAnsiRecord(registration, false);
        // Only the ProgID is checked here, because the module path was left out of the conversion
        // and plays no part in removal.
        if (!ansi || !IsKeyName(ansi->progId)) return E_INVALIDARG;
        return HresultFromRegistry(RemoveAll(registration, *ansi));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace qbx::com
