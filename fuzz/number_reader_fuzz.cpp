// libFuzzer target: the number read after a "%". Checks that blanks are ignored wherever they
// stand, and that the encoder's address loop on "%" followed by the input keeps the address:
// the link's href, its references decoded, is the address again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "encoder/mailto_encoder.h"
#include "encoder/number_reader.h"

namespace {

std::u16string DecodedHref(const std::u16string& link) {
    const std::size_t head = sizeof("<A HREF=\"mailto:") - 1;
    const std::size_t end = link.rfind(u"\">");
    std::u16string out;
    for (std::size_t i = head; i < end;) {
        if (link.compare(i, 2, u"&#") != 0) {
            out.push_back(link[i++]);
            continue;
        }
        const std::size_t semi = link.find(u';', i);
        std::uint32_t code = 0;
        for (std::size_t k = i + 2; k < semi; ++k) code = code * 10 + (link[k] - u'0');
        if (code >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i = semi + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes become characters, so digits, signs, points and exponents turn up often.
    const std::u16string text(data, data + size);
    const auto number = qbx::encoder::ReadLeadingWholeNumber(text);

    std::u16string spaced;
    for (const char16_t c : text) {
        spaced.push_back(c);
        spaced.push_back(u' ');
    }
    if (qbx::encoder::ReadLeadingWholeNumber(spaced) != number) std::abort();

    const std::u16string address = u"%" + text;
    if (DecodedHref(qbx::encoder::EncodeMailtoLink(address, u"")) != address) std::abort();
    return 0;
}
