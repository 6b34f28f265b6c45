// libFuzzer target: the code page and UTF conversions.
// - Valid UTF-8 survives UTF-8 → UTF-16 → UTF-8 byte for byte; UTF-16 survives UTF-16 → UTF-8
//   → UTF-16 with each lone surrogate as U+FFFD.
// - Every ANSI byte is one character and comes back as itself (0x98, which has no character,
//   as "?"); the exact conversion refuses exactly the texts that would not come back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text/codepage.h"
#include "platform/text/search.h"

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::u16string WithLoneSurrogatesReplaced(std::u16string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1])) {
            out += s.substr(i, 2);
            ++i;
        } else if (IsHigh(s[i]) || IsLow(s[i])) {
            out.push_back(u'\uFFFD');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qbx::text;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    if (const auto wide = Utf8ToUtf16(bytes)) {
        if (Utf16ToUtf8(*wide) != bytes) std::abort();
    }

    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const auto back = Utf8ToUtf16(Utf16ToUtf8(units));
    if (!back || *back != WithLoneSurrogatesReplaced(units)) std::abort();

    const std::u16string fromAnsi = FromAnsi(bytes);
    if (fromAnsi.size() != bytes.size()) std::abort();
    std::string expected = bytes;
    for (char& c : expected)
        if (static_cast<unsigned char>(c) == 0x98) c = '?';
    if (ToAnsi(fromAnsi) != expected) std::abort();
    const auto exact = ToAnsiExact(fromAnsi);
    if (exact.has_value() != (expected == bytes) || (exact && *exact != bytes)) std::abort();

    const std::string ansi = ToAnsi(units);
    if (ansi.size() != units.size()) std::abort();
    if (const auto exactUnits = ToAnsiExact(units)) {
        if (*exactUnits != ansi || FromAnsi(*exactUnits) != units) std::abort();
    }
    if (ToLower(units).size() != units.size()) std::abort();
    return 0;
}
