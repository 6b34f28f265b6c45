// The first HTML link of the selection's plain text: read before the encoder window opens,
// replaced by the new link after it closes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qbx::anchor {

struct AnchorReading {
    // The link's target with its character references decoded as in an attribute value, present
    // only when it qualifies as an address (a "mailto:" prefix in any case, or an "@" anywhere).
    // A prefix stays on it; the encoder drops it.
    std::optional<std::u16string> address;
    // Everything between the tag's ">" and the next "</a>", its character references decoded as
    // in text. Absent for a link that is never closed.
    std::optional<std::u16string> linkText;
};

// Where the first link stands in a selection, as 0-based offsets in the code units of the text
// it was found in (UTF-16 units or UTF-8 bytes: the markers are ASCII, so both read alike).
struct AnchorBounds {
    static constexpr std::size_t npos = std::string_view::npos;
    std::size_t open = 0;           // the "<" of "<a"
    bool hasHref = false;           // an "href=" follows "<a"
    std::size_t valueBegin = 0;     // the target as written, quote marks included: from here...
    std::size_t valueEnd = 0;       // ...to here (the tag's ">", or the end of the selection)
    std::size_t tagEnd = npos;      // the ">" that ends the opening tag, or npos
    std::size_t close = npos;       // the "<" of the "</a>" after it, or npos
    // The splice keeps the selection from here on: after "</a>"; for a link never closed, after
    // its opening tag, so that no text of the selection is lost.
    std::size_t KeepFrom(std::size_t size) const;
};

// The selection's first real "<a" tag: "<a" in any letter case followed by white space or ">"
// ("<abbr>", "<aside>" and "<area>" are other elements). Then the first "href=" after it (any
// case), the first ">" after the target's start (or after "<a" when there is no "href="), and the
// first "</a>" (any case) after that ">".
std::optional<AnchorBounds> LocateAnchor(std::u16string_view selection);
std::optional<AnchorBounds> LocateAnchor(std::string_view utf8Selection);

// Finds what LocateAnchor finds in a UTF-8 selection that is read piece by piece, holding none
// of it: the bounds are known when the last piece has been fed.
class AnchorLocator {
public:
    // How far back each window must reach into what was fed before.
    static constexpr std::size_t kLookBack = 8;

    // `window` holds the selection from offset `base` up to the end of what has been read; it
    // starts at 0 or at least kLookBack bytes before the end of the window fed before. `atEnd`
    // says that nothing follows it.
    void Feed(std::string_view window, std::size_t base, bool atEnd);
    // True when no later byte can change the bounds, so the rest need not be fed (but may be).
    bool Decided() const { return hrefFound_ && withHref_.done; }
    // LocateAnchor's answer for the selection of `size` bytes, once its end has been fed.
    std::optional<AnchorBounds> Result(std::size_t size) const;

private:
    static constexpr std::size_t npos = AnchorBounds::npos;
    // The first ">" at `from` or later, then the first "</a>" after it.
    struct TagSearch {
        std::size_t from = 0;
        std::size_t at = 0;  // where the search goes on
        std::size_t tag = npos;
        std::size_t close = npos;
        bool done = false;
        void Feed(std::string_view window, std::size_t base, bool atEnd);
    };
    std::size_t openAt_ = 0;
    std::size_t open_ = npos;
    std::size_t hrefAt_ = 0;
    bool hrefFound_ = false;
    TagSearch withoutHref_;  // the tag's end when no "href=" follows "<a"
    TagSearch withHref_;
};

// A target value as written between "href=" and ">": a leading quote mark and then a trailing
// one are dropped (the two need not match), the character references are decoded, and the result
// is returned when it qualifies as an address.
std::optional<std::u16string> AddressOfTarget(std::u16string_view value);

// Reads the selection's first link: nullopt when there is none. Without an "href=" there is no
// address; when no ">" follows the target's start the value runs to the end of the selection.
std::optional<AnchorReading> ReadSelectionAnchor(std::u16string_view selection);

// The selection with its first link replaced by `link`: the text before "<a", the link, and the
// text from AnchorBounds::KeepFrom on. Without a link the result is `link` alone.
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

}  // namespace qbx::anchor
