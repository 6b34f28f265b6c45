// The module's version information: one source for the module's embedded version note, its
// version text, and glyphveil --version.
#pragma once

#include <cstddef>
#include <string_view>

namespace qbx::resources {

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionRevision = 32;

// The application title: the INI section, the title of every message box.
inline constexpr std::u16string_view kAppTitle = u"Glyphveil";
// The maker's copyright line and home page, shown and opened by the about box.
inline constexpr std::u16string_view kCopyrightLine = u"© 2026 Kestrane Software";
inline constexpr char kHomePageUrl[] = "https://kestrane.example/glyphveil";

// The version entries as name/value pairs, in the order they are embedded.
struct VersionEntry {
    std::string_view name;
    std::string_view value;
};

inline constexpr VersionEntry kVersionEntries[] = {
    {"CompanyName", "Kestrane Software"},
    {"FileDescription", "Glyphveil"},
    {"FileVersion", "1.00.0032"},
    {"InternalName", "glyvel"},
    {"OriginalFilename", "glyvel.qbx"},
    {"ProductName", "Glyphveil"},
    {"ProductVersion", "1.00.0032"},
    {"Comments", "Plugin for Quillbox"},
    {"OLESelfRegister", ""},
};

namespace detail {
// "M.mm.rrrr": the major version, the minor one in two digits, the revision in four.
constexpr bool IsDottedVersion(std::string_view text, int major, int minor, int revision) {
    if (text.size() != 9 || text[1] != '.' || text[4] != '.') return false;
    auto digits = [&](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    return digits(0, 1) == major && digits(2, 2) == minor && digits(5, 4) == revision;
}
}  // namespace detail

static_assert(detail::IsDottedVersion(kVersionEntries[2].value, kVersionMajor, kVersionMinor,
                                      kVersionRevision),
              "FileVersion must match the version numbers");
static_assert(kVersionEntries[6].value == kVersionEntries[2].value,
              "ProductVersion must match FileVersion");

}  // namespace qbx::resources
