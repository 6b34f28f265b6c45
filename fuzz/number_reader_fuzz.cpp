// libFuzzer target: the number read after a "%". Checks that blanks are ignored wherever they
// stand, and that the encoder's address loop on "%" followed by the input keeps the address:
// the link's href, its references decoded, is the address again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "encoder/mailto_encoder.h"
#include "encoder/number_reader.h"
#include "tests/support/decoded_link.h"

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
    const std::u16string link = qbx::encoder::EncodeMailtoLink(address, u"");
    if (qbx::testing::DecodedHref(link) != address) std::abort();
    return 0;
}
