// libFuzzer target: the registry over a hive file of arbitrary bytes (the seeds are real hives,
// so mutations give corrupt ones). Every call must return an error code instead of crashing;
// a file refused as not a hive must be left byte for byte as it was; a value that was stored
// must read back as stored.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"

namespace {

std::string Folder() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp");
}

void Remove(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lists keys and values below `key`, a few levels deep.
void Visit(HKEY key, int depth) {
    std::vector<qbx::registry::Value> values;
    qbx::registry::ListValues(key, values);
    std::vector<std::string> names;
    if (qbx::registry::ListSubkeys(key, names) != ERROR_SUCCESS || depth == 0) return;
    for (const std::string& name : names) {
        qbx::registry::Key sub;
        if (qbx::registry::Key::Open(key, name, sub) == ERROR_SUCCESS) Visit(sub.get(), depth - 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A new name for every input: the registry keeps a hive open by its path.
    static unsigned counter = 0;
    const std::string path = Folder() + "/hive_fuzz-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter++ % 2) + ".sqlite";
    Remove(path);
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) std::abort();
        if (size && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    }
    ::setenv("QBX_REGISTRY", path.c_str(), 1);
    const std::string before(reinterpret_cast<const char*>(data), size);

    Visit(HKEY_CURRENT_USER, 3);
    HKEY key = nullptr;
    LONG rc = RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Kestrane Software\\Quillbox\\Plugins", &key);
    if (rc == ERROR_SUCCESS) {
        BYTE buffer[64];
        DWORD type = 0;
        DWORD length = sizeof buffer;
        RegQueryValueExA(key, "Options", nullptr, &type, buffer, &length);
        RegCloseKey(key);
    }
    if (rc == ERROR_BADDB && Contents(path) != before) std::abort();

    static const BYTE kStored[] = "+FILL,+ADR=ivan@example.ru";
    rc = RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Fuzz", &key);
    if (rc == ERROR_SUCCESS) {
        if (RegSetValueExA(key, "Options", 0, REG_SZ, kStored, sizeof kStored) == ERROR_SUCCESS) {
            BYTE back[sizeof kStored + 8];
            DWORD length = sizeof back;
            DWORD type = 0;
            if (RegQueryValueExA(key, "Options", nullptr, &type, back, &length) != ERROR_SUCCESS ||
                type != REG_SZ || length != sizeof kStored ||
                std::memcmp(back, kStored, sizeof kStored) != 0)
                std::abort();
        }
        RegCloseKey(key);
    } else if (rc == ERROR_BADDB && Contents(path) != before) {
        std::abort();
    }
    Remove(path);
    return 0;
}
