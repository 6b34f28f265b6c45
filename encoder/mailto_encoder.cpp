#include "encoder/mailto_encoder.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "encoder/number_reader.h"

namespace qbx::encoder {
namespace {

constexpr std::u16string_view kPrefix = u"mailto:";

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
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

// The address loop: one step per character, or per URL escape kept as it stands.
template <class Step>
void WriteAddress(LinkWriter& out, std::u16string_view address, Step step) {
    const std::size_t n = address.size();
    for (std::size_t i = 0; i < n;) {
        if (address[i] != u'%') {
            i += out.ReferenceAt(address, i);
        } else {
            const std::optional<std::int32_t> number =
                ReadLeadingWholeNumber(address.substr(i + 1));
            const std::size_t digits =
                number && *number > 0 ? DigitsFollow(address, i + 1, *number) : 0;
            if (digits > 0) {
                // The escape is written as it stands: "%" and the digits the number was read from.
                char escape[11] = {'%'};
                for (std::size_t k = 0; k < digits; ++k) {
                    escape[1 + k] = static_cast<char>(address[i + 1 + k]);
                }
                out.Raw(std::string_view(escape, 1 + digits));
                i += 1 + digits;
            } else {
                // Any other "%" is a character like the rest, so the decoded link keeps the
                // address exactly ("%007" or "%2 0" would otherwise point somewhere else).
                out.Reference(U'%');
                ++i;
            }
        }
        step();
    }
}

template <class Step>
void WriteOpening(LinkWriter& out, std::u16string_view address, bool lowerCase, Step step) {
    out.Raw(lowerCase ? "<a href=\"mailto:" : "<A HREF=\"mailto:");
    WriteAddress(out, WithoutMailtoPrefix(address), step);
    out.Raw("\">");
}

}  // namespace

std::u16string_view WithoutMailtoPrefix(std::u16string_view address) {
    if (address.size() < kPrefix.size()) return address;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        if (AsciiLower(address[i]) != kPrefix[i]) return address;
    }
    return address.substr(kPrefix.size());
}

void WriteLinkOpening(LinkWriter& out, std::u16string_view address, bool lowerCase) {
    WriteOpening(out, address, lowerCase, [] {});
}

void WriteLinkClosing(LinkWriter& out, bool lowerCase) { out.Raw(lowerCase ? "</a>" : "</A>"); }

std::u16string EncodeMailtoLink(std::u16string_view address, std::u16string_view text,
                                const StepCallback& callback) {
    std::u16string link;
    U16StringSink sink(link);
    // A small buffer: the window's links are short, and a long one is flushed in pieces.
    LinkWriter out(sink, 16 * 1024);
    if (!callback) {
        WriteLinkOpening(out, address);
        out.References(text);
    } else {
        WriteOpening(out, address, false, [&] { callback(); });
        for (std::size_t i = 0; i < text.size();) {
            i += out.ReferenceAt(text, i);
            callback();
        }
    }
    WriteLinkClosing(out);
    out.Flush();
    return link;
}

}  // namespace qbx::encoder
