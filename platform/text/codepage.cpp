/*
 * Converts text between Windows-1251 bytes, UTF-16 and UTF-8, and checks UTF-8 without converting
 * it. One table serves both ANSI directions: decoding indexes it by byte, encoding searches it for
 * the character. The exact ANSI form is found by encoding and then decoding again to compare.
 * UTF-8 input is refused as a whole at the first malformed sequence, while the encoders substitute
 * a replacement and carry on. No state is kept between calls.
 */
#include "platform/text/codepage.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qbx::text {
namespace {

// Characters of bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F, below 0x80 is ASCII.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};
// Index 24 of the table, whose U+FFFD entry is a placeholder and not a real character.
constexpr std::size_t kUnassigned = 0x98 - 0x80;

char EncodeOne(char16_t c) {
    if (c < 0x80) return static_cast<char>(c);
    if (c >= 0x0410 && c <= 0x044F) return static_cast<char>(0xC0 + (c - 0x0410));
    for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
        // Skipping the placeholder makes U+FFFD encode as '?' and keeps byte 0x98 out of the
        // output.
        if (i != kUnassigned && kHighHalf[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

}  // namespace

std::string ToAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(EncodeOne(c));
    return out;
}

// The round trip exposes each substitution: a '?' put in for another character decodes to U+003F
// and differs from the source, while a genuine '?' compares equal.
std::optional<std::string> ToAnsiExact(std::u16string_view text) {
    std::string ansi = ToAnsi(text);
    if (FromAnsi(ansi) != text) return std::nullopt;
    return ansi;
}

std::u16string FromAnsi(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(b);
        } else if (b >= 0xC0) {
            out.push_back(static_cast<char16_t>(0x0410 + (b - 0xC0)));
        } else {
            out.push_back(kHighHalf[b - 0x80]);
        }
    }
    return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto b0 = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp;
        std::size_t len;
        if (b0 < 0x80) {
            cp = b0;
            len = 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            cp = b0 & 0x1F;
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            cp = b0 & 0x0F;
            len = 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            cp = b0 & 0x07;
            len = 4;
        } else {
            return std::nullopt;
        }
        // Must precede the loop below, which reads the continuation bytes without checking bounds.
        if (i + len > utf8.size()) return std::nullopt;
        for (std::size_t k = 1; k < len; ++k) {
            auto b = static_cast<unsigned char>(utf8[i + k]);
            if ((b & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        // Two-byte forms need no check here, because the smallest lead, C2, already gives at least
        // 0x80.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
        }
        AppendUtf16(out, cp);
        i += len;
    }
    return out;
}

// Must accept exactly what Utf8ToUtf16 accepts, so a change to either one's rules belongs in both.
bool IsValidUtf8(std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* const end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            // Past an ASCII byte, a run of ASCII goes sixteen bytes at a time where the
            // processor can, else eight.
#if defined(__SSE2__)
            while (end - p >= 16 &&
                   _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0) {
                p += 16;
            }
#endif
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, sizeof word);
                // A set top bit marks a non-ASCII byte somewhere in the word; p stays at the
                // word's start and the outer loop finds the byte.
                if (word & 0x8080808080808080u) break;
                p += 8;
            }
            continue;
        }
        const unsigned b0 = p[0];
        const auto left = static_cast<std::size_t>(end - p);
        // Unsigned subtraction wraps for bytes below C2, so one comparison tests both ends of the
        // range.
        if (b0 - 0xC2u <= 0xDFu - 0xC2u) {
            if (left < 2 || (p[1] & 0xC0) != 0x80) return false;
            p += 2;
        } else if (b0 - 0xE0u <= 0xEFu - 0xE0u) {
            // E0 needs A0.. (no overlong form), ED at most 9F (no surrogate).
            const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80, high = b0 == 0xED ? 0x9F : 0xBF;
            if (left < 3 || p[1] < low || p[1] > high || (p[2] & 0xC0) != 0x80) return false;
            p += 3;
        } else if (b0 - 0xF0u <= 0xF4u - 0xF0u) {
            // F0 needs 90.. (no overlong form), F4 at most 8F (no code point beyond U+10FFFF).
            const unsigned low = b0 == 0xF0 ? 0x90 : 0x80, high = b0 == 0xF4 ? 0x8F : 0xBF;
            if (left < 4 || p[1] < low || p[1] > high || (p[2] & 0xC0) != 0x80 ||
                (p[3] & 0xC0) != 0x80) {
                return false;
            }
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        std::uint32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra increment then steps
            // over the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // AppendUtf8 expects a scalar value, so an unpaired half is replaced before it gets
            // there.
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace qbx::text
