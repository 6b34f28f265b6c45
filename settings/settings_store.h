// Where the plug-in keeps its settings: values in the host's plug-ins key of the current user's
// registry, or entries of the section "Glyphveil" in "Plugins.ini" beside the module file. The
// registry value "AllAtFile" (read, never written; default "1") chooses between the two anew on
// every ReadSetting and WriteSetting: true means the INI file.
//
// Texts cross to the registry and the profile functions in the ANSI code page (Windows-1251);
// characters it cannot represent are not kept. The INI file's own path is the exception: it is
// handed over exactly, so a module folder named with any character keeps its settings. Values
// of any length are read whole. Failures to read give the caller's default and
// failures to write are dropped; the one error that leaves ReadSetting and WriteSetting is
// qbx::RuntimeError::TypeMismatch() (13) when "AllAtFile" is not a truth value, thrown before
// anything is read or written.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry/plugins_key.h"
#include "platform/win_types.h"

namespace qbx::settings {

// "Software\Kestrane Software\Quillbox\Plugins" under a registry root.
using registry::kPluginsKeyPath;
// The INI file's section and name.
extern const char16_t kIniSection[];
extern const char16_t kIniFileName[];

// The setting's text; `defaultValue` when nothing is stored. In INI mode the text comes back
// with spaces (U+0020) at both ends removed.
std::u16string ReadSetting(std::u16string_view name, std::u16string_view defaultValue);
// Stores the text; an empty one is stored as a single space.
void WriteSetting(std::u16string_view name, std::u16string_view value);

// One value of the plug-ins key under `root`: its text exactly as stored (the last byte, the
// terminating NUL, dropped), or `defaultValue` when it is missing or has no data at all.
std::u16string RegReadString(HKEY root, std::u16string_view name, std::u16string_view defaultValue);
// Sets the value as REG_SZ, creating the key when it is missing.
void RegWriteString(HKEY root, std::u16string_view name, std::u16string_view value);

// The folder that holds the loaded file with this code (the module, or the program it is linked
// into), ending in "/": this platform's separator where Windows has "\". The root folder is "/".
std::u16string AppFolder();
// The full path of that loaded file, in the same form.
std::u16string ModuleFilePath();
// The folder part of a module's full path as AppFolder gives it: "/opt/q/glyvel.qbx" gives
// "/opt/q/", "/glyvel.qbx" gives "/".
std::u16string FolderOfModule(std::u16string_view modulePath);

}  // namespace qbx::settings
