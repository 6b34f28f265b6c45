/*
 * Defines the standard interface ids and converts GUIDs to and from the braced text form.
 * Formatting writes upper-case digits; parsing takes either case but demands exact length and
 * punctuation, returning nullopt otherwise.
 */
#include "platform/com/guid.h"

#include <array>

QBX_BEGIN_C
const IID IID_NULL = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
QBX_END_C

namespace qbx::com {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Returns -1 for anything but a hex digit. The wide parameter matters for UTF-16 input: narrowed
// to a byte, U+0130 would pass as '0' (0x30).
int HexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Byte values of the 16 octets in text order, after checking the punctuation.
template <class Char>
std::optional<GUID> ParseBraced(std::basic_string_view<Char> text) {
    // 32 digits, 4 hyphens and 2 braces. The size is tested first, so front() and back() are never
    // called on empty text.
    constexpr std::size_t kLength = 38;
    if (text.size() != kLength || text.front() != '{' || text.back() != '}') return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t byte = 0;
    for (std::size_t i = 1; i + 1 < kLength;) {
        // Hyphens follow 8, 4, 4 and 4 digits. Every group has an even length, so a pair never
        // straddles a hyphen and exactly 16 bytes are stored.
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = HexValue(static_cast<char32_t>(text[i]));
        const int low = HexValue(static_cast<char32_t>(text[i + 1]));
        if (high < 0 || low < 0) return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    GUID guid{};
    // Shifting builds the number independently of the machine's byte order: "00020400" gives bytes
    // 00, 02, 04, 00 and Data1 0x00020400.
    guid.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                 (std::uint32_t{bytes[2]} << 8) | bytes[3];
    guid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
    return guid;
}

}  // namespace

std::string FormatGuid(const GUID& guid) {
    std::string out;
    out.reserve(38);
    // Emits the highest digit first and keeps leading zeros: four digits use shifts 12, 8, 4 and
    // 0.
    auto put = [&out](std::uint32_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
    };
    out += '{';
    put(guid.Data1, 8);
    out += '-';
    put(guid.Data2, 4);
    out += '-';
    put(guid.Data3, 4);
    out += '-';
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    out += '-';
    for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
    out += '}';
    return out;
}

std::u16string FormatGuidUtf16(const GUID& guid) {
    const std::string narrow = FormatGuid(guid);
    // The text is pure ASCII, so widening each char gives valid UTF-16.
    return std::u16string(narrow.begin(), narrow.end());
}

std::optional<GUID> ParseGuid(std::string_view text) { return ParseBraced(text); }
std::optional<GUID> ParseGuid(std::u16string_view text) { return ParseBraced(text); }

}  // namespace qbx::com
