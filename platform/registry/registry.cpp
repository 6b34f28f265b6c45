// The registry entry points: handles, path parsing, and the calls into the hive.
#include "platform/registry/registry.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/registry/hive.h"
#include "platform/registry/registry_hive.h"
#include "platform/user_config.h"

namespace qbx::registry {
namespace {

using detail::Hive;
using detail::HiveError;
using detail::KeyId;
using detail::Name;
using detail::Session;

// Where a call starts: a key of a hive, or the HKEY_CLASSES_ROOT view, which is looked up
// (or created) inside the call's own transaction.
struct Start {
    std::shared_ptr<Hive> hive;
    KeyId key = 0;
    bool classes_root = false;
    bool predefined = false;
};

const std::vector<Name>& ClassesPath() {
    static const std::vector<Name> path{Name::FromAnsi("Software"), Name::FromAnsi("Classes")};
    return path;
}

// The key a call works on; nullopt when the HKEY_CLASSES_ROOT view has no key behind it yet
// and `create` is not set. A key deleted behind an open handle gives ERROR_KEY_DELETED.
std::optional<KeyId> StartKey(Session& session, const Start& start, bool create) {
    if (start.classes_root) return session.Walk(detail::kRootKey, ClassesPath(), create);
    if (!start.predefined && !session.KeyExists(start.key)) throw HiveError{ERROR_KEY_DELETED};
    return start.key;
}

// Splits an ANSI key path at "\". One "\" at either end is ignored; an empty component
// between two is refused.
LONG SplitPath(const char* path, std::vector<Name>& out) {
    out.clear();
    if (!path) return ERROR_SUCCESS;
    std::string_view rest(path);
    if (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
    if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
    if (rest.empty()) return ERROR_SUCCESS;
    while (true) {
        const std::size_t cut = rest.find('\\');
        const std::string_view part = rest.substr(0, cut);
        if (part.empty()) return ERROR_BAD_PATHNAME;
        out.push_back(Name::FromAnsi(part));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return ERROR_SUCCESS;
}

Name ValueName(const char* name) { return Name::FromAnsi(name ? name : ""); }

// The open handles and the hive of the current environment. All calls hold `mutex`.
class Registry {
public:
    static Registry& Instance() {
        static Registry registry;
        return registry;
    }

    std::mutex mutex;

    LONG Resolve(HKEY handle, Start& out) {
        if (handle == HKEY_CURRENT_USER || handle == HKEY_CLASSES_ROOT) {
            const LONG rc = CurrentHive(out.hive);
            if (rc != ERROR_SUCCESS) return rc;
            out.predefined = true;
            out.classes_root = handle == HKEY_CLASSES_ROOT;
            out.key = detail::kRootKey;
            return ERROR_SUCCESS;
        }
        const auto it = open_.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == open_.end()) return ERROR_INVALID_HANDLE;
        out.hive = it->second.hive;
        out.key = it->second.key;
        out.classes_root = it->second.classes_root;
        return ERROR_SUCCESS;
    }

    // `classes_root`: a handle to HKEY_CLASSES_ROOT itself, which like the root is looked up
    // anew on every call.
    HKEY Add(std::shared_ptr<Hive> hive, KeyId key, bool classes_root = false) {
        // Handle values are never reused, so a closed handle never becomes valid again, and
        // their low byte keeps them apart from the predefined roots.
        const std::uintptr_t value = (++counter_ << 8) | 0x5;
        open_.emplace(value, OpenKey{std::move(hive), key, classes_root});
        return reinterpret_cast<HKEY>(value);
    }

    bool Remove(HKEY handle) { return open_.erase(reinterpret_cast<std::uintptr_t>(handle)) > 0; }

private:
    struct OpenKey {
        std::shared_ptr<Hive> hive;
        KeyId key;
        bool classes_root;
    };

    LONG CurrentHive(std::shared_ptr<Hive>& out) {
        // Made absolute, so that a relative QBX_REGISTRY keeps naming the same file when the
        // working folder changes, and canonical, so that one file has one Hive here (and so
        // one account of whether it was replaced).
        std::filesystem::path path = HivePath();
        std::error_code ec;
        if (!path.empty()) path = std::filesystem::weakly_canonical(path, ec);
        if (ec || path.empty()) return ERROR_CANTOPEN;
        std::weak_ptr<Hive>& known = hives_[path.string()];
        std::shared_ptr<Hive> hive = known.lock();
        if (hive && hive->Intact() != ERROR_SUCCESS) {
            hive->Abandon();
            hive.reset();
        }
        if (!hive) {
            const LONG rc = Hive::Open(path, hive);
            if (rc != ERROR_SUCCESS) return rc;
            known = hive;
            std::erase_if(hives_, [](const auto& entry) { return entry.second.expired(); });
        }
        current_ = hive;  // kept between calls (it holds no connection meanwhile)
        out = std::move(hive);
        return ERROR_SUCCESS;
    }

    std::unordered_map<std::uintptr_t, OpenKey> open_;
    std::uintptr_t counter_ = 0;
    std::shared_ptr<Hive> current_;
    // Every hive this process has open, by canonical path.
    std::unordered_map<std::string, std::weak_ptr<Hive>> hives_;
};

// Runs one entry point: holds the lock, and turns any exception into an error code so that
// none leaves through the C interface.
template <typename Work>
LONG Call(Work&& work) noexcept {
    try {
        std::lock_guard lock(Registry::Instance().mutex);
        return work(Registry::Instance());
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (const HiveError& e) {
        return e.code;
    } catch (...) {
        return ERROR_CANTREAD;
    }
}

// Where `path` below `parent` starts, and its components.
LONG ResolvePath(Registry& registry, HKEY parent, LPCSTR path, Start& start,
                 std::vector<Name>& components) {
    const LONG rc = registry.Resolve(parent, start);
    return rc != ERROR_SUCCESS ? rc : SplitPath(path, components);
}

LONG OpenOrCreate(HKEY parent, LPCSTR path, PHKEY result, bool create) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return Call([&](Registry& registry) -> LONG {
        Start start;
        std::vector<Name> components;
        LONG rc = ResolvePath(registry, parent, path, start, components);
        if (rc != ERROR_SUCCESS) return rc;
        // HKEY_CLASSES_ROOT itself always exists, whether or not Software\Classes does yet:
        // a new handle to it stays a view, resolved on each call like the root.
        const bool view = start.classes_root && components.empty();
        if (view && !create) {
            *result = registry.Add(start.hive, 0, true);
            return ERROR_SUCCESS;
        }
        KeyId found = 0;
        rc = start.hive->Run(create, [&](Session& session) -> LONG {
            const auto base = StartKey(session, start, create);
            if (!base) return ERROR_FILE_NOT_FOUND;
            const auto key = session.Walk(*base, components, create);
            if (!key) return ERROR_FILE_NOT_FOUND;
            found = *key;
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS) return rc;
        *result = view ? registry.Add(start.hive, 0, true) : registry.Add(start.hive, found);
        return ERROR_SUCCESS;
    });
}

// Runs `read(session, key id)` in a read transaction on the key behind `key`. A
// HKEY_CLASSES_ROOT whose Software\Classes does not exist yet gives `whenEmpty` unread.
template <typename ReadWork>
LONG ReadKey(HKEY key, LONG whenEmpty, ReadWork&& read) {
    return Call([&](Registry& registry) -> LONG {
        Start start;
        const LONG rc = registry.Resolve(key, start);
        if (rc != ERROR_SUCCESS) return rc;
        return start.hive->Run(false, [&](Session& session) -> LONG {
            const auto base = StartKey(session, start, false);
            if (!base) return whenEmpty;
            return read(session, *base);
        });
    });
}

// Reads the value `name` of `key` whole.
LONG Read(HKEY key, std::string_view ansi_name, detail::StoredValue& out) {
    return ReadKey(key, ERROR_FILE_NOT_FOUND, [&](Session& session, KeyId base) -> LONG {
        auto value = session.FindValue(base, Name::FromAnsi(ansi_name));
        if (!value) return ERROR_FILE_NOT_FOUND;
        out = std::move(*value);
        return ERROR_SUCCESS;
    });
}

LONG DeleteKeyAt(HKEY parent, LPCSTR path, bool tree) {
    return Call([&](Registry& registry) -> LONG {
        Start start;
        std::vector<Name> components;
        const LONG rc = ResolvePath(registry, parent, path, start, components);
        if (rc != ERROR_SUCCESS) return rc;
        if (!tree && components.empty()) return ERROR_INVALID_PARAMETER;
        return start.hive->Run(true, [&](Session& session) -> LONG {
            const auto base = StartKey(session, start, false);
            if (!base) return ERROR_FILE_NOT_FOUND;
            const auto key = session.Walk(*base, components, false);
            if (!key) return ERROR_FILE_NOT_FOUND;
            if (components.empty()) {
                session.ClearKey(*key);
            } else if (!tree && session.HasChildren(*key)) {
                return ERROR_ACCESS_DENIED;
            } else {
                session.DeleteKey(*key);
            }
            return ERROR_SUCCESS;
        });
    });
}

}  // namespace

std::filesystem::path HivePath() {
    if (const char* path = std::getenv("QBX_REGISTRY"); path && *path) return path;
    const std::filesystem::path folder = QuillboxConfigFolder();
    if (folder.empty()) return {};
    return folder / "registry.sqlite";
}

// ---- Key ----

LONG Key::Open(HKEY parent, std::string_view path, Key& out) {
    return RegOpenKeyA(parent, std::string(path).c_str(), out.out());
}

LONG Key::Create(HKEY parent, std::string_view path, Key& out) {
    return RegCreateKeyA(parent, std::string(path).c_str(), out.out());
}

// ---- Enumeration ----

LONG ListSubkeys(HKEY key, std::vector<std::string>& names) {
    names.clear();
    return ReadKey(key, ERROR_SUCCESS, [&](Session& session, KeyId base) -> LONG {
        for (const std::string& text : session.ChildNames(base))
            names.push_back(Name{text, {}}.ToAnsi());
        return ERROR_SUCCESS;
    });
}

LONG ListValues(HKEY key, std::vector<Value>& values) {
    values.clear();
    return ReadKey(key, ERROR_SUCCESS, [&](Session& session, KeyId base) -> LONG {
        for (auto& stored : session.Values(base))
            values.push_back({Name{stored.name, {}}.ToAnsi(), stored.type, std::move(stored.data)});
        return ERROR_SUCCESS;
    });
}

LONG ReadValue(HKEY key, std::string_view name, Value& value) {
    detail::StoredValue stored;
    const LONG rc = Read(key, name, stored);
    if (rc != ERROR_SUCCESS) return rc;
    value = {Name{stored.name, {}}.ToAnsi(), stored.type, std::move(stored.data)};
    return ERROR_SUCCESS;
}

HeldHive::HeldHive() {
    // Without a hive there is nothing to hold: the calls report that themselves.
    Call([&](Registry& registry) -> LONG {
        Start start;
        const LONG rc = registry.Resolve(HKEY_CURRENT_USER, start);
        if (rc != ERROR_SUCCESS) return rc;
        start.hive->Hold();
        hive_ = start.hive;
        return ERROR_SUCCESS;
    });
}

HeldHive::~HeldHive() {
    if (!hive_) return;
    Call([&](Registry&) -> LONG {
        std::static_pointer_cast<Hive>(hive_)->Release();
        return ERROR_SUCCESS;
    });
}

}  // namespace qbx::registry

using namespace qbx::registry;

QBX_API LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return OpenOrCreate(hKey, lpSubKey, phkResult, false);
}

QBX_API LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return OpenOrCreate(hKey, lpSubKey, phkResult, true);
}

QBX_API LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                              LPBYTE lpData, LPDWORD lpcbData) {
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    qbx::registry::detail::StoredValue stored;
    const LONG rc = Read(hKey, lpValueName ? lpValueName : "", stored);
    if (rc != ERROR_SUCCESS) return rc;
    const auto size = static_cast<DWORD>(stored.data.size());
    if (lpType) *lpType = stored.type;
    if (lpData) {
        if (*lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        if (size) std::memcpy(lpData, stored.data.data(), size);
    }
    if (lpcbData) *lpcbData = size;
    return ERROR_SUCCESS;
}

QBX_API LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                            const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    return Call([&](Registry& registry) -> LONG {
        Start start;
        const LONG rc = registry.Resolve(hKey, start);
        if (rc != ERROR_SUCCESS) return rc;
        const Name name = ValueName(lpValueName);
        return start.hive->Run(true, [&](Session& session) -> LONG {
            const auto base = StartKey(session, start, true);
            session.SetValue(*base, name, dwType, lpData, cbData);
            return ERROR_SUCCESS;
        });
    });
}

QBX_API LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return Call([&](Registry& registry) -> LONG {
        Start start;
        const LONG rc = registry.Resolve(hKey, start);
        if (rc != ERROR_SUCCESS) return rc;
        const Name name = ValueName(lpValueName);
        return start.hive->Run(true, [&](Session& session) -> LONG {
            const auto base = StartKey(session, start, false);
            if (!base || !session.DeleteValue(*base, name)) return ERROR_FILE_NOT_FOUND;
            return ERROR_SUCCESS;
        });
    });
}

QBX_API LONG RegCloseKey(HKEY hKey) {
    if (hKey == HKEY_CURRENT_USER || hKey == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
    return Call([&](Registry& registry) -> LONG {
        return registry.Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    });
}

QBX_API LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
    return DeleteKeyAt(hKey, lpSubKey, true);
}

QBX_API LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    return DeleteKeyAt(hKey, lpSubKey, false);
}
