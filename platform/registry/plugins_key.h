// The registry key that Quillbox and its plug-ins share under HKEY_CURRENT_USER, and its switch
// "AllAtFile": the host writes it ("1" or "0"), each plug-in reads it to choose between the
// registry and Plugins.ini for its own settings.
#pragma once

#include <string_view>

namespace qbx::registry {

inline constexpr char kPluginsKeyPath[] = "Software\\Kestrane Software\\Quillbox\\Plugins";
inline constexpr char kAllAtFile[] = "AllAtFile";
inline constexpr std::u16string_view kAllAtFileName = u"AllAtFile";

}  // namespace qbx::registry
