#include "forms/module_stamp.h"

#include <langinfo.h>

#include <array>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <cwchar>

#include "resources/elf_notes.h"
#include "resources/link_time_note.h"

namespace qbx::forms {
namespace {

constexpr std::uint16_t kDosSignature = 0x5A4D;  // "MZ"
constexpr std::uint32_t kPeSignature = 0x4550;   // "PE\0\0"
constexpr std::int64_t kPeOffsetAt = 60;

// The little-endian value of `width` bytes at `offset`, or 0 when they do not all lie in the file.
std::uint32_t ReadLittleEndian(std::string_view file, std::int64_t offset, int width) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) > file.size() ||
        file.size() - static_cast<std::uint64_t>(offset) < static_cast<std::uint64_t>(width)) {
        return 0;
    }
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(file[static_cast<std::size_t>(offset) + i]);
    }
    return value;
}

ModuleStamp ReadPeStamp(std::string_view file) {
    const auto h = static_cast<std::int32_t>(ReadLittleEndian(file, kPeOffsetAt, 4));
    if (ReadLittleEndian(file, h, 4) != kPeSignature) return {StampKind::BadPeSignature, 0};
    // The COFF time stamp is unsigned: a high bit set is a time after 2038, never before 1970.
    return {StampKind::LinkTime, std::int64_t{ReadLittleEndian(file, std::int64_t{h} + 8, 4)}};
}

// Wide text (UTF-32 on this platform) as UTF-16.
std::u16string FromWide(std::wstring_view wide) {
    std::u16string text;
    for (wchar_t w : wide) {
        auto c = static_cast<std::uint32_t>(w);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            text.push_back(c <= 0xFFFF ? static_cast<char16_t>(c) : u'?');
        }
    }
    return text;
}

// The character between hours and minutes in the locale's time format, ":" when it shows none.
std::wstring TimeSeparator(locale_t locale) {
    const char* format = nl_langinfo_l(T_FMT, locale);
    if (format == nullptr) return L":";
    const std::string_view f(format);
    const std::size_t hour = f.find("%H") != std::string_view::npos ? f.find("%H") : f.find("%I");
    if (hour == std::string_view::npos || hour + 2 >= f.size()) return L":";
    const char c = f[hour + 2];
    // A separator outside ASCII would need the locale's character set; none is known to use one.
    if (c == '%' || c == ' ' || static_cast<unsigned char>(c) >= 0x80) return L":";
    return std::wstring(1, static_cast<wchar_t>(c));
}

// The wide form keeps the names independent of the locale's character set.
std::u16string Strftime(const std::wstring& format, const std::tm& tm, locale_t locale) {
    std::array<wchar_t, 256> buffer{};
    const std::size_t n = wcsftime_l(buffer.data(), buffer.size(), format.c_str(), &tm, locale);
    return FromWide(std::wstring_view(buffer.data(), n));
}

}  // namespace

ModuleStamp ReadModuleStamp(std::string_view file) {
    if (ReadLittleEndian(file, 0, 2) == kDosSignature) return ReadPeStamp(file);
    if (resources::LooksLikeElf(file)) {
        if (std::optional<std::int64_t> seconds = resources::ReadLinkTimeNote(file)) {
            return {StampKind::LinkTime, *seconds};
        }
    }
    return {StampKind::BadDosHeader, 0};
}

ModuleStamp ReadModuleStampOf(const std::string& path) {
    const std::optional<std::string> file = resources::ReadWholeFile(path);
    return ReadModuleStamp(file ? std::string_view(*file) : std::string_view());
}

std::u16string FormatLinkTime(std::int64_t seconds, locale_t names) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) return u"?";
    const std::wstring sep = TimeSeparator(names);
    return Strftime(L"%d %B %Y, %a - %H" + sep + L"%M" + sep + L"%S", tm, names);
}

UserTimeLocale::UserTimeLocale(const char* name)
    : locale_(newlocale(LC_TIME_MASK, name, nullptr)), ok_(locale_.valid()) {
    if (!ok_) locale_.reset(newlocale(LC_TIME_MASK, "C", nullptr));
}

}  // namespace qbx::forms
