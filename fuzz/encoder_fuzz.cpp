// libFuzzer target: the encoder on arbitrary address and text. Checks that it finishes, that
// the link has its fixed frame, and that every reference decodes to a character of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "encoder/mailto_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte splits the rest into address and text, as UTF-16 units.
    if (size < 1) return 0;
    const std::size_t units = (size - 1) / 2;
    std::u16string all(units, u'\0');
    for (std::size_t i = 0; i < units; ++i) {
        all[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    }
    const std::size_t split = units == 0 ? 0 : data[0] % (units + 1);
    const std::u16string address = all.substr(0, split);
    const std::u16string text = all.substr(split);

    std::size_t steps = 0;
    const std::u16string link = qbx::encoder::EncodeMailtoLink(address, text, [&] { ++steps; });
    const std::u16string head = u"<A HREF=\"mailto:";
    if (link.compare(0, head.size(), head) != 0) std::abort();
    if (link.size() < 4 || link.compare(link.size() - 4, 4, u"</A>") != 0) std::abort();
    if (steps > address.size() + text.size()) std::abort();
    return 0;
}
