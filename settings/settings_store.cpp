#include "settings/settings_store.h"

#include <vector>

#include "platform/com/com.h"
#include "platform/module_path.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry_hive.h"
#include "platform/runtime_error.h"
#include "platform/text/codepage.h"

namespace qbx::settings {

const char16_t kIniSection[] = u"Glyphveil";
const char16_t kIniFileName[] = u"Plugins.ini";

namespace {

// First guess at a value's size; longer values are read whole all the same.
constexpr DWORD kBufferSize = 1024;
constexpr LCID kUsEnglish = 0x0409;

// The ANSI form of a text as a C string for the A entry points.
std::string Ansi(std::u16string_view text) { return text::ToAnsi(text); }

// The switch "AllAtFile": true selects the INI file. A text that is no truth value is a type
// mismatch, raised before the caller touches either store.
bool UseIniFile() {
    std::u16string text = RegReadString(HKEY_CURRENT_USER, registry::kAllAtFileName, u"1");
    VARIANT_BOOL value = VARIANT_FALSE;
    HRESULT hr = VarBoolFromStr(text.c_str(), kUsEnglish, 0, &value);
    if (hr == DISP_E_OVERFLOW) throw RuntimeError::Overflow();
    if (FAILED(hr)) throw RuntimeError::TypeMismatch();
    return value != VARIANT_FALSE;
}

// The INI file's path, exactly as the file system names it: the profile functions' wide forms
// take it whole, where the ANSI forms would turn a character outside the code page ("José")
// into "?" and name another file.
std::u16string IniFilePath() { return AppFolder() + kIniFileName; }

std::u16string TrimSpaces(std::u16string_view text) {
    std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) return {};
    std::size_t last = text.find_last_not_of(u' ');
    return std::u16string(text.substr(first, last - first + 1));
}

}  // namespace

std::u16string RegReadString(HKEY root, std::u16string_view name,
                             std::u16string_view defaultValue) {
    registry::Key key;
    if (registry::Key::Open(root, kPluginsKeyPath, key) != ERROR_SUCCESS) {
        return std::u16string(defaultValue);
    }
    const std::string ansiName = Ansi(name);
    std::vector<BYTE> data(kBufferSize);
    DWORD type = REG_NONE;  // received and not looked at: the bytes are taken as ANSI text
    DWORD size = kBufferSize;
    LONG status;
    // A longer value says how long it is; another process may lengthen it meanwhile.
    while ((status = RegQueryValueExA(key.get(), ansiName.c_str(), nullptr, &type, data.data(),
                                      &size)) == ERROR_MORE_DATA) {
        data.resize(size);
    }
    if (status != ERROR_SUCCESS || size == 0 || size > data.size()) {
        return std::u16string(defaultValue);
    }
    return text::FromAnsi(std::string_view(reinterpret_cast<const char*>(data.data()), size - 1));
}

void RegWriteString(HKEY root, std::u16string_view name, std::u16string_view value) {
    registry::Key key;
    if (registry::Key::Create(root, kPluginsKeyPath, key) != ERROR_SUCCESS) return;
    std::string data = Ansi(value);
    RegSetValueExA(key.get(), Ansi(name).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
}

std::u16string ReadSetting(std::u16string_view name, std::u16string_view defaultValue) {
    if (!UseIniFile()) return RegReadString(HKEY_CURRENT_USER, name, defaultValue);
    const std::u16string key(name);
    const std::u16string fallback(defaultValue);
    const std::u16string path = IniFilePath();
    // The profile function cuts a value to the buffer; a copy that filled it may have been cut,
    // so it is read again into a buffer twice the size.
    std::u16string buffer(kBufferSize, u'\0');
    for (;;) {
        const DWORD n =
            GetPrivateProfileStringW(kIniSection, key.c_str(), fallback.c_str(), buffer.data(),
                                     static_cast<DWORD>(buffer.size()), path.c_str());
        if (n + 1 < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.assign(buffer.size() * 2, u'\0');
    }
    // A NUL byte in the file ends the text, as it ends a C string.
    return TrimSpaces(std::u16string_view(buffer).substr(0, buffer.find(u'\0')));
}

void WriteSetting(std::u16string_view name, std::u16string_view value) {
    if (value.empty()) value = u" ";
    if (UseIniFile()) {
        WritePrivateProfileStringW(kIniSection, std::u16string(name).c_str(),
                                   std::u16string(value).c_str(), IniFilePath().c_str());
    } else {
        RegWriteString(HKEY_CURRENT_USER, name, value);
    }
}

std::u16string FolderOfModule(std::u16string_view modulePath) {
    std::size_t slash = modulePath.rfind(u'/');
    std::u16string folder(slash == std::u16string_view::npos ? std::u16string_view{}
                                                             : modulePath.substr(0, slash));
    if (folder.empty() || folder.back() != u'/') folder.push_back(u'/');
    return folder;
}

std::u16string ModuleFilePath() {
    // The module that holds this code, or the program it is linked into.
    std::string path = ModulePathOf(reinterpret_cast<const void*>(&ModuleFilePath));
    // File names are UTF-8; a name that is not keeps its bytes as ANSI characters.
    auto wide = text::Utf8ToUtf16(path);
    return wide ? *wide : text::FromAnsi(path);
}

std::u16string AppFolder() { return FolderOfModule(ModuleFilePath()); }

}  // namespace qbx::settings
