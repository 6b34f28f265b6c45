// The registry's C++ side: where the hive lives, an owning key handle, and the enumeration that
// tools (qbxreg) and the COM registration need beyond the C entry points of registry.h.
//
// Where the hive lives: the file named by QBX_REGISTRY; without it (or when it is empty)
// $XDG_CONFIG_HOME/quillbox/registry.sqlite when XDG_CONFIG_HOME is an absolute path, else
// ~/.config/quillbox/registry.sqlite. Missing parent folders are created on first use, for the
// user alone (0700), and so is a new hive file (0600): it holds what users typed. The
// environment is read again on every call through a predefined root, so pointing QBX_REGISTRY
// at another file takes effect at the next call.
//
// The file is an SQLite database in WAL mode; several processes may use it at once (a writer
// waits up to ten seconds for another one to finish). Each call opens its own connection and
// closes it before it returns, so between calls the process holds no lock on the file, and
// nothing else it does with the file (a file dialog that reads and closes it) can lose a
// write. The -wal and -shm files stay beside the hive, emptied by the last connection to
// close. A full disk gives ERROR_DISK_FULL, and the hive is left as it was. An empty or missing file becomes a new
// hive. A file that is not a database, or a database that is not a hive, is refused with
// ERROR_BADDB and never written to; so is a hive that something else overwrote while it was
// open. When the file is deleted or replaced while open, handles into it give
// ERROR_KEY_DELETED and calls through the roots use the file now at the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/unique_handle.h"

namespace qbx::registry {

// The hive file the current environment names; empty when no home folder can be found.
std::filesystem::path HivePath();

struct CloseKey {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};

// Owns one open key handle and closes it when it goes. Predefined roots may be held too
// (closing them does nothing).
class Key : public UniqueHandle<HKEY, CloseKey> {
public:
    using UniqueHandle::UniqueHandle;

    // RegOpenKeyA / RegCreateKeyA into `out` (which is closed first). The path is ANSI.
    static LONG Open(HKEY parent, std::string_view path, Key& out);
    static LONG Create(HKEY parent, std::string_view path, Key& out);
};

struct Value {
    std::string name;  // ANSI, case as stored; empty for the default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Names (ANSI, case as stored) of the direct subkeys of `key`, ordered without regard to case.
LONG ListSubkeys(HKEY key, std::vector<std::string>& names);
// Values of `key` ordered by name without regard to case; the default value, when set, first.
LONG ListValues(HKEY key, std::vector<Value>& values);

// One value read whole, whatever its size.
LONG ReadValue(HKEY key, std::string_view name, Value& value);

// While it lives, the calls on the current hive share one connection instead of opening and
// closing one each (a walk over a large tree makes thousands). Only for a program that does
// nothing else with the hive file meanwhile: a close() of another descriptor of the file would
// drop the connection's locks.
class HeldHive {
public:
    HeldHive();
    ~HeldHive();
    HeldHive(const HeldHive&) = delete;
    HeldHive& operator=(const HeldHive&) = delete;

private:
    std::shared_ptr<void> hive_;
};

}  // namespace qbx::registry
