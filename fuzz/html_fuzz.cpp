// libFuzzer target: glyphveil's reading of HTML. Protecting any page either refuses it or gives
// a page that a second run leaves as it is; the addresses found lie inside the page, in order;
// check places them alike whether it keeps every part of the page or only those holding one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "site/address_scan.h"
#include "site/html_protect.h"
#include "site/page_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool plainAddresses = data[0] & 1;
    const std::string_view html(reinterpret_cast<const char*>(data + 1), size - 1);

    std::size_t end = 0;
    for (const glyphveil::FoundAddress& a : glyphveil::FindAddresses(html)) {
        if (a.offset < end || a.length == 0 || a.offset + a.length > html.size()) std::abort();
        if (html[a.offset + a.length - 1] == '.' || html.substr(a.offset, a.length).find('@') ==
                                                        std::string_view::npos) {
            std::abort();
        }
        end = a.offset + a.length;
    }

    // With decoding every part of the page is kept; without, only those holding an address.
    std::vector<glyphveil::PageFinding> readable;
    for (glyphveil::PageFinding& f : glyphveil::ScanPage(html, true)) {
        if (!f.decoded) readable.push_back(std::move(f));
    }
    const std::vector<glyphveil::PageFinding> lean = glyphveil::ScanPage(html, false);
    if (lean.size() != readable.size()) std::abort();
    for (std::size_t i = 0; i < lean.size(); ++i) {
        const glyphveil::PageFinding &a = lean[i], &b = readable[i];
        if (a.line != b.line || a.column != b.column || a.address != b.address || a.place != b.place) {
            std::abort();
        }
    }

    try {
        const glyphveil::ProtectedHtml once = glyphveil::ProtectHtml(html, plainAddresses);
        const glyphveil::ProtectedHtml twice = glyphveil::ProtectHtml(once.html, plainAddresses);
        if (twice.html != once.html || twice.Changed()) std::abort();
        if (!once.Changed() && once.html != html) std::abort();
    } catch (const glyphveil::HtmlRefusal&) {
    }
    return 0;
}
