/*
 * Finds the first HTML link in a selection by scanning for its ASCII markers, with no HTML parser,
 * then reads its address and text or puts another link in its place. Reading and splicing both
 * start from LocateAnchor, whose two overloads share one template, so UTF-16 and UTF-8 text follow
 * the same rules. AnchorLocator reaches the same bounds from successive windows, keeping only
 * offsets into the whole selection between calls; its Result is meant to be asked for after the
 * last window. A change to the rules in Locate therefore has to be made in AnchorLocator too.
 */
#include "anchor/selection_anchor.h"

#include <algorithm>
#include <cstring>

#include "platform/text/references.h"

namespace qbx::anchor {
namespace {

constexpr std::size_t npos = AnchorBounds::npos;

// A UTF-16 unit from 0x80 up becomes '\0', because a plain narrowing cast could turn it into a
// letter: U+0161 would be cut to 0x61, "a".
template <class Char>
char AsciiLower(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                : (c < 0x80 ? static_cast<char>(c) : '\0');
}

// First `c` at `from` or later; memchr where the text is bytes.
std::size_t FindUnit(std::string_view s, char c, std::size_t from) {
    // Also keeps the length passed to memchr from wrapping when `from` lies past the end.
    if (from >= s.size()) return npos;
    const void* hit = std::memchr(s.data() + from, c, s.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : npos;
}
std::size_t FindUnit(std::u16string_view s, char c, std::size_t from) {
    return s.find(static_cast<char16_t>(c), from);
}

// Whether the ASCII word `lower` (lower case) stands at `at`, letter case ignored.
template <class View>
bool MatchesAt(View s, std::size_t at, std::string_view lower) {
    // The first test must come first: with `at` past the end, the subtraction would wrap to a huge
    // length.
    if (at > s.size() || s.size() - at < lower.size()) return false;
    for (std::size_t k = 0; k < lower.size(); ++k) {
        if (AsciiLower(s[at + k]) != lower[k]) return false;
    }
    return true;
}

template <class Char>
bool IsHtmlSpace(Char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// "<a" followed by white space or ">".
template <class View>
std::size_t FindAnchorOpen(View s) {
    for (std::size_t at = FindUnit(s, '<', 0); at != npos; at = FindUnit(s, '<', at + 1)) {
        // A bare "<a" at the very end of the text is no link, since the unit after it has to be
        // seen.
        if (at + 2 < s.size() && AsciiLower(s[at + 1]) == 'a' &&
            (IsHtmlSpace(s[at + 2]) || s[at + 2] == '>')) {
            return at;
        }
    }
    return npos;
}

// The "h" of the first "href=" at `from` or later: found at its "=".
template <class View>
std::size_t FindHref(View s, std::size_t from) {
    // Starting four units on keeps `eq - 4` at or after `from`, so it can't wrap below zero.
    for (std::size_t eq = FindUnit(s, '=', from + 4); eq != npos; eq = FindUnit(s, '=', eq + 1)) {
        if (MatchesAt(s, eq - 4, "href")) return eq - 4;
    }
    return npos;
}

template <class View>
std::size_t FindClose(View s, std::size_t from) {
    for (std::size_t at = FindUnit(s, '<', from); at != npos; at = FindUnit(s, '<', at + 1)) {
        if (MatchesAt(s, at + 1, "/a>")) return at;
    }
    return npos;
}

// For `<a href="x">T</a>` this gives open 0, valueBegin 8, tagEnd 11, valueEnd 11 and close 13.
// The search for ">" starts at the target, not at "<a", so a ">" standing before the "href="
// doesn't end the tag.
template <class View>
std::optional<AnchorBounds> Locate(View s) {
    AnchorBounds bounds;
    bounds.open = FindAnchorOpen(s);
    if (bounds.open == npos) return std::nullopt;
    const std::size_t href = FindHref(s, bounds.open);
    std::size_t tagSearch = bounds.open;
    if (href != npos) {
        bounds.hasHref = true;
        bounds.valueBegin = href + 5;
        tagSearch = bounds.valueBegin;
    }
    bounds.tagEnd = FindUnit(s, '>', tagSearch);
    if (bounds.hasHref) bounds.valueEnd = bounds.tagEnd == npos ? s.size() : bounds.tagEnd;
    if (bounds.tagEnd != npos) bounds.close = FindClose(s, bounds.tagEnd + 1);
    return bounds;
}

bool IsQuoteMark(char16_t c) { return c == u'\'' || c == u'"'; }

bool QualifiesAsAddress(std::u16string_view value) {
    return MatchesAt(value, 0, "mailto:") || value.find(u'@') != std::u16string_view::npos;
}

}  // namespace

// The 4 is the length of "</a>". When the opening tag has no ">" either, nothing after "<a" is
// kept.
std::size_t AnchorBounds::KeepFrom(std::size_t size) const {
    if (close != npos) return close + 4;
    if (tagEnd != npos) return tagEnd + 1;
    return size;
}

std::optional<AnchorBounds> LocateAnchor(std::u16string_view selection) { return Locate(selection); }
std::optional<AnchorBounds> LocateAnchor(std::string_view utf8Selection) {
    return Locate(utf8Selection);
}

namespace {

// The first `c` at the offset `from` or later of the selection, in a window of it that starts at
// the offset `base`.
std::size_t FindFrom(std::string_view window, std::size_t base, char c, std::size_t from) {
    // `from` must not lie before `base`, or the difference wraps and the search finds nothing.
    const std::size_t hit = FindUnit(window, c, from - base);
    return hit == npos ? npos : base + hit;
}

}  // namespace

// `at` is an offset in the whole selection, so it stays valid from window to window. Once the ">"
// is found, `tag` is fixed and later calls look only for "</a>".
void AnchorLocator::TagSearch::Feed(std::string_view window, std::size_t base, bool atEnd) {
    const std::size_t end = base + window.size();
    if (tag == npos) {
        tag = FindFrom(window, base, '>', std::max(at, from));
        if (tag == npos) {
            at = std::max(at, end);
            return;
        }
        at = tag + 1;
    }
    for (std::size_t lt = FindFrom(window, base, '<', at); lt != npos;
         lt = FindFrom(window, base, '<', lt + 1)) {
        // Four bytes are needed to hold "</a>". With "</" at the end of a window, `at` stays on
        // the "<", which the look-back brings into the next window.
        if (end - lt < 4) {
            if (atEnd) break;
            at = lt;  // "</a>" may go on in the next window
            return;
        }
        if (MatchesAt(window, lt - base + 1, "/a>")) {
            close = lt;
            done = true;
            return;
        }
    }
    at = std::max(at, end);
}

// Goes through up to three stages in one call: the "<a", the "href=", then the end of the tag and
// the "</a>". Each stage falls through to the next on the same window, since a short link may lie
// wholly inside it.
void AnchorLocator::Feed(std::string_view window, std::size_t base, bool atEnd) {
    const std::size_t end = base + window.size();
    if (open_ == npos) {
        for (std::size_t lt = FindFrom(window, base, '<', std::max(openAt_, base)); lt != npos;
             lt = FindFrom(window, base, '<', lt + 1)) {
            // The same condition as in FindAnchorOpen, but here a "<" too near the end is put off
            // unless the input is over.
            if (end - lt <= 2) {
                if (atEnd) break;
                openAt_ = lt;  // its next two bytes come in the next window
                return;
            }
            const char next = window[lt - base + 1], after = window[lt - base + 2];
            if (AsciiLower(next) == 'a' && (IsHtmlSpace(after) || after == '>')) {
                open_ = lt;
                break;
            }
        }
        if (open_ == npos) {
            openAt_ = std::max(openAt_, end);
            return;
        }
        // Matches the start that FindHref uses, so that `eq - 4` below never lies before the "<".
        hrefAt_ = open_ + 4;
        withoutHref_.from = withoutHref_.at = open_;
    }
    if (!hrefFound_) {
        for (std::size_t eq = FindFrom(window, base, '=', std::max(hrefAt_, base)); eq != npos;
             eq = FindFrom(window, base, '=', eq + 1)) {
            // An "href=" split between windows is found when its "=" arrives, as the look-back
            // still holds the four letters before it.
            if (eq >= hrefAt_ && MatchesAt(window, eq - 4 - base, "href")) {
                hrefFound_ = true;
                withHref_.from = withHref_.at = eq + 1;
                break;
            }
        }
        if (!hrefFound_) {
            hrefAt_ = std::max(hrefAt_, end);
            // Whether an "href=" will come is not known yet, so the tag's end is sought from "<a"
            // meanwhile. If one turns up later, even after this search is done, Result ignores
            // what it found and uses withHref_, which starts just after the "=".
            if (!withoutHref_.done) withoutHref_.Feed(window, base, atEnd);
            return;
        }
    }
    if (!withHref_.done) withHref_.Feed(window, base, atEnd);
}

std::optional<AnchorBounds> AnchorLocator::Result(std::size_t size) const {
    if (open_ == npos) return std::nullopt;
    AnchorBounds bounds;
    bounds.open = open_;
    const TagSearch& search = hrefFound_ ? withHref_ : withoutHref_;
    if (hrefFound_) {
        bounds.hasHref = true;
        bounds.valueBegin = withHref_.from;
    }
    bounds.tagEnd = search.tag;
    if (bounds.tagEnd != npos) bounds.close = search.close;
    // `size` serves only here, as the end of a target that no ">" follows.
    if (bounds.hasHref) bounds.valueEnd = bounds.tagEnd == npos ? size : bounds.tagEnd;
    return bounds;
}

// Quote marks go before decoding, so one written as a character reference stays in the address.
// The second emptiness test matters for a value that is a single quote mark. Qualifying comes
// last, so "ivan&#64;example.ru" counts by its decoded "@".
std::optional<std::u16string> AddressOfTarget(std::u16string_view value) {
    if (!value.empty() && IsQuoteMark(value.front())) value.remove_prefix(1);
    if (!value.empty() && IsQuoteMark(value.back())) value.remove_suffix(1);
    std::u16string address =
        text::DecodeCharacterReferences(value, text::ReferenceContext::kAttributeValue);
    if (!QualifiesAsAddress(address)) return std::nullopt;
    return address;
}

std::optional<AnchorReading> ReadSelectionAnchor(std::u16string_view selection) {
    const std::optional<AnchorBounds> bounds = LocateAnchor(selection);
    if (!bounds) return std::nullopt;
    AnchorReading reading;
    if (bounds->hasHref) {
        reading.address = AddressOfTarget(
            selection.substr(bounds->valueBegin, bounds->valueEnd - bounds->valueBegin));
    }
    if (bounds->close != npos) {
        // A `close` is set only after a `tagEnd` was found, so the addition can't wrap. For "<a
        // href=x></a>" both offsets are equal, and the link text is present but empty.
        const std::size_t begin = bounds->tagEnd + 1;
        reading.linkText =
            text::DecodeCharacterReferences(selection.substr(begin, bounds->close - begin));
    }
    return reading;
}

// With an unclosed link, "a <a href=x>b" becomes "a ", the new link and "b".
std::u16string SpliceIntoSelection(std::u16string_view selection, std::u16string_view link) {
    const std::optional<AnchorBounds> bounds = LocateAnchor(selection);
    if (!bounds) return std::u16string(link);
    std::u16string result(selection.substr(0, bounds->open));
    result += link;
    result += selection.substr(bounds->KeepFrom(selection.size()));
    return result;
}

void FillBoxesFromSelection(std::u16string_view selection, SelectionBoxes& boxes) {
    if (selection.empty()) return;
    const std::optional<AnchorReading> reading = ReadSelectionAnchor(selection);
    if (!reading) return;
    // Tests presence, not length: an empty link text is still passed on to its box.
    if (reading->linkText) boxes.SetLinkText(*reading->linkText);
    if (reading->address) boxes.SetAddressText(*reading->address);
}

}  // namespace qbx::anchor
