// Conversions between UTF-16 and the ANSI code page (Windows-1251), and UTF-8 at the edges.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qbx::text {

// Each UTF-16 unit becomes one Windows-1251 byte; a character the code page cannot represent
// (a surrogate half included) becomes '?'.
std::string ToAnsi(std::u16string_view text);
// The ANSI form of `text`, or nullopt when the code page cannot hold every character exactly.
std::optional<std::string> ToAnsiExact(std::u16string_view text);
// Each byte becomes its character; the one unassigned byte (0x98) becomes U+FFFD.
std::u16string FromAnsi(std::string_view bytes);

// Strict UTF-8 → UTF-16: nullopt on malformed input (overlong forms, surrogates, truncation).
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);
// True when `utf8` is well-formed UTF-8 by the same rules as Utf8ToUtf16; converts nothing.
bool IsValidUtf8(std::string_view utf8);
// UTF-16 → UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Appends the code point `cp` (a scalar value: at most U+10FFFF, no surrogate) as UTF-16: one
// unit, or a surrogate pair beyond U+FFFF.
inline void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Appends the code point `cp` (a scalar value) as UTF-8: one to four bytes.
inline void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace qbx::text
