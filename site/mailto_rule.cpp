#include "site/mailto_rule.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "html/tokenizer.h"
#include "platform/text/references.h"

namespace glyphveil {
namespace {

bool IsUrlSpace(char32_t c) { return c <= 0x20; }  // C0 controls and space
bool IsTabOrNewline(char32_t c) { return c == '\t' || c == '\n' || c == '\r'; }

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The value of a numeric reference ("&#" digits or "&#x" hex digits, ";" optional) at `at`, and
// where it ends; nullopt when none stands there. Values past U+10FFFF stop growing: they are
// none of the characters asked about.
std::optional<std::pair<char32_t, std::size_t>> NumericReferenceAt(std::string_view html,
                                                                    std::size_t at) {
    if (html.size() - at < 3 || html[at] != '&' || html[at + 1] != '#') return std::nullopt;
    std::size_t i = at + 2;
    const bool hex = html[i] == 'x' || html[i] == 'X';
    if (hex) ++i;
    const std::size_t digits = i;
    char32_t value = 0;
    for (; i < html.size(); ++i) {
        const char c = html[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') digit = (c | 0x20) - 'a' + 10;
        else break;
        value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
    }
    if (i == digits) return std::nullopt;
    if (i < html.size() && html[i] == ';') ++i;
    return std::make_pair(value, i);
}

// Whether "mailto" stands at `at` as a browser may read it: each letter in either case, as itself
// or as a numeric reference, the letters possibly apart by tabs and line breaks (a URL drops
// them), written as they are, as numeric references, or as named ones ("&Tab;"; no named
// reference stands for a letter of the word).
bool MailtoAt(std::string_view html, std::size_t at) {
    constexpr std::string_view kWord = "mailto";
    std::size_t i = at;
    for (std::size_t k = 0; k < kWord.size();) {
        if (i >= html.size()) return false;
        const char c = html[i];
        if ((c | 0x20) == kWord[k]) {
            ++i;
            ++k;
        } else if (k > 0 && (c == '\t' || c == '\n' || c == '\r')) {
            ++i;
        } else if (c != '&') {
            return false;
        } else if (const auto reference = NumericReferenceAt(html, i)) {
            const char32_t value = reference->first;
            if (value < 0x80 && (static_cast<char>(value) | 0x20) == kWord[k]) {
                ++k;
            } else if (k == 0 || (value != '\t' && value != '\n' && value != '\r')) {
                return false;
            }
            i = reference->second;
        } else if (k > 0) {  // a named reference such as "&Tab;"
            ++i;
            while (i < html.size() && IsAsciiAlnum(html[i])) ++i;
            if (i < html.size() && html[i] == ';') ++i;
        } else {
            return false;
        }
    }
    return true;
}

// One character of an attribute value's bytes at `at`: a byte or a whole reference. Gives
// U+FFFF for anything else (a byte beyond ASCII, a reference to more than one unit).
char32_t UnitAt(std::string_view raw, std::size_t at, std::size_t* next) {
    const char c = raw[at];
    if (c != '&') {
        *next = at + 1;
        if (c == '\r') {
            if (at + 1 < raw.size() && raw[at + 1] == '\n') ++*next;
            return '\n';
        }
        return static_cast<unsigned char>(c) < 0x80 ? static_cast<char32_t>(c) : 0xFFFF;
    }
    const std::optional<qbx::text::CharacterReference> reference =
        qbx::text::ReadCharacterReference(raw.substr(at), qbx::text::ReferenceContext::kAttributeValue);
    if (!reference) {
        *next = at + 1;
        return '&';
    }
    *next = at + reference->length;
    return reference->count == 1 ? reference->codes[0] : 0xFFFF;
}

// Where the address begins in the bytes of an href whose value is a mailto URL: after the
// white space before it and the scheme with its ":" (each may be written with references, the
// scheme with tabs and line breaks between its letters). nullopt when the bytes do not read so.
std::optional<std::size_t> AddressStart(std::string_view raw) {
    std::size_t i = 0, next = 0;
    while (i < raw.size() && IsUrlSpace(UnitAt(raw, i, &next))) i = next;
    constexpr std::string_view kScheme = "mailto:";
    for (const char expected : kScheme) {
        for (;;) {
            if (i >= raw.size()) return std::nullopt;
            const char32_t c = UnitAt(raw, i, &next);
            i = next;
            if (IsTabOrNewline(c)) continue;
            const char32_t lower = c >= 'A' && c <= 'Z' ? c + 32 : c;
            if (lower != static_cast<unsigned char>(expected)) return std::nullopt;
            break;
        }
    }
    return i;
}

// Whether the word may begin at `at` by its first two bytes: an "m" followed by an "a", a "&"
// (a reference) or a tab or line break (dropped between the letters), or "&#" (the "m" as a
// numeric reference; no named one stands for a letter).
bool MayBeginMailto(std::string_view html, std::size_t at) {
    if (html.size() - at < 2) return false;
    const char c = html[at], next = html[at + 1];
    if (c == '&') return next == '#';
    return (c | 0x20) == 'm' &&
           ((next | 0x20) == 'a' || next == '&' || next == '\t' || next == '\n' || next == '\r');
}

// Whether the word stands in the page. Sixteen places are tried at once by their first two
// bytes where the processor can (every page without a link is read whole here).
bool HoldsMailtoWord(std::string_view html) {
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20), m = _mm_set1_epi8('m'), a = _mm_set1_epi8('a'),
                  amp = _mm_set1_epi8('&'), hash = _mm_set1_epi8('#'), tab = _mm_set1_epi8('\t'),
                  lineFeed = _mm_set1_epi8('\n'), carriageReturn = _mm_set1_epi8('\r');
    for (; html.size() - at >= 17; at += 16) {
        const char* p = html.data() + at;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i nextAfterM =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(next, caseBit), a), _mm_cmpeq_epi8(next, amp)),
                         _mm_or_si128(_mm_cmpeq_epi8(next, tab),
                                      _mm_or_si128(_mm_cmpeq_epi8(next, lineFeed), _mm_cmpeq_epi8(next, carriageReturn))));
        const __m128i hits = _mm_or_si128(
            _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, caseBit), m), nextAfterM),
            _mm_and_si128(_mm_cmpeq_epi8(bytes, amp), _mm_cmpeq_epi8(next, hash)));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0;
             mask &= mask - 1) {
            if (MailtoAt(html, at + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
        }
    }
#endif
    for (; at < html.size(); ++at) {
        if (MayBeginMailto(html, at) && MailtoAt(html, at)) return true;
    }
    return false;
}

bool HrefAt(std::string_view html, std::size_t at) {
    return html.size() - at >= 4 && (html[at] | 0x20) == 'h' && (html[at + 1] | 0x20) == 'r' &&
           (html[at + 2] | 0x20) == 'e' && (html[at + 3] | 0x20) == 'f';
}

// Where "href" in either case stands first at or after `from`; the page's size when nowhere.
// Sixteen places are tried at once for an "h" followed by an "r" where the processor can.
std::size_t FindHref(std::string_view html, std::size_t from) {
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20), h = _mm_set1_epi8('h'), r = _mm_set1_epi8('r');
    for (; html.size() - at >= 17; at += 16) {
        const char* p = html.data() + at;
        const __m128i first = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), caseBit);
        const __m128i second = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), caseBit);
        const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(first, h), _mm_cmpeq_epi8(second, r));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0;
             mask &= mask - 1) {
            const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (HrefAt(html, candidate)) return candidate;
        }
    }
#endif
    for (; at < html.size(); ++at) {
        if (HrefAt(html, at)) return at;
    }
    return html.size();
}

// The value of an attribute whose name ends just before `at`, as the tokenizer bounds it: after
// white space, "=" and white space, up to its closing quote mark (or the end of the page), or
// unquoted up to white space or ">". nullopt when no "=" follows the name.
std::optional<std::string_view> ValueAfterName(std::string_view html, std::size_t at) {
    const std::size_t n = html.size();
    while (at < n && qbx::html::IsHtmlSpace(html[at])) ++at;
    if (at >= n || html[at] != '=') return std::nullopt;
    ++at;
    while (at < n && qbx::html::IsHtmlSpace(html[at])) ++at;
    if (at >= n) return std::nullopt;
    if (html[at] == '"' || html[at] == '\'') {
        const std::size_t close = html.find(html[at], at + 1);
        return html.substr(at + 1, (close == std::string_view::npos ? n : close) - (at + 1));
    }
    std::size_t end = at;
    while (end < n && !qbx::html::IsHtmlSpace(html[end]) && html[end] != '>') ++end;
    return html.substr(at, end - at);
}

// Whether some "href" in the page is followed by "=" and a value that reads as a mailto URL.
// Every attribute named href is written so, whatever tag or state it stands in; an "href" that
// is no attribute's name (in text, in a longer name, in a comment) only makes the answer true
// where it could have been false.
bool HoldsMailtoHref(std::string_view html) {
    for (std::size_t at = FindHref(html, 0); at < html.size(); at = FindHref(html, at + 1)) {
        const std::optional<std::string_view> value = ValueAfterName(html, at + 4);
        if (value && ReadMailtoHref(*value)) return true;
    }
    return false;
}

}  // namespace

bool MayHoldMailto(std::string_view html) {
    // The word first: most pages lack it, and it is the cheaper look.
    return HoldsMailtoWord(html) && HoldsMailtoHref(html);
}

std::optional<MailtoHref> ReadMailtoHref(std::string_view value) {
    const std::optional<std::size_t> start = AddressStart(value);
    if (!start) return std::nullopt;
    std::size_t end = value.size();
    while (end > *start && qbx::html::IsHtmlSpace(value[end - 1])) --end;
    return MailtoHref{*start, end};
}

}  // namespace glyphveil
