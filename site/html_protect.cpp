#include "site/html_protect.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_map>
#include <vector>

#include "site/address_scan.h"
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

// Where the rewriter's changes go, in text order and not overlapping: the `length` bytes of the
// text at `offset` become `bytes` (ASCII: character references).
class Edits {
public:
    virtual void Replace(std::size_t offset, std::size_t length, std::string_view bytes) = 0;

protected:
    ~Edits() = default;
};

// The page written out as the changes come, the rest copied: for a page whose text is its own
// bytes (UTF-8), which then needs no copy but the output. The text begins `textStart` bytes into
// the page (after a byte order mark).
class RewrittenPage final : public Edits {
public:
    RewrittenPage(std::string_view page, std::size_t textStart, std::string& out)
        : page_(page), textStart_(textStart), out_(out) {
        out_.reserve(page.size() + page.size() / 8);
    }
    void Replace(std::size_t offset, std::size_t length, std::string_view bytes) override {
        const std::size_t at = textStart_ + offset;
        out_.append(page_.substr(copied_, at - copied_));
        out_.append(bytes);
        copied_ = at + length;
    }
    void Finish() { out_.append(page_.substr(copied_)); }

private:
    std::string_view page_;
    std::size_t textStart_;
    std::string& out_;
    std::size_t copied_ = 0;
};

// The changes kept as ranges of the decoded text, to be spliced into the page's own bytes.
class ReplacementList final : public Edits {
public:
    std::vector<qbx::html::Replacement> replacements;

    void Replace(std::size_t offset, std::size_t length, std::string_view bytes) override {
        // Written in the page's encoding as ASCII: anything else would be other characters.
        for (const char c : bytes) {
            if (static_cast<unsigned char>(c) >= 0x80) throw HtmlRefusal{"a change that is not ASCII"};
        }
        replacements.push_back({offset, offset + length, std::string(bytes)});
    }
};

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The value of a numeric reference ("&#" digits or "&#x" hex digits, ";" optional) at `at`, and
// where it ends; nullopt when none stands there. Values past U+10FFFF stop growing: they are
// none of the characters asked about.
std::optional<std::pair<char32_t, std::size_t>> NumericReferenceAt(std::string_view html,
                                                                    std::size_t at) {
    if (html.size() - at < 3 || html[at] != '&' || html[at + 1] != '#') return std::nullopt;
    std::size_t i = at + 2;
    const bool hex = html[i] == 'x' || html[i] == 'X';
    if (hex) ++i;
    const std::size_t digits = i;
    char32_t value = 0;
    for (; i < html.size(); ++i) {
        const char c = html[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') digit = (c | 0x20) - 'a' + 10;
        else break;
        value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
    }
    if (i == digits) return std::nullopt;
    if (i < html.size() && html[i] == ';') ++i;
    return std::make_pair(value, i);
}

// Whether "mailto" stands at `at` as a browser may read it: each letter in either case, as itself
// or as a numeric reference, the letters possibly apart by tabs and line breaks (a URL drops
// them), written as they are, as numeric references, or as named ones ("&Tab;"; no named
// reference stands for a letter of the word).
bool MailtoAt(std::string_view html, std::size_t at) {
    constexpr std::string_view kWord = "mailto";
    std::size_t i = at;
    for (std::size_t k = 0; k < kWord.size();) {
        if (i >= html.size()) return false;
        const char c = html[i];
        if ((c | 0x20) == kWord[k]) {
            ++i;
            ++k;
        } else if (k > 0 && (c == '\t' || c == '\n' || c == '\r')) {
            ++i;
        } else if (c != '&') {
            return false;
        } else if (const auto reference = NumericReferenceAt(html, i)) {
            const char32_t value = reference->first;
            if (value < 0x80 && (static_cast<char>(value) | 0x20) == kWord[k]) {
                ++k;
            } else if (k == 0 || (value != '\t' && value != '\n' && value != '\r')) {
                return false;
            }
            i = reference->second;
        } else if (k > 0) {  // a named reference such as "&Tab;"
            ++i;
            while (i < html.size() && IsAsciiAlnum(html[i])) ++i;
            if (i < html.size() && html[i] == ';') ++i;
        } else {
            return false;
        }
    }
    return true;
}

// Whether a page may hold a mailto link: the word where it may begin, at an "m" or at a "&".
// Sixteen bytes are looked at at once where the processor can (every page without a link is
// read whole here).
bool MayHoldMailto(std::string_view html) {
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20), m = _mm_set1_epi8('m'), amp = _mm_set1_epi8('&');
    for (; html.size() - at >= 16; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(html.data() + at));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, caseBit), m),
                                          _mm_cmpeq_epi8(bytes, amp));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0;
             mask &= mask - 1) {
            if (MailtoAt(html, at + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
        }
    }
#endif
    for (; at < html.size(); ++at) {
        const char c = html[at];
        if (((c | 0x20) == 'm' || c == '&') && MailtoAt(html, at)) return true;
    }
    return false;
}

bool IsC1Control(char16_t c) { return c >= 0x80 && c <= 0x9F; }

constexpr auto kInText = qbx::text::ReferenceContext::kText;
constexpr auto kInAttribute = qbx::text::ReferenceContext::kAttributeValue;

bool IsUrlSpace(char32_t c) { return c <= 0x20; }  // C0 controls and space
bool IsTabOrNewline(char32_t c) { return c == '\t' || c == '\n' || c == '\r'; }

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

// One character of an attribute value's bytes at `at`: a byte or a whole reference. Gives
// U+FFFF for anything else (a byte beyond ASCII, a reference to more than one unit).
char32_t UnitAt(std::string_view raw, std::size_t at, std::size_t* next) {
    const char c = raw[at];
    if (c != '&') {
        *next = at + 1;
        if (c == '\r') {
            if (at + 1 < raw.size() && raw[at + 1] == '\n') ++*next;
            return '\n';
        }
        return static_cast<unsigned char>(c) < 0x80 ? static_cast<char32_t>(c) : 0xFFFF;
    }
    const std::optional<qbx::text::CharacterReference> reference =
        qbx::text::ReadCharacterReference(raw.substr(at), qbx::text::ReferenceContext::kAttributeValue);
    if (!reference) {
        *next = at + 1;
        return '&';
    }
    *next = at + reference->length;
    return reference->count == 1 ? reference->codes[0] : 0xFFFF;
}

// Where the address begins in the bytes of an href whose value is a mailto URL: after the
// white space before it and the scheme with its ":" (each may be written with references, the
// scheme with tabs and line breaks between its letters). nullopt when the bytes do not read so.
std::optional<std::size_t> AddressStart(std::string_view raw) {
    std::size_t i = 0, next = 0;
    while (i < raw.size() && IsUrlSpace(UnitAt(raw, i, &next))) i = next;
    constexpr std::string_view kScheme = "mailto:";
    for (const char expected : kScheme) {
        for (;;) {
            if (i >= raw.size()) return std::nullopt;
            const char32_t c = UnitAt(raw, i, &next);
            i = next;
            if (IsTabOrNewline(c)) continue;
            const char32_t lower = c >= 'A' && c <= 'Z' ? c + 32 : c;
            if (lower != static_cast<unsigned char>(expected)) return std::nullopt;
            break;
        }
    }
    return i;
}

// Whether an href's value (decoded) is a mailto URL, as a browser's URL parser reads it:
// without the C0 controls and spaces around it and the tabs and line breaks in it.
bool IsMailtoUrl(std::u16string_view value) {
    while (!value.empty() && IsUrlSpace(value.front())) value.remove_prefix(1);
    constexpr std::u16string_view kScheme = u"mailto:";
    std::size_t k = 0;
    for (std::size_t i = 0; i < value.size() && k < kScheme.size(); ++i) {
        char16_t c = value[i];
        if (IsTabOrNewline(c)) continue;
        if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
        if (c != kScheme[k]) return false;
        ++k;
    }
    return k == kScheme.size();
}

struct LinkState {
    bool mailto = false;
    bool changed = false;  // counted among the changed links
};

class Protector final : public qbx::html::PageVisitor {
public:
    Protector(std::string_view html, bool plainAddresses, ProtectedHtml& result, Edits& edits)
        : html_(html), plainAddresses_(plainAddresses), result_(result), edits_(edits),
          sink_(scratch_), writer_(sink_, 4096) {}

    void Link(const qbx::html::Tag& tag) override {
        LinkState& state = links_[tag.whole.begin];
        state = {};
        const qbx::html::Attribute* href = tag.Find("href");
        if (!href) return;
        const std::string_view raw = tag.Source(href->value);
        if (!IsMailtoUrl(Decode(raw, kInAttribute))) return;
        state.mailto = true;
        const std::optional<std::size_t> start = AddressStart(raw);
        if (!start) return;
        std::size_t end = raw.size();
        while (end > *start && qbx::html::IsHtmlSpace(raw[end - 1])) --end;
        const std::string_view address = raw.substr(*start, end - *start);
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
        if (Replace(href->value.begin + *start, address.size(), encoded)) Count(state);
    }

    void Text(const TextPiece& piece) override {
        if (piece.kind != TextKind::kData && piece.kind != TextKind::kRcdata) return;
        if (piece.link != qbx::html::kNoLink) {
            const auto found = links_.find(piece.link);
            if (found != links_.end() && found->second.mailto) {
                ProtectLinkText(piece, found->second);
                return;
            }
        }
        if (plainAddresses_) ProtectAddressesIn(piece.range);
    }

private:
    void Count(LinkState& state) {
        if (state.changed) return;
        state.changed = true;
        ++result_.links;
    }

    // Gives `bytes` for the `length` bytes at `offset`; false when they are the same already.
    bool Replace(std::size_t offset, std::size_t length, std::string_view bytes) {
        if (offset < done_ || html_.substr(offset, length) == bytes) return false;
        edits_.Replace(offset, length, bytes);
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
        EncodeCharacters(characters);
        if (Replace(begin, raw.size(), scratch_)) Count(state);
    }

    void ProtectAddressesIn(Range range) {
        const std::string_view raw = html_.substr(range.begin, range.size());
        for (const FoundAddress& found : FindAddresses(raw)) {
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
            if (Replace(range.begin + begin, piece.size(), scratch_)) ++result_.addresses;
        }
    }

    std::string_view html_;
    bool plainAddresses_;
    ProtectedHtml& result_;
    Edits& edits_;
    std::size_t done_ = 0;  // bytes of the text that no change may touch again
    std::unordered_map<std::size_t, LinkState> links_;  // by the offset of the link's start tag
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

// A page in UTF-8 whose text begins `textStart` bytes in (after its byte order mark): read in
// place, written out as it is read.
ProtectedHtml ProtectUtf8(std::string_view page, std::size_t textStart, bool plainAddresses) {
    const std::string_view text = page.substr(textStart);
    RefuseUnreadableText(text);
    if (!qbx::text::IsValidUtf8(text)) throw HtmlRefusal{"not valid UTF-8"};
    if (!NeedsReading(text, plainAddresses)) return {std::string(page), 0, 0};

    ProtectedHtml result;
    RewrittenPage out(page, textStart, result.html);
    Protector protector(text, plainAddresses, result, out);
    qbx::html::ReadPage(text, protector);
    out.Finish();
    return result;
}

}  // namespace

ProtectedHtml ProtectHtml(std::string_view html, bool plainAddresses) {
    return ProtectUtf8(html, 0, plainAddresses);
}

namespace {

// A page in another encoding than UTF-8: its text decoded, rewritten, and the references spliced
// into its own bytes.
ProtectedHtml ProtectDecoded(std::string_view page, const qbx::html::PageEncoding& encoding,
                             bool plainAddresses) {
    qbx::html::DecodedPage decoded;
    try {
        decoded = qbx::html::DecodePage(page, encoding);
    } catch (const qbx::html::PageEncodingError& e) {
        throw HtmlRefusal{e.what()};
    }
    const std::string_view text = decoded.utf8();
    RefuseUnreadableText(text);
    if (!NeedsReading(text, plainAddresses)) return {std::string(page), 0, 0};

    ProtectedHtml result;
    ReplacementList edits;
    Protector protector(text, plainAddresses, result, edits);
    qbx::html::ReadPage(text, protector);
    result.html = edits.replacements.empty()
                      ? std::string(page)
                      : qbx::html::SpliceIntoOriginal(page, decoded, encoding, edits.replacements);
    return result;
}

}  // namespace

ProtectedHtml ProtectPage(std::string_view page, std::string_view fallbackEncoding,
                          bool plainAddresses) {
    qbx::html::PageEncoding encoding;
    try {
        encoding = qbx::html::DeterminePageEncoding(page, fallbackEncoding);
    } catch (const qbx::html::PageEncodingError& e) {
        throw HtmlRefusal{e.what()};
    }
    ProtectedHtml result = encoding.name == "UTF-8"
                               ? ProtectUtf8(page, encoding.byteOrderMark, plainAddresses)
                               : ProtectDecoded(page, encoding, plainAddresses);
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

}  // namespace glyphveil
