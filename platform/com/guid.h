// GUID helpers: comparison, the registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and
// its parser.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/com.h"

inline bool operator==(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

namespace qbx::com {

// Upper-case hexadecimal in braces, 38 characters.
std::string FormatGuid(const GUID& guid);
std::u16string FormatGuidUtf16(const GUID& guid);

// The braced form only, any letter case; nullopt for anything else (missing braces or dashes,
// wrong lengths, non-hex digits, trailing text).
std::optional<GUID> ParseGuid(std::string_view text);
std::optional<GUID> ParseGuid(std::u16string_view text);

}  // namespace qbx::com
