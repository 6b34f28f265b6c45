/*
 * Finds the first link in the selection, hands its parts to the window's boxes, and later cuts the
 * same link out to put the new one in its place. Reading and splicing each search afresh from the
 * original selection, so no positions are carried between them. Positions count from 1, and 0
 * means not found, which is why lengths are computed as differences of positions.
 */
#include "plugin/selection_anchor.h"

#include <cstddef>

#include "platform/text/search.h"

namespace qbx::plugin {
namespace {

using text::Compare;
using text::Find;
using text::Mid;
using text::MidToEnd;

constexpr std::u16string_view kAnchorOpen = u"<A";
constexpr std::u16string_view kHref = u"href=";
constexpr std::u16string_view kAnchorClose = u"</a>";

bool IsQuoteMark(char16_t c) { return c == u'\'' || c == u'"'; }

// Drops a leading mark, then a trailing one; the two need not match.
std::u16string_view StripQuoteMarks(std::u16string_view value) {
    if (!value.empty() && IsQuoteMark(value.front())) value.remove_prefix(1);
    // Emptiness is tested again because a value of one lone quote mark is already empty after the
    // first step.
    if (!value.empty() && IsQuoteMark(value.back())) value.remove_suffix(1);
    return value;
}

bool QualifiesAsAddress(std::u16string_view value) {
    return text::ToLower(Mid(value, 1, 7)) == u"mailto:" || Find(value, u"@") > 0;
}

}  // namespace

std::optional<AnchorReading> ReadSelectionAnchor(std::u16string_view selection) {
    const std::size_t a = Find(selection, kAnchorOpen, 1, Compare::IgnoreCase);
    if (a == 0) return std::nullopt;

    AnchorReading reading;
    const std::size_t href = Find(selection, kHref, a, Compare::IgnoreCase);
    std::size_t g = 0;  // the ">" that ends the tag
    if (href == 0) {
        g = Find(selection, u">", a);
    } else {
        // For `<A HREF="x@y">Hi</a>`, a is 1, href is 4, v is 9 and g is 14. The five characters
        // from v are `"x@y"`, which become x@y once the marks are dropped.
        const std::size_t v = href + kHref.size();
        g = Find(selection, u">", v);
        const std::u16string_view value =
            StripQuoteMarks(g == 0 ? MidToEnd(selection, v) : Mid(selection, v, g - v));
        if (QualifiesAsAddress(value)) reading.address = std::u16string(value);
    }
    // An address found above is still returned here; only the link text stays absent.
    if (g == 0) return reading;

    // The character at g is ">", so a "</a>" found from g lies beyond it.
    const std::size_t e = Find(selection, kAnchorClose, g, Compare::IgnoreCase);
    // In the same example e is 17, so the text starts at 15 and is 17 - 14 - 1 = 2 characters
    // long: Hi. An empty link gives a present but empty text.
    reading.linkText = std::u16string(e == 0 ? MidToEnd(selection, g + 1)
                                             : Mid(selection, g + 1, e - g - 1));
    return reading;
}

std::u16string SpliceIntoSelection(std::u16string_view selection, std::u16string_view link) {
    if (selection.empty()) return std::u16string(link);
    const std::size_t a = Find(selection, kAnchorOpen, 1, Compare::IgnoreCase);
    if (a == 0) return std::u16string(link);
    // With `see <A>x</a>!`, a is 5, so the four characters `see ` are kept. The closing tag is
    // found at 9, and the tail resumes at 13 with `!`.
    std::u16string result(Mid(selection, 1, a - 1));
    result += link;
    const std::size_t e = Find(selection, kAnchorClose, a, Compare::IgnoreCase);
    if (e > 0) result += MidToEnd(selection, e + kAnchorClose.size());
    return result;
}

void FillBoxesFromSelection(std::u16string_view selection, SelectionBoxes& boxes) {
    if (selection.empty()) return;
    const std::optional<AnchorReading> reading = ReadSelectionAnchor(selection);
    if (!reading) return;
    if (reading->linkText) boxes.SetLinkText(*reading->linkText);
    if (reading->address) boxes.SetAddressText(*reading->address);
}

}  // namespace qbx::plugin
