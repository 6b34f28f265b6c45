#include "platform/text/references.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/text/codepage.h"

namespace qbx::text {
namespace {

struct Decoded {
    char32_t code;
    std::size_t length;  // code units of the reference, "&" to ";"
};

constexpr struct {
    std::u16string_view name;  // between "&" and ";"
    char32_t code;
} kNamed[] = {{u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};

int DigitValue(char16_t c, int base) {
    int value = -1;
    if (c >= u'0' && c <= u'9') value = c - u'0';
    else if (c >= u'a' && c <= u'f') value = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') value = c - u'A' + 10;
    return value < base ? value : -1;
}

// The reference that begins at `at` (an "&"), if it is one.
std::optional<Decoded> ReadReference(std::u16string_view text, std::size_t at) {
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == u'#') {
        ++i;
        int base = 10;
        if (i < text.size() && (text[i] == u'x' || text[i] == u'X')) {
            base = 16;
            ++i;
        }
        const std::size_t first = i;
        std::uint32_t code = 0;
        for (int digit; i < text.size() && (digit = DigitValue(text[i], base)) >= 0; ++i) {
            if (code <= 0x10FFFF) code = code * static_cast<std::uint32_t>(base) + digit;
        }
        if (i == first || i >= text.size() || text[i] != u';') return std::nullopt;
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
        return Decoded{code, i + 1 - at};
    }
    for (const auto& named : kNamed) {
        if (text.substr(i, named.name.size()) == named.name &&
            i + named.name.size() < text.size() && text[i + named.name.size()] == u';') {
            return Decoded{named.code, named.name.size() + 2};
        }
    }
    return std::nullopt;
}

}  // namespace

std::u16string DecodeCharacterReferences(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (std::size_t at = text.find(u'&'); at != std::u16string_view::npos;
         at = text.find(u'&', at + 1)) {
        if (at < done) continue;
        const std::optional<Decoded> reference = ReadReference(text, at);
        if (!reference) continue;
        out.append(text.substr(done, at - done));
        AppendUtf16(out, reference->code);
        done = at + reference->length;
    }
    out.append(text.substr(done));
    return out;
}

}  // namespace qbx::text
