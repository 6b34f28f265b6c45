// What the about box reads from the module file: its link time, or why there is none.
//
// The module is an ELF file and carries its link time in a note (resources/link_time_note.h).
// A file that begins with "MZ" is read as a DOS/PE image at the fixed offsets: the PE header's
// offset at 60, the signature "PE\0\0" there and the COFF time stamp 8 bytes behind it. Any other
// file (an ELF file without the note included) has a bad DOS header.
#pragma once

#include <clocale>
#include <cstdint>
#include <locale.h>
#include <string>
#include <string_view>

#include "platform/unique_handle.h"

namespace qbx::forms {

enum class StampKind { LinkTime, BadDosHeader, BadPeSignature };

struct ModuleStamp {
    StampKind kind = StampKind::BadDosHeader;
    std::int64_t seconds = 0;  // since 1970-01-01 00:00:00 UTC, for LinkTime

    bool operator==(const ModuleStamp&) const = default;
};

// Reads the stamp from the bytes of a module file; a file that could not be read is passed as
// the empty text. A value that lies outside the file, or at a negative offset, reads as 0.
ModuleStamp ReadModuleStamp(std::string_view file);
// The same for the file at `path`, opened and closed within the call.
ModuleStamp ReadModuleStampOf(const std::string& path);

// "dd mmmm yyyy, ddd - hh:nn:ss" of a UTC time: the full month name and the abbreviated weekday
// name in `names` (its LC_TIME), the locale's time separator between hours, minutes and seconds.
std::u16string FormatLinkTime(std::int64_t seconds, locale_t names);

// A locale with the user's LC_TIME (from LC_ALL, LC_TIME or LANG, as setlocale(LC_TIME, "")
// would choose), owned by its scope; the C locale when the user's cannot be had.
class UserTimeLocale {
public:
    UserTimeLocale() : UserTimeLocale("") {}
    // The named locale's LC_TIME; `ok()` false (and the C locale in use) when it is missing.
    explicit UserTimeLocale(const char* name);

    locale_t get() const { return locale_.get(); }
    bool ok() const { return ok_; }

private:
    struct FreeLocale {
        void operator()(locale_t locale) const noexcept { freelocale(locale); }
    };
    UniqueHandle<locale_t, FreeLocale> locale_;
    bool ok_ = false;
};

}  // namespace qbx::forms
