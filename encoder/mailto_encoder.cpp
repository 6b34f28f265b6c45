#include "encoder/mailto_encoder.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "encoder/number_reader.h"

namespace qbx::encoder {
namespace {

constexpr std::u16string_view kPrefix = u"mailto:";

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool StartsWithPrefix(std::u16string_view address) {
    if (address.size() < kPrefix.size()) return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        if (AsciiLower(address[i]) != kPrefix[i]) return false;
    }
    return true;
}

// The count of characters from `from` on when they are exactly the decimal digits of `value`,
// otherwise 0.
std::size_t DigitsFollow(std::u16string_view s, std::size_t from, std::int32_t value) {
    char digits[10];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;  // ten digits always hold an int32_t
    const auto count = static_cast<std::size_t>(end - digits);
    if (s.size() - from < count) return 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (s[from + k] != static_cast<char16_t>(digits[k])) return 0;
    }
    return count;
}

// Code units taken by the character at `i`: 2 for a valid surrogate pair, 1 otherwise.
std::size_t CharacterUnits(std::u16string_view s, std::size_t i) {
    return IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1]) ? 2 : 1;
}

// Writes the reference of the character at `i` and returns how many code units it took: 2 for a
// valid surrogate pair, 1 otherwise (a lone surrogate is written as its own number).
std::size_t AppendReference(std::u16string& out, std::u16string_view s, std::size_t i) {
    std::uint32_t code = s[i];
    const std::size_t units = CharacterUnits(s, i);
    if (units == 2) {
        code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(s[i + 1]) - 0xDC00);
    }
    // "&#", at most seven digits (U+10FFFF is 1114111), ";": assembled here, appended at once.
    char16_t reference[10] = {u'&', u'#'};
    char digits[7];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, code);
    (void)error;  // seven digits hold every code point
    std::size_t length = 2;
    for (const char* p = digits; p != end; ++p) reference[length++] = static_cast<char16_t>(*p);
    reference[length++] = u';';
    out.append(reference, length);
    return units;
}

void Step(const StepCallback& callback) {
    if (callback) callback();
}

}  // namespace

std::u16string EncodeMailtoLink(std::u16string_view address, std::u16string_view text,
                                const StepCallback& callback) {
    if (StartsWithPrefix(address)) address.remove_prefix(kPrefix.size());

    std::u16string link;
    // Most characters take "&#" + 2..3 digits + ";"; growing beyond that is amortised anyway.
    link.reserve((address.size() + text.size()) * 6 + 32);
    link += u"<A HREF=\"mailto:";

    const std::size_t n = address.size();
    for (std::size_t i = 0; i < n;) {
        if (address[i] != u'%') {
            i += AppendReference(link, address, i);
        } else {
            const std::optional<std::int32_t> number =
                ReadLeadingWholeNumber(address.substr(i + 1));
            const std::size_t digits =
                number && *number > 0 ? DigitsFollow(address, i + 1, *number) : 0;
            if (digits > 0) {
                // The escape is written as it stands: "%" and the digits the number was read from.
                link.append(address.substr(i, 1 + digits));
                i += 1 + digits;
            } else {
                // Any other "%" is a character like the rest, so the decoded link keeps the
                // address exactly ("%007" or "%2 0" would otherwise point somewhere else).
                link += u"&#37;";
                ++i;
            }
        }
        Step(callback);
    }

    link += u"\">";
    for (std::size_t i = 0; i < text.size();) {
        i += AppendReference(link, text, i);
        Step(callback);
    }
    link += u"</A>";
    return link;
}

}  // namespace qbx::encoder
