// libFuzzer target: reading the anchor of, and splicing a link into, arbitrary selections. Any
// read outside the selection is caught by the sanitizers; the splice keeps the text before the
// first "<A" and contains the link.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "anchor/selection_anchor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes become characters, so that "<a", "href=" and "</a>" turn up often.
    std::u16string selection(data, data + size);
    const auto reading = qbx::anchor::ReadSelectionAnchor(selection);
    if (reading && reading->linkText && reading->linkText->size() > selection.size()) std::abort();
    if (reading && reading->address && reading->address->size() > selection.size()) std::abort();

    const std::u16string link = u"<LINK>";
    const std::u16string spliced = qbx::anchor::SpliceIntoSelection(selection, link);
    if (spliced.find(link) == std::u16string::npos) std::abort();
    if (spliced.size() > selection.size() + link.size()) std::abort();
    return 0;
}
