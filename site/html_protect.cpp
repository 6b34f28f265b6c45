#include "site/html_protect.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "site/address_scan.h"
#include "site/mailto_rule.h"
#include "site/page_session.h"
#include "encoder/link_writer.h"
#include "encoder/mailto_encoder.h"
#include "html/page_encoding.h"
#include "html/tree_shape.h"
#include "platform/text/codepage.h"
#include "platform/text/references.h"

namespace glyphveil {
namespace {

using qbx::html::Range;
using qbx::html::TextKind;
using qbx::html::TextPiece;

class StringSink : public qbx::encoder::ByteSink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    void Write(std::string_view bytes) override { out_.append(bytes); }

private:
    std::string& out_;
};

bool IsC1Control(char16_t c) { return c >= 0x80 && c <= 0x9F; }

constexpr auto kInText = qbx::text::ReferenceContext::kText;
constexpr auto kInAttribute = qbx::text::ReferenceContext::kAttributeValue;


// The characters of raw HTML bytes, as the input stream and the tokenizer give them: line
// breaks (CR LF, CR) become LF, then character references are decoded as in `context`.
std::u16string Decode(std::string_view raw, qbx::text::ReferenceContext context) {
    std::string normalized;
    normalized.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            normalized.push_back('\n');
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            normalized.push_back(raw[i]);
        }
    }
    const std::optional<std::u16string> text = qbx::text::Utf8ToUtf16(normalized);
    if (!text) return {};
    return raw.find('&') == std::string_view::npos ? *text
                                                    : qbx::text::DecodeCharacterReferences(*text, context);
}

struct LinkState {
    bool mailto = false;
    bool changed = false;  // counted among the changed links
};

// One change to the text: the `length` bytes at `offset` become `bytes`; made for the link whose
// start tag is at `link`, or for a plain address (kNoLink).
struct Edit {
    std::size_t offset;
    std::size_t length;
    std::string bytes;
    std::size_t link;
    bool operator==(const Edit&) const = default;
};

// Line and column (1-based, the column in characters) of `offset` in `text`.
std::string PlaceOf(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\r') {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

class Protector final : public qbx::html::PageVisitor {
public:
    // The changes go into `session` as they come, or, with `keep`, into edits() only.
    Protector(PageSession& session, bool plainAddresses, ProtectedHtml& result, bool keep = false)
        : html_(session.text()), plainAddresses_(plainAddresses), result_(result), edits_(session), keep_(keep),
          sink_(scratch_), writer_(sink_, 4096) {}

    // The changes kept, in text order and not overlapping.
    std::vector<Edit>& edits() { return kept_; }
    // The raw text of the <noscript> elements (read with scripting on), in text order.
    const std::vector<Range>& noscripts() const { return noscripts_; }

    void Link(const qbx::html::Tag& tag) override { ProtectLink(tag, tag.Find("href")); }
    // An SVG link follows its href, or else its xlink:href.
    void SvgLink(const qbx::html::Tag& tag) override {
        const qbx::html::Attribute* href = tag.Find("href");
        ProtectLink(tag, href ? href : tag.Find("xlink:href"));
    }

    void AnyTag(const qbx::html::Tag& tag) override { noscriptOpened_ = !tag.end && tag.NameIs("noscript"); }

    void Comment(Range whole) override {
        const std::string_view comment = html_.substr(whole.begin, whole.size());
        if (IsEmailOffMarker(comment, true)) off_ = true;
        else if (IsEmailOffMarker(comment, false)) off_ = false;
    }

    void Unsure(std::size_t offset, std::string_view why) override {
        throw HtmlRefusal{"unsure how a browser reads it from " + PlaceOf(html_, offset) + " on (" + std::string(why) +
                          ")"};
    }

private:
    void ProtectLink(const qbx::html::Tag& tag, const qbx::html::Attribute* href) {
        if (!href) return;
        const std::string_view raw = tag.Source(href->value);
        const std::optional<MailtoHref> mailto = ReadMailtoHref(raw);
        if (!mailto) return;
        mailtoLinks_.push_back({tag.whole.begin, {}});
        LinkState& state = mailtoLinks_.back().second;
        state.mailto = true;
        const std::string_view address =
            raw.substr(mailto->addressBegin, mailto->addressEnd - mailto->addressBegin);
        if (address.empty()) return;
        const std::u16string characters = Decode(address, kInAttribute);
        // The address loop writes every character as a reference (see EncodeCharacters): an
        // address holding a C1 control is left as it is.
        if (characters.empty() || std::any_of(characters.begin(), characters.end(), IsC1Control)) return;
        scratch_.clear();
        qbx::encoder::WriteLinkOpening(writer_, u"mailto:" + characters, true);
        writer_.Flush();
        // Only the encoded address of `<a href="mailto:...">`.
        constexpr std::size_t kBefore = 16, kAfter = 2;
        const std::string_view encoded =
            std::string_view(scratch_).substr(kBefore, scratch_.size() - kBefore - kAfter);
        if (Replace(href->value.begin + mailto->addressBegin, address.size(), encoded, tag.whole.begin)) Count(state);
    }

public:
    void Text(const TextPiece& piece) override {
        if (noscriptOpened_ && piece.kind == TextKind::kRawtext) noscripts_.push_back(piece.range);
        noscriptOpened_ = false;
        if (piece.kind != TextKind::kData && piece.kind != TextKind::kRcdata) return;
        if (piece.link != qbx::html::kNoLink) {
            if (LinkState* state = MailtoLink(piece.link)) {
                ProtectLinkText(piece, *state);
                return;
            }
        }
        if (plainAddresses_) ProtectAddressesIn(piece.range);
    }

private:
    // The mailto link whose start tag is at `offset`, if that link is one.
    LinkState* MailtoLink(std::size_t offset) {
        // The links come in page order, so the list is sorted by offset.
        const auto at = std::lower_bound(mailtoLinks_.begin(), mailtoLinks_.end(), offset,
                                         [](const auto& link, std::size_t o) { return link.first < o; });
        return at != mailtoLinks_.end() && at->first == offset ? &at->second : nullptr;
    }

    void Count(LinkState& state) {
        if (state.changed) return;
        state.changed = true;
        ++result_.links;
    }

    // Gives `bytes` for the `length` bytes at `offset` (for the link at `link`, or a plain
    // address); false when they are the same already.
    bool Replace(std::size_t offset, std::size_t length, std::string_view bytes, std::size_t link) {
        if (off_ || offset < done_ || html_.substr(offset, length) == bytes) return false;
        if (keep_) kept_.push_back({offset, length, std::string(bytes), link});
        else edits_.Replace(offset, length, bytes);
        done_ = offset + length;
        return true;
    }

    // A C1 control (U+0080-U+009F) stays as it is: a browser reads "&#128;" to "&#159;" as the
    // windows-1252 characters of those bytes, so its reference would show another character.
    void EncodeCharacters(std::u16string_view characters) {
        scratch_.clear();
        std::size_t from = 0;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            if (!IsC1Control(characters[i])) continue;
            writer_.References(characters.substr(from, i - from));
            const char utf8[2] = {static_cast<char>(0xC0 | (characters[i] >> 6)),
                                  static_cast<char>(0x80 | (characters[i] & 0x3F))};
            writer_.Raw(std::string_view(utf8, 2));
            from = i + 1;
        }
        writer_.References(characters.substr(from));
        writer_.Flush();
    }

    void ProtectLinkText(const TextPiece& piece, LinkState& state) {
        std::size_t begin = piece.range.begin;
        if (piece.dropsLeadingLineFeed) {
            // The line feed the tree builder drops stays as it is written.
            if (html_[begin] == '\r') ++begin;
            if (begin < piece.range.end && html_[begin] == '\n') ++begin;
        }
        const std::string_view raw = html_.substr(begin, piece.range.end - begin);
        const std::u16string characters = Decode(raw, kInText);
        bool onlySpace = true;
        for (const char16_t c : characters) {
            if (!(c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r')) onlySpace = false;
        }
        if (onlySpace) return;
        // A C1 control keeps its bytes, written as itself or as a reference, and the text on
        // either side of it is rewritten on its own: a page in another encoding than UTF-8 then
        // gets ASCII only.
        bool changed = false;
        std::size_t from = 0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            std::size_t length = 0;
            if (raw[i] == '\xC2' && i + 1 < raw.size()) {
                const unsigned char next = static_cast<unsigned char>(raw[i + 1]);
                if (next >= 0x80 && next <= 0x9F) length = 2;
            } else if (raw[i] == '&') {
                const auto reference = qbx::text::ReadCharacterReference(raw.substr(i), kInText);
                if (reference && reference->count == 1 && reference->codes[0] <= 0xFFFF &&
                    IsC1Control(static_cast<char16_t>(reference->codes[0]))) {
                    length = reference->length;
                }
            }
            if (length == 0) continue;
            changed |= EncodeRun(begin + from, raw.substr(from, i - from), piece.link);
            from = i + length;
            i = from - 1;
        }
        changed |= EncodeRun(begin + from, raw.substr(from), piece.link);
        if (changed) Count(state);
    }

    // The references of the characters of `raw`, text at `offset` in `link`, in its place; false
    // when they are there already.
    bool EncodeRun(std::size_t offset, std::string_view raw, std::size_t link) {
        if (raw.empty()) return false;
        EncodeCharacters(Decode(raw, kInText));
        return Replace(offset, raw.size(), scratch_, link);
    }

    void ProtectAddressesIn(Range range) {
        const std::string_view raw = html_.substr(range.begin, range.size());
        for (const FoundAddress& found : FindAddresses(raw, false)) {
            // An address right after "&" or "&#" begins inside a reference: the reference is
            // rewritten with it.
            std::size_t begin = found.offset;
            if (begin >= 1 && raw[begin - 1] == '&') {
                begin -= 1;
            } else if (begin >= 2 && raw[begin - 1] == '#' && raw[begin - 2] == '&') {
                begin -= 2;
            }
            const std::string_view piece = raw.substr(begin, found.offset + found.length - begin);
            const std::u16string characters = Decode(piece, kInText);
            // As in an href: an address holding a C1 control is left as it is.
            if (std::any_of(characters.begin(), characters.end(), IsC1Control)) continue;
            EncodeCharacters(characters);
            if (Replace(range.begin + begin, piece.size(), scratch_, qbx::html::kNoLink)) ++result_.addresses;
        }
    }

    std::string_view html_;
    bool plainAddresses_;
    ProtectedHtml& result_;
    PageSession& edits_;
    bool keep_;
    std::vector<Edit> kept_;
    std::vector<Range> noscripts_;
    bool noscriptOpened_ = false;  // the last tag was a <noscript> start tag
    bool off_ = false;             // between <!--email_off--> and <!--/email_off-->
    std::size_t done_ = 0;  // bytes of the text that no change may touch again
    // The mailto links, by the offset of their start tags (other links need no record: a text in
    // one is not changed).
    std::vector<std::pair<std::size_t, LinkState>> mailtoLinks_;
    std::string scratch_;
    StringSink sink_;
    qbx::encoder::LinkWriter writer_;
};

// Why the text of a page cannot be read as HTML, if it cannot.
void RefuseUnreadableText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) throw HtmlRefusal{"not HTML: it holds NUL bytes"};
    if (text.size() >= UINT32_MAX) throw HtmlRefusal{"too large to read as HTML"};
}

// A page that cannot hold a mailto link needs no reading, unless its text is protected too (and
// then only when it holds an "@").
bool NeedsReading(std::string_view text, bool plainAddresses) {
    return MayHoldMailto(text) || (plainAddresses && text.find('@') != std::string_view::npos);
}

// Whether "<noscript" (in any letter case) stands in `text`. Sixteen places are tried at once
// for a "<" followed by an "n" where the processor can (a page has a "<" for every tag).
bool MayHoldNoscript(std::string_view text) {
    constexpr std::string_view kTag = "<noscript";
    auto tagAt = [&](std::size_t at) { return qbx::html::EqualsAsciiNoCase(text.substr(at, kTag.size()), kTag); };
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i lessThan = _mm_set1_epi8('<'), n = _mm_set1_epi8('n'), caseBit = _mm_set1_epi8(0x20);
    for (; text.size() - at >= 17; at += 16) {
        const char* p = text.data() + at;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i second = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), caseBit);
        const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(first, lessThan), _mm_cmpeq_epi8(second, n));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            if (tagAt(at + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
        }
    }
#endif
    for (; at < text.size(); ++at) {
        if (text[at] == '<' && tagAt(at)) return true;
    }
    return false;
}

// The text of a <noscript> is raw text to a browser with scripting on, never shown; with
// scripting off it is read as markup, and its links are links. The page is read a second time
// with scripting off: its changes inside the <noscript> texts are added to `scripted`, and
// everywhere else it must make the same changes (else a browser without scripts would read a
// changed page). Returns the changes in text order.
std::vector<Edit> WithNoscriptLinks(PageSession& session, bool plainAddresses, const std::vector<Edit>& scripted,
                                    const std::vector<Range>& noscripts) {
    ProtectedHtml counts;
    Protector unscripted(session, plainAddresses, counts, true);
    session.Read(unscripted, qbx::html::Scripting::kOff);
    std::vector<Edit> inside, outside;
    std::size_t n = 0;
    for (Edit& edit : unscripted.edits()) {
        while (n < noscripts.size() && noscripts[n].end <= edit.offset) ++n;
        const bool within = n < noscripts.size() && edit.offset >= noscripts[n].begin &&
                            edit.offset + edit.length <= noscripts[n].end;
        (within ? inside : outside).push_back(std::move(edit));
    }
    if (outside != scripted) {
        std::size_t at = 0;
        while (at < outside.size() && at < scripted.size() && outside[at] == scripted[at]) ++at;
        const std::size_t offset = at < scripted.size() ? scripted[at].offset : outside[at].offset;
        throw HtmlRefusal{"a browser without scripts reads it differently from " + PlaceOf(session.text(), offset) +
                          " on, after a <noscript>"};
    }
    std::vector<Edit> all(scripted);
    all.insert(all.end(), inside.begin(), inside.end());
    std::sort(all.begin(), all.end(), [](const Edit& a, const Edit& b) { return a.offset < b.offset; });
    return all;
}

// Protects the text of `session`, refused or read as `plainAddresses` asks; the page is copied
// into the result unchanged only when `copyUnchanged`.
ProtectedHtml ProtectText(PageSession& session, bool plainAddresses, bool copyUnchanged = true) {
    const std::string_view text = session.text();
    RefuseUnreadableText(text);
    if (session.encoding().name == "UTF-8" && !qbx::text::IsValidUtf8(text)) {
        throw HtmlRefusal{NotUtf8Reason(text, session.encoding().source != qbx::html::PageEncoding::Source::kFallback)};
    }
    ProtectedHtml result;
    if (NeedsReading(text, plainAddresses)) {
        // A page with a <noscript> keeps its changes until it has been read both ways.
        const bool noscript = MayHoldNoscript(text);
        Protector protector(session, plainAddresses, result, noscript);
        session.Read(protector, qbx::html::Scripting::kOn);
        if (noscript) {
            std::vector<Edit> edits = std::move(protector.edits());
            if (!protector.noscripts().empty()) {
                edits = WithNoscriptLinks(session, plainAddresses, edits, protector.noscripts());
            }
            std::set<std::size_t> links;
            result.addresses = 0;
            for (const Edit& edit : edits) {
                session.Replace(edit.offset, edit.length, edit.bytes);
                if (edit.link == qbx::html::kNoLink) ++result.addresses;
                else links.insert(edit.link);
            }
            result.links = static_cast<int>(links.size());
        }
    }
    if (copyUnchanged || session.Edited()) result.html = session.Finish();
    return result;
}

}  // namespace

ProtectedHtml ProtectHtml(std::string_view html, bool plainAddresses) {
    PageSession session = PageSession::OfUtf8(html);
    return ProtectText(session, plainAddresses);
}

namespace {

ProtectedHtml ProtectEncodedPage(std::string_view page, std::string_view fallbackEncoding,
                                 bool plainAddresses, bool copyUnchanged) {
    PageSession session(page, fallbackEncoding);
    if (session.undecodable()) throw HtmlRefusal{*session.undecodable()};
    const qbx::html::PageEncoding encoding = session.encoding();
    ProtectedHtml result = ProtectText(session, plainAddresses, copyUnchanged);
    // References before a <meta> that declares the encoding can push it out of the first 1024
    // bytes, where browsers look for it: the page would then be read in another encoding.
    if (result.Changed() && encoding.source == qbx::html::PageEncoding::Source::kMeta &&
        qbx::html::DeterminePageEncoding(result.html, fallbackEncoding).name != encoding.name) {
        throw HtmlRefusal{"protecting it would move its <meta> naming " + std::string(encoding.name) +
                          " out of the first 1024 bytes, where browsers look for it (move the"
                          " <meta> up, or give --encoding " + std::string(encoding.name) + ")"};
    }
    return result;
}

}  // namespace

ProtectedHtml ProtectPage(std::string_view page, std::string_view fallbackEncoding,
                          bool plainAddresses) {
    return ProtectEncodedPage(page, fallbackEncoding, plainAddresses, true);
}

ProtectedHtml ProtectPageIfChanged(std::string_view page, std::string_view fallbackEncoding,
                                   bool plainAddresses) {
    return ProtectEncodedPage(page, fallbackEncoding, plainAddresses, false);
}

}  // namespace glyphveil
