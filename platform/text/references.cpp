/*
 * Finds HTML character references in UTF-8 or UTF-16 text and replaces them with the characters
 * they stand for. The work is done by templates over the code unit type, and the public functions
 * only choose the instantiation and the output string. Read decides between the numeric form and a
 * search of the sorted name table, and reports a length and one or two characters without changing
 * anything. AppendDecoded drives it from one "&" to the next and copies the text between
 * references untouched.
 */
#include "platform/text/references.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "platform/text/codepage.h"

namespace qbx::text {
namespace {

struct NamedReference {
    std::string_view name;  // after "&", with its ";" when it has one
    char32_t first;
    char32_t second;  // 0 for a name that stands for one character
};

#include "platform/text/named_references.inc"

// The strict comparison rejects duplicates as well as disorder, and being evaluated at compile
// time, it makes a misplaced table entry stop the build.
constexpr bool SortedByName() {
    for (std::size_t i = 1; i < kNamedReferenceCount; ++i) {
        if (!(kNamedReferences[i - 1].name < kNamedReferences[i].name)) return false;
    }
    return true;
}
static_assert(SortedByName(), "the longest-match search needs the names in byte order");

// What numeric references in 0x80-0x9F stand for: the windows-1252 characters of those bytes
// (0 where that byte has none, and the number stays).
constexpr char32_t kC1Replacement[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr char32_t kReplacement = 0xFFFD;

template <class Char>
bool IsAsciiAlnum(Char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

template <class Char>
int DigitValue(Char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    // Rejects letters in a decimal number: 'a' has value 10, which is a digit in base 16 but not
    // in base 10. The -1 of a non-digit passes through.
    return value < base ? value : -1;
}

char32_t NumericReferenceCharacter(std::uint32_t code) {
    // Also catches 0x110000, the ceiling at which ReadNumeric holds oversized numbers.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
    if (code >= 0x80 && code <= 0x9F && kC1Replacement[code - 0x80] != 0) {
        return kC1Replacement[code - 0x80];
    }
    return code;
}

// The caller has already seen "&#". For "&#x41;" the digits start at index 3, the code becomes 4 *
// 16 + 1 = 65, and the length with ";" is 6.
template <class Char>
std::optional<CharacterReference> ReadNumeric(std::basic_string_view<Char> text) {
    std::size_t i = 2;  // after "&#"
    int base = 10;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    }
    const std::size_t first = i;
    std::uint32_t code = 0;
    for (int digit; i < text.size() && (digit = DigitValue(text[i], base)) >= 0; ++i) {
        // Past U+10FFFF the value only has to stay past it.
        code = std::min<std::uint32_t>(code * static_cast<std::uint32_t>(base) + digit, 0x110000);
    }
    if (i == first) return std::nullopt;  // "&#", "&#x" without digits stand for themselves
    if (i < text.size() && text[i] == ';') ++i;
    CharacterReference reference;
    reference.length = i;
    reference.codes[0] = NumericReferenceCharacter(code);
    reference.count = 1;
    return reference;
}

// The longest name the text after "&" begins with. The names that share a prefix of k units are
// one run of the sorted table, and within it the one exactly k long comes first.
template <class Char>
const NamedReference* LongestName(std::basic_string_view<Char> text) {
    const NamedReference* lo = std::begin(kNamedReferences);
    const NamedReference* hi = std::end(kNamedReferences);
    const NamedReference* best = nullptr;
    // On entry to each round, the entries in [lo, hi) are those whose first k units equal the k
    // units already read after "&".
    for (std::size_t k = 0; k < kLongestReferenceName && k + 1 < text.size(); ++k) {
        // Without the unsigned cast, a UTF-8 byte above 0x7F could be negative and slip past the
        // ASCII test.
        const auto unit = static_cast<std::make_unsigned_t<Char>>(text[k + 1]);
        if (unit >= 0x80) break;  // every name is ASCII
        const char c = static_cast<char>(unit);
        // Order within the run by the k-th unit, a name that ends before it first.
        lo = std::lower_bound(lo, hi, c, [k](const NamedReference& entry, char value) {
            return entry.name.size() <= k || entry.name[k] < value;
        });
        // Indexing `name[k]` needs no length check here: lower_bound has just moved `lo` past the
        // one entry that ends at k, so the rest are longer.
        hi = std::upper_bound(lo, hi, c, [k](char value, const NamedReference& entry) {
            return value < entry.name[k];
        });
        if (lo == hi) break;
        // The search goes on after a match in case a longer name fits, and falls back to the last
        // one recorded: for "&notit;" that is "not".
        if (lo->name.size() == k + 1) best = lo;
    }
    return best;
}

template <class Char>
std::optional<CharacterReference> Read(std::basic_string_view<Char> text, ReferenceContext context) {
    if (text.size() < 2 || text[0] != '&') return std::nullopt;
    if (text[1] == '#') return ReadNumeric(text);
    if (!IsAsciiAlnum(text[1])) return std::nullopt;
    const NamedReference* named = LongestName(text);
    if (named == nullptr) return std::nullopt;
    // Names are stored without "&", hence the added one.
    const std::size_t length = named->name.size() + 1;
    // In "&copy=2" the name "copy" gives length 5, and the unit at index 5 is "=", so in an
    // attribute value the text stays as written.
    if (context == ReferenceContext::kAttributeValue && named->name.back() != ';' &&
        length < text.size() && (text[length] == '=' || IsAsciiAlnum(text[length]))) {
        return std::nullopt;
    }
    CharacterReference reference;
    reference.length = length;
    reference.codes[0] = named->first;
    reference.codes[1] = named->second;
    reference.count = named->second != 0 ? 2 : 1;
    return reference;
}

// These overloads let AppendDecoded pick UTF-16 or UTF-8 by the type of `out`.
void AppendCode(std::u16string& out, char32_t cp) { AppendUtf16(out, cp); }
void AppendCode(std::string& out, char32_t cp) { AppendUtf8(out, cp); }

template <class Char>
void AppendDecoded(std::basic_string<Char>& out, std::basic_string_view<Char> text,
                   ReferenceContext context) {
    // Everything before `done` has been dealt with. In "a&amp;b" the "&" is at 1, so "a" and then
    // "&" are appended, `done` moves to 6, and the tail adds "b".
    std::size_t done = 0;
    for (std::size_t at = text.find(Char('&')); at != text.npos; at = text.find(Char('&'), at)) {
        const std::optional<CharacterReference> reference = Read(text.substr(at), context);
        if (!reference) {
            // An "&" that begins no reference is not copied now; it stays in the pending stretch
            // that the next append takes.
            ++at;
            continue;
        }
        out.append(text.substr(done, at - done));
        for (std::size_t k = 0; k < reference->count; ++k) AppendCode(out, reference->codes[k]);
        at += reference->length;
        // Scanning resumes after the reference, not in its replacement, so "&amp;lt;" becomes
        // "&lt;" and is not decoded twice.
        done = at;
    }
    out.append(text.substr(done));
}

}  // namespace

std::optional<CharacterReference> ReadCharacterReference(std::string_view text,
                                                         ReferenceContext context) {
    return Read(text, context);
}
std::optional<CharacterReference> ReadCharacterReference(std::u16string_view text,
                                                         ReferenceContext context) {
    return Read(text, context);
}

std::u16string DecodeCharacterReferences(std::u16string_view text, ReferenceContext context) {
    std::u16string out;
    out.reserve(text.size());
    AppendDecoded(out, text, context);
    return out;
}

// Keeps what `out` already holds. `utf8` must not view `out` itself, since appending may move its
// storage.
void AppendDecodedCharacterReferences(std::string& out, std::string_view utf8,
                                      ReferenceContext context) {
    AppendDecoded(out, utf8, context);
}

std::string DecodeCharacterReferences(std::string_view utf8, ReferenceContext context) {
    std::string out;
    out.reserve(utf8.size());
    AppendDecoded(out, utf8, context);
    return out;
}

}  // namespace qbx::text
