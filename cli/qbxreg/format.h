// How qbxreg shows, parses and exports registry values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace qbx::qbxreg {

// "REG_SZ", "REG_DWORD", ...; an unknown type as its number, "0x1234ABCD".
std::string TypeName(DWORD type);
// The type a name on the command line stands for (any letter case); nullopt if unknown or
// not one that `add` can write.
std::optional<DWORD> TypeFromName(std::string_view name);

// A value's data as `query` shows it, UTF-8: texts up to their first NUL, numbers in hex,
// everything else as hex digits.
std::string ShowData(DWORD type, const std::vector<BYTE>& data);

// The bytes `add` stores for /t TYPE /d DATA (DATA in UTF-8): texts in Windows-1251 with their
// terminating NUL, REG_DWORD and REG_QWORD from decimal or 0x-hex, REG_BINARY and REG_NONE
// from hex digits. On bad data returns nullopt and says why in `error`.
std::optional<std::vector<BYTE>> ParseData(DWORD type, std::string_view utf8, std::string& error);

// UTF-8 → Windows-1251 only when every character survives the trip; nullopt otherwise
// (malformed UTF-8, or a character the code page lacks).
std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);

// One value in the layout of .reg files: `"name"=...` or `@=...` with long hex data wrapped.
std::string ExportLine(const std::string& utf8_name, DWORD type, const std::vector<BYTE>& data);

}  // namespace qbx::qbxreg
