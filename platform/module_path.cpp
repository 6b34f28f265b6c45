#include "platform/module_path.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <filesystem>

namespace qbx {

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (::dladdr1(const_cast<void*>(address), &info, reinterpret_cast<void**>(&map),
                  RTLD_DL_LINKMAP) == 0) {
        return {};
    }
    std::string path;
    if (map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
        path = map->l_name;
    } else {
        // The program's own entry has no name in the link map; the kernel knows its file.
        std::array<char, PATH_MAX> exe{};
        ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
        if (n > 0) {
            path.assign(exe.data(), static_cast<std::size_t>(n));
        } else if (info.dli_fname != nullptr) {
            path = info.dli_fname;
        }
    }
    // A module loaded by a relative name: relative to the working folder.
    if (!path.empty() && path.front() != '/') {
        std::array<char, PATH_MAX> cwd{};
        if (::getcwd(cwd.data(), cwd.size()) != nullptr) {
            path = std::string(cwd.data()) + "/" + path;
        }
    }
    return path;
}

std::string CanonicalModulePathOf(const void* address) {
    const std::string path = ModulePathOf(address);
    if (path.empty()) return {};
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    return error ? std::string() : canonical.string();
}

}  // namespace qbx
