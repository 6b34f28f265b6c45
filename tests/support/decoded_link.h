// Reading an encoded mailto link back, for the encoder's tests and fuzz targets: standard
// library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qbx::testing {

// The href of a link `<A HREF="mailto:...">` with its "&#N;" references decoded (code points
// above U+FFFF as surrogate pairs); every other character stays.
inline std::u16string DecodedHref(std::u16string_view link) {
    const std::u16string_view head = u"<A HREF=\"mailto:";
    // The link text is all references, so the last `">` ends the href, whatever it holds.
    const std::size_t end = link.rfind(u"\">");
    std::u16string out;
    for (std::size_t i = head.size(); i < end;) {
        if (link.substr(i, 2) != u"&#") {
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

}  // namespace qbx::testing
