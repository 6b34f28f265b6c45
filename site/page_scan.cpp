#include "site/page_scan.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "site/address_scan.h"
#include "site/mailto_rule.h"
#include "site/page_session.h"
#include "html/page_encoding.h"
#include "html/tree_shape.h"
#include "platform/text/codepage.h"
#include "platform/text/references.h"

namespace glyphveil {
namespace {

using qbx::html::Range;
using qbx::text::ReferenceContext;

// A stretch of the page and the place it is, in page order. Attribute values are kept apart
// from the tags that hold them, so each list is sorted and without overlaps.
struct Stretch {
    Range range;
    Place place;
};

// Collects where each part of the page stands as the browser's reader of html/ reads it: every
// part, or, given the offsets asked about (in increasing order), only the parts that hold one of
// them (the parts do not overlap, so the one that holds an offset is found among those as among
// all).
class PlaceMap final : public qbx::html::PageVisitor {
public:
    explicit PlaceMap(std::string_view page, const std::vector<std::size_t>* asked = nullptr)
        : page_(page), asked_(asked) {}

    std::vector<Stretch> outer;   // texts, tags (whole) and comments
    std::vector<Stretch> values;  // attribute values

    void AnyTag(const qbx::html::Tag& tag) override {
        if (!tag.end) lastStart_ = tag.Source(tag.name);
        if (!Kept(tag.whole)) return;  // nor any of its values
        outer.push_back({tag.whole, Place::kMarkup});
        if (tag.end) return;
        const bool link = tag.NameIs("a") || tag.NameIs("area");
        const qbx::html::Attribute* href = link ? tag.Find("href") : nullptr;
        for (const qbx::html::Attribute& a : tag.attributes) {
            if (a.value.empty() || !Kept(a.value)) continue;
            const bool mailto = &a == href && ReadMailtoHref(tag.Source(a.value)).has_value();
            values.push_back({a.value, mailto ? Place::kMailtoHref : Place::kAttribute});
        }
    }
    void Link(const qbx::html::Tag&) override {}
    void Text(const qbx::html::TextPiece& piece) override {
        using qbx::html::TextKind;
        Place place = Place::kText;
        // A raw text follows the start tag that opened it, with nothing between.
        if (piece.kind == TextKind::kScriptData) {
            place = Place::kScript;
        } else if (piece.kind == TextKind::kRawtext) {
            place = qbx::html::EqualsAsciiNoCase(lastStart_, "style") ? Place::kStyle
                                                                      : Place::kRawText;
        }
        if (Kept(piece.range)) outer.push_back({piece.range, place});
    }
    void Comment(Range whole) override {
        if (Kept(whole)) outer.push_back({whole, Place::kComment});
        const std::string_view comment = page_.substr(whole.begin, whole.size());
        if (IsEmailOffMarker(comment, true)) {
            if (offFrom_ == kNone) offFrom_ = whole.end;
        } else if (IsEmailOffMarker(comment, false) && offFrom_ != kNone) {
            off.push_back({offFrom_, whole.begin});
            offFrom_ = kNone;
        }
    }

    // The stretches between the markers, in page order; one left open runs to the page's end.
    std::vector<Range> off;
    void Finish() {
        if (offFrom_ != kNone) off.push_back({offFrom_, page_.size()});
        offFrom_ = kNone;
    }

private:
    // The parts come in page order, each beginning at or after the one before: the offsets
    // before a part's beginning are passed once.
    bool Kept(Range range) {
        if (!asked_) return true;
        while (next_ < asked_->size() && (*asked_)[next_] < range.begin) ++next_;
        return next_ < asked_->size() && (*asked_)[next_] < range.end;
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::string_view page_;
    const std::vector<std::size_t>* asked_;
    std::size_t next_ = 0;  // the first offset asked about at or after the last part's beginning
    std::string_view lastStart_;
    std::size_t offFrom_ = kNone;
};

// The stretch of `list` that holds `offset`, if any.
const Stretch* Holding(const std::vector<Stretch>& list, std::size_t offset) {
    auto after = std::upper_bound(list.begin(), list.end(), offset,
                                  [](std::size_t o, const Stretch& s) { return o < s.range.begin; });
    if (after == list.begin()) return nullptr;
    const Stretch& s = *(after - 1);
    return offset < s.range.end ? &s : nullptr;
}

Place PlaceOf(const PlaceMap& map, std::size_t offset) {
    if (const Stretch* value = Holding(map.values, offset)) return value->place;
    if (const Stretch* stretch = Holding(map.outer, offset)) return stretch->place;
    return Place::kMarkup;  // a tag cut off by the end of the page
}

// The page with every character reference decoded, and where each decoded reference came
// from, so an offset in the decoded text leads back to the page.
struct DecodedPage {
    struct Reference {
        std::size_t decodedBegin, decodedEnd;  // its characters in `text`
        std::size_t sourceBegin, sourceEnd;    // "&" to its end in the page
    };
    std::string text;
    std::vector<Reference> references;

    // The last reference that begins in the decoded text before `offset`.
    const Reference* Before(std::size_t offset) const {
        auto after = std::lower_bound(
            references.begin(), references.end(), offset,
            [](const Reference& r, std::size_t o) { return r.decodedBegin < o; });
        return after == references.begin() ? nullptr : &*(after - 1);
    }
    // The page offset of the decoded character at `offset` (a reference's first byte for any of
    // its characters).
    std::size_t SourceOf(std::size_t offset) const {
        const Reference* r = Before(offset + 1);
        if (!r) return offset;
        if (offset < r->decodedEnd) return r->sourceBegin;
        return r->sourceEnd + (offset - r->decodedEnd);
    }
    // Whether [begin, end) of the decoded text holds a decoded reference.
    bool HoldsReference(std::size_t begin, std::size_t end) const {
        const Reference* r = Before(end);
        return r && r->decodedEnd > begin;
    }
};

// Decodes references wherever they stand: in attribute values by the attribute rule, up to the
// value's end; elsewhere as in text, up to the end of the stretch that holds them (raw text and
// comments too, as a harvester that decodes the whole source does).
DecodedPage Decode(std::string_view page, const PlaceMap& map) {
    DecodedPage decoded;
    decoded.text.reserve(page.size());
    std::size_t done = 0;
    for (std::size_t at = page.find('&'); at != std::string_view::npos; at = page.find('&', at)) {
        ReferenceContext context = ReferenceContext::kText;
        std::size_t end = page.size();
        if (const Stretch* value = Holding(map.values, at)) {
            context = ReferenceContext::kAttributeValue;
            end = value->range.end;
        } else if (const Stretch* stretch = Holding(map.outer, at)) {
            end = stretch->range.end;
        }
        const std::string_view text = page.substr(at, end - at);
        const auto reference = qbx::text::ReadCharacterReference(text, context);
        if (!reference) {
            ++at;
            continue;
        }
        decoded.text.append(page.substr(done, at - done));
        const std::size_t begin = decoded.text.size();
        // The reference alone reads as it did in its place: the decoder writes its characters.
        qbx::text::AppendDecodedCharacterReferences(decoded.text, text.substr(0, reference->length),
                                                    context);
        decoded.references.push_back({begin, decoded.text.size(), at, at + reference->length});
        at += reference->length;
        done = at;
    }
    decoded.text.append(page.substr(done));
    return decoded;
}

}  // namespace

std::string_view PlaceName(Place place) {
    switch (place) {
        case Place::kText: return "text";
        case Place::kAttribute: return "attribute";
        case Place::kMailtoHref: return "mailto-href";
        case Place::kScript: return "script";
        case Place::kStyle: return "style";
        case Place::kRawText: return "raw-text";
        case Place::kComment: return "comment";
        case Place::kMarkup: return "markup";
    }
    return "text";
}

std::vector<PageFinding> ScanPage(std::string_view page, bool decoding) {
    std::vector<FoundAddress> raw = FindAddresses(page, false);  // positions are counted below
    if (raw.empty() && !decoding) return {};

    // The reader of html/ takes pages without NUL bytes. Any other byte in their place reads
    // alike for where things stand (a browser reads a NUL as U+FFFD or drops it), and keeps the
    // offsets.
    std::string withoutNul;
    std::string_view readable = page;
    if (std::memchr(page.data(), '\0', page.size())) {
        withoutNul.assign(page);
        std::replace(withoutNul.begin(), withoutNul.end(), '\0', '\x01');
        readable = withoutNul;
    }
    // Without decoding, only the places of the addresses found are asked about.
    std::vector<std::size_t> asked;
    for (const FoundAddress& a : raw) asked.push_back(a.offset);
    PlaceMap map(readable, decoding ? nullptr : &asked);
    qbx::html::ReadPage(readable, map);
    map.Finish();
    // The reader tells them in page order; the look-ups rely on it, so it is made sure of (a
    // look over them, sorted only where it finds them out of order).
    auto byBegin = [](const Stretch& x, const Stretch& y) { return x.range.begin < y.range.begin; };
    for (std::vector<Stretch>* stretches : {&map.outer, &map.values}) {
        if (!std::is_sorted(stretches->begin(), stretches->end(), byBegin)) {
            std::stable_sort(stretches->begin(), stretches->end(), byBegin);
        }
    }

    struct Found {
        std::size_t source;
        PageFinding finding;
    };
    std::vector<Found> found;
    for (const FoundAddress& a : raw) {
        PageFinding f;
        f.address.assign(page.substr(a.offset, a.length));
        f.place = PlaceOf(map, a.offset);
        found.push_back({a.offset, std::move(f)});
    }
    if (decoding) {
        const DecodedPage decoded = Decode(page, map);
        const std::size_t readableCount = found.size();
        for (const FoundAddress& a : FindAddresses(decoded.text, false)) {
            // An address whose bytes are all in the page is one the raw scan has listed.
            if (!decoded.HoldsReference(a.offset, a.offset + a.length)) continue;
            PageFinding f;
            f.address = decoded.text.substr(a.offset, a.length);
            f.decoded = true;
            const std::size_t source = decoded.SourceOf(a.offset);
            f.place = PlaceOf(map, source);
            found.push_back({source, std::move(f)});
        }
        std::inplace_merge(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(readableCount),
                           found.end(),
                           [](const Found& x, const Found& y) { return x.source < y.source; });
    }
    PositionCounter position(page);
    std::vector<PageFinding> findings;
    findings.reserve(found.size());
    for (Found& f : found) {
        const bool off = std::any_of(map.off.begin(), map.off.end(),
                                     [&](const Range& r) { return f.source >= r.begin && f.source < r.end; });
        if (off) continue;
        position.MoveTo(f.source, f.finding.line, f.finding.column);
        findings.push_back(std::move(f.finding));
    }
    return findings;
}

std::vector<PageFinding> ScanEncodedPage(std::string_view page, std::string_view fallbackEncoding,
                                         bool decoding, std::string* unreadable) {
    // A UTF-8 page is its text, scanned in place whether it is valid or not; so is a page that
    // does not decode in its encoding, as a harvester reading its bytes reads it.
    const PageSession session(page, fallbackEncoding);
    if (unreadable) {
        if (session.undecodable()) {
            *unreadable = *session.undecodable();
        } else if (session.encoding().name == "UTF-8" && !qbx::text::IsValidUtf8(session.text())) {
            *unreadable = NotUtf8Reason(session.text(),
                                        session.encoding().source != qbx::html::PageEncoding::Source::kFallback);
        }
    }
    return ScanPage(session.text(), decoding);
}

}  // namespace glyphveil
