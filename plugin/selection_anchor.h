// The first HTML link of the selection's plain text: read before the encoder window opens,
// replaced by the new link after it closes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qbx::plugin {

struct AnchorReading {
    // The link's target, present only when it qualifies as an address (a "mailto:" prefix in
    // any case, or an "@" anywhere). A prefix stays on it; the encoder drops it.
    std::optional<std::u16string> address;
    // Everything between the tag's ">" and the next "</a>". Absent only for a tag that never
    // closes (see ReadSelectionAnchor).
    std::optional<std::u16string> linkText;
};

// Reads the selection's first "<A" (any case): nullopt when there is none.
//
// Readings chosen for selections that hold an "<A" but not a whole link, none of which reads
// outside the selection:
// - no "href=" after "<A": the link has no target, so there is no address; the link text is read
//   as usual from the first ">" after "<A";
// - no ">" after the value's start: the value runs to the end of the selection and may still
//   give an address; there is no link text;
// - no "</a>" after that ">": the link text runs to the end of the selection.
std::optional<AnchorReading> ReadSelectionAnchor(std::u16string_view selection);

// The selection with its first link (from its first "<A" up to and including the next "</a>")
// replaced by `link`. Without an "<A" the result is `link` alone; without a later "</a>",
// everything from "<A" on is replaced.
std::u16string SpliceIntoSelection(std::u16string_view selection, std::u16string_view link);

// The encoder window's address and link-text boxes, as the selection's anchor fills them.
class SelectionBoxes {
public:
    virtual void SetAddressText(std::u16string_view text) = 0;  // txtAddr
    virtual void SetLinkText(std::u16string_view text) = 0;     // txtText

protected:
    ~SelectionBoxes() = default;
};

// Puts the first anchor's address and link text of a non-empty selection into the boxes; a box
// that gets nothing keeps its contents.
void FillBoxesFromSelection(std::u16string_view selection, SelectionBoxes& boxes);

}  // namespace qbx::plugin
