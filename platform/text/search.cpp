/*
 * Searches, compares and slices strings by 1-based positions, with 0 meaning not found, so a
 * position from Find can go straight into Mid. The case-blind UTF-16 functions fold both sides one
 * unit at a time with ToLower, which never changes a length. Byte strings have a separate
 * ASCII-only folding.
 */
#include "platform/text/search.h"

namespace qbx::text {

char16_t ToLower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
    if (c < 0xC0) return c;
    // U+00D7 is the multiplication sign, not a letter, and ToUpper leaves out the division sign
    // U+00F7 likewise.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 0x20);
    if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 0x20);
    // This Cyrillic block lies 0x50 from its lower case, not 0x20: U+0401 becomes U+0451.
    if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);
    if (c == 0x0490) return 0x0491;
    return c;
}

char16_t ToUpper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    if (c < 0xE0) return c;
    // Stops at U+00FE because the capital of U+00FF is not 0x20 below it.
    if (c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 0x50);
    if (c == 0x0491) return 0x0490;
    return c;
}

std::u16string ToLower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = ToLower(c);
    return out;
}

std::size_t Find(std::u16string_view haystack, std::u16string_view needle, std::size_t start,
                 Compare mode) {
    if (start < 1) start = 1;
    // A start one past the end is let through so that an empty needle can be found there.
    if (start > haystack.size() + 1) return 0;
    // Keeps the unsigned subtraction below from wrapping.
    if (needle.size() > haystack.size()) return 0;
    const std::size_t last = haystack.size() - needle.size();  // 0-based last possible begin
    // For "abc" in "abcabc" from start 2, `last` is 3; indexes 1 and 2 fail and 3 matches, giving
    // 4.
    for (std::size_t i = start - 1; i <= last; ++i) {
        std::size_t k = 0;
        if (mode == Compare::Exact) {
            while (k < needle.size() && haystack[i + k] == needle[k]) ++k;
        } else {
            while (k < needle.size() && ToLower(haystack[i + k]) == ToLower(needle[k])) ++k;
        }
        if (k == needle.size()) return i + 1;
    }
    return 0;
}

char AsciiToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

std::string AsciiToUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiToUpper(c);
    return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    // Folding keeps lengths, so unequal sizes cannot match; this also makes indexing `b` valid in
    // the loop.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiToUpper(a[i]) != AsciiToUpper(b[i])) return false;
    }
    return true;
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToLower(a[i]) != ToLower(b[i])) return false;
    }
    return true;
}

std::size_t FindIgnoreCase(std::u16string_view haystack, std::u16string_view needle,
                           std::size_t start) {
    return Find(haystack, needle, start, Compare::IgnoreCase);
}

std::u16string_view Mid(std::u16string_view text, std::size_t start, std::size_t count) {
    // A start of 0 would wrap in the subtraction, and substr throws when the position is past the
    // end. It cuts an oversized count itself, which lets MidToEnd pass npos. The result views the
    // storage of `text` and must not outlive it.
    if (start < 1 || start > text.size()) return {};
    return text.substr(start - 1, count);
}

std::u16string_view MidToEnd(std::u16string_view text, std::size_t start) {
    return Mid(text, start, std::u16string_view::npos);
}

}  // namespace qbx::text
