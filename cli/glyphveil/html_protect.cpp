/*
 * Protects a page by patching its source bytes instead of printing a parsed tree, so whatever is
 * not replaced stays identical. ProtectHtml checks the input, has gumbo parse it and lets a
 * Protector walk the tree; the walk only records Replacements, and Take puts them in order for one
 * final splice. This rests on gumbo's pieces pointing into the very buffer that was parsed, so
 * that buffer must stay alive and unchanged until the result is built.
 */
#include "cli/glyphveil/html_protect.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cli/glyphveil/address_scan.h"
#include "encoder/link_writer.h"
#include "encoder/mailto_encoder.h"
#include "platform/text/codepage.h"

namespace glyphveil {
namespace {

class StringSink : public qbx::encoder::ByteSink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    void Write(std::string_view bytes) override { out_.append(bytes); }

private:
    std::string& out_;
};

// Offset and length refer to the original document, not to the partly built result, so earlier
// patches do not shift later ones.
struct Replacement {
    std::size_t offset;
    std::size_t length;
    std::string bytes;
};

// Whether a page may hold a readable address at all: an "@", or "mailto" in any letter case (in
// an href it may be followed by a reference for ":").
bool MayNeedProtection(std::string_view html) {
    if (html.find('@') != std::string_view::npos) return true;
    constexpr std::string_view kWord = "mailto";
    for (std::size_t at = 0; at + kWord.size() <= html.size(); ++at) {
        // Jumps to the next "m" of either case. In "mmailto" the match from the first "m" fails at
        // k = 1; the search resumes one byte later and finds the word.
        const std::size_t m = html.find_first_of("mM", at);
        if (m == std::string_view::npos || m + kWord.size() > html.size()) return false;
        // The first letter is already known to match; the | 0x20 below lowers ASCII capitals.
        std::size_t k = 1;
        while (k < kWord.size() && (html[m + k] | 0x20) == kWord[k]) ++k;
        if (k == kWord.size()) return true;
        at = m;
    }
    return false;
}

struct GumboOutputDeleter {
    void operator()(GumboOutput* output) const {
        gumbo_destroy_output(&kGumboDefaultOptions, output);  // only its allocator is used
    }
};

// HTML's own white space: unlike isspace, it leaves out the vertical tab and does not depend on
// the locale.
bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsHtmlSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsHtmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool OnlySpace(std::string_view s) { return Trimmed(s).empty(); }

bool StartsWithMailto(std::string_view s) {
    constexpr std::string_view kPrefix = "mailto:";
    if (s.size() < kPrefix.size()) return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kPrefix[i]) return false;
    }
    return true;
}

// Elements whose text is not read for character references: nothing in them can be encoded.
bool IsRawText(GumboTag tag) {
    // The title and textarea elements are not listed, because references are decoded in them.
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_XMP ||
           tag == GUMBO_TAG_IFRAME || tag == GUMBO_TAG_NOEMBED || tag == GUMBO_TAG_NOFRAMES ||
           tag == GUMBO_TAG_PLAINTEXT || tag == GUMBO_TAG_NOSCRIPT;
}

// Collects patches in tree order. linkChanged_ ties an href to the text nodes walked after it, so
// that a link is counted once: ProtectHref resets it, and either the href or the text can set it.
// Call Walk first, then Take once, as Take moves the patches out.
class Protector {
public:
    Protector(std::string_view html, bool plainAddresses)
        : html_(html), plainAddresses_(plainAddresses) {}

    void Walk(const GumboNode* node, bool inLink, bool inRawText) {
        if (node->type == GUMBO_NODE_DOCUMENT) {
            const GumboVector& children = node->v.document.children;
            for (unsigned i = 0; i < children.length; ++i) {
                Walk(static_cast<const GumboNode*>(children.data[i]), false, false);
            }
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& element = node->v.element;
            bool link = inLink;
            // Only an href to an address makes this true. The text of other links is therefore
            // handled like ordinary text, and an "a" element inside an accepted link is not
            // examined, which leaves linkChanged_ to the outer one.
            if (element.tag == GUMBO_TAG_A && !inLink) link = ProtectHref(element);
            const bool raw = inRawText || IsRawText(element.tag);
            for (unsigned i = 0; i < element.children.length; ++i) {
                Walk(static_cast<const GumboNode*>(element.children.data[i]), link, raw);
            }
        } else if (node->type == GUMBO_NODE_TEXT && !inRawText) {
            if (inLink) {
                ProtectLinkText(node->v.text);
            } else if (plainAddresses_) {
                ProtectAddressesIn(node->v.text);
            }
        }
    }

    // The replacements in order, with any that would overlap an earlier one left out.
    std::vector<Replacement> Take() {
        // Misnested markup can make the parser repeat an element, giving two patches for the same
        // bytes. The stable sort keeps walk order for equal offsets, so the first one recorded
        // wins.
        std::stable_sort(replacements_.begin(), replacements_.end(),
                         [](const Replacement& a, const Replacement& b) { return a.offset < b.offset; });
        std::vector<Replacement> kept;
        std::size_t end = 0;
        for (Replacement& r : replacements_) {
            // With patches at 10 (length 5), 12 and 15, end becomes 15: the one at 12 is dropped,
            // while the one at 15 only touches and stays.
            if (r.offset < end) continue;
            end = r.offset + r.length;
            kept.push_back(std::move(r));
        }
        return kept;
    }

    int links = 0;
    int addresses = 0;

private:
    // Where a piece handed out by the tokenizer stands in the document, if it points into it.
    bool OffsetOf(const GumboStringPiece& piece, std::size_t* offset) const {
        if (piece.length == 0 || piece.data < html_.data() ||
            piece.data + piece.length > html_.data() + html_.size()) {
            return false;
        }
        *offset = static_cast<std::size_t>(piece.data - html_.data());
        return true;
    }

    // Replaces the piece's bytes when they differ; true when they did.
    bool Replace(const GumboStringPiece& piece, std::string bytes) {
        std::size_t offset = 0;
        if (!OffsetOf(piece, &offset)) return false;
        // Equal bytes make no patch and no count, which is how a link that is already encoded
        // passes as unchanged.
        if (html_.substr(offset, piece.length) == bytes) return false;
        replacements_.push_back({offset, piece.length, std::move(bytes)});
        return true;
    }

    // A text node's bytes hold nothing but text: no tag or comment that the tokenizer passed
    // over while it joined the characters around it.
    static bool OnlyText(std::string_view raw) {
        // "a < b" and a final "<" pass, since neither opens a tag; "a<b>", "</i>" and "<!--" do
        // not.
        for (std::size_t at = raw.find('<'); at != raw.npos; at = raw.find('<', at + 1)) {
            if (at + 1 == raw.size()) break;
            const char next = raw[at + 1];
            if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '/' ||
                next == '!' || next == '?') {
                return false;
            }
        }
        return true;
    }

    // True when the element is a link to an address.
    bool ProtectHref(const GumboElement& element) {
        const GumboAttribute* href = gumbo_get_attribute(&element.attributes, "href");
        if (!href) return false;
        const std::string_view value = Trimmed(href->value);
        if (!StartsWithMailto(value)) return false;
        const std::optional<std::u16string> target = qbx::text::Utf8ToUtf16(value);
        if (!target) return false;
        // Reset before the test for an empty address, so that a bare "mailto:" does not inherit
        // the previous link's state. Such an href stays as it is, but the text inside the element
        // is still encoded.
        linkChanged_ = false;
        if (!qbx::encoder::WithoutMailtoPrefix(*target).empty()) {
            std::string encoded;
            StringSink sink(encoded);
            qbx::encoder::LinkWriter out(sink, 4096);
            qbx::encoder::WriteLinkOpening(out, *target, true);
            out.Flush();
            // Only the value, "mailto:" and the address, of `<a href="...">`.
            constexpr std::size_t kBefore = 9, kAfter = 2;
            // The opening <a href=" is 9 bytes and the final "> is 2. If WriteLinkOpening ever
            // prints something else, these numbers must follow.
            const std::string_view inner =
                std::string_view(encoded).substr(kBefore, encoded.size() - kBefore - kAfter);
            const GumboStringPiece& raw = href->original_value;
            // original_value includes the quote marks the page had, so they are put back; an
            // unquoted value stays unquoted.
            const char quote = raw.length >= 2 && (raw.data[0] == '"' || raw.data[0] == '\'')
                                   ? raw.data[0] : '\0';
            linkChanged_ =
                Replace(raw, quote ? quote + std::string(inner) + quote : std::string(inner));
        }
        if (linkChanged_) ++links;
        // True even if nothing changed: Walk needs to know that the text below belongs to a link
        // to an address.
        return true;
    }

    void ProtectLinkText(const GumboText& text) {
        if (OnlySpace(text.text)) return;
        std::size_t offset = 0;
        if (!OffsetOf(text.original_text, &offset)) return;
        if (!OnlyText(html_.substr(offset, text.original_text.length))) return;
        // Starts from the decoded text, so &amp; in the source becomes one reference for "&" and
        // not five for its characters.
        const std::optional<std::u16string> characters = qbx::text::Utf8ToUtf16(text.text);
        if (!characters) return;
        std::string encoded;
        StringSink sink(encoded);
        qbx::encoder::LinkWriter out(sink, 4096);
        out.References(*characters);
        out.Flush();
        // A link counts once, whether its href, its text or both changed.
        if (Replace(text.original_text, std::move(encoded)) && !linkChanged_) {
            // With an unchanged href and two changed text nodes, the first node counts the link
            // and the second finds linkChanged_ already set.
            ++links;
            linkChanged_ = true;
        }
    }

    void ProtectAddressesIn(const GumboText& text) {
        std::size_t base = 0;
        if (!OffsetOf(text.original_text, &base)) return;
        const std::string_view raw = html_.substr(base, text.original_text.length);
        if (!OnlyText(raw)) return;
        for (const FoundAddress& found : FindAddresses(raw)) {
            const std::string_view address = raw.substr(found.offset, found.length);
            std::string encoded;
            StringSink sink(encoded);
            qbx::encoder::LinkWriter out(sink, 4096);
            out.ReferencesOfUtf8(address);
            out.Flush();
            // The search ran on source bytes, so adding base is enough: a node at 200 with an
            // address at 5 of length 7 gives a patch for bytes 205 to 211.
            replacements_.push_back({base + found.offset, found.length, std::move(encoded)});
            ++addresses;
        }
    }

    std::string_view html_;
    bool plainAddresses_;
    std::vector<Replacement> replacements_;
    bool linkChanged_ = false;  // the link being walked has changed
};

}  // namespace

ProtectedHtml ProtectHtml(std::string_view html, bool plainAddresses) {
    if (html.find('\0') != std::string_view::npos) throw HtmlRefusal{"not HTML: it holds NUL bytes"};
    if (!qbx::text::IsValidUtf8(html)) throw HtmlRefusal{"not valid UTF-8"};
    if (html.size() >= UINT32_MAX) throw HtmlRefusal{"too large to read as HTML"};

    // A page with neither "mailto" nor "@" holds nothing to protect: the HTML reading, which
    // takes nearly all the time, is left out.
    if (!MayNeedProtection(html)) return {std::string(html), 0, 0};

    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // the parse errors are not looked at
    // The deleter passes the default options, which works because the copy above changes only
    // max_errors and keeps the default allocator.
    const std::unique_ptr<GumboOutput, GumboOutputDeleter> output(
        gumbo_parse_with_options(&options, html.data(), html.size()));
    if (!output) throw HtmlRefusal{"cannot be read as HTML"};
    Protector protector(html, plainAddresses);
    protector.Walk(output->document, false, false);

    ProtectedHtml result;
    result.links = protector.links;
    result.addresses = protector.addresses;
    std::size_t done = 0;
    for (const Replacement& r : protector.Take()) {
        // Copies the untouched gap, then the patch. For a first patch at 10 of length 5, bytes 0
        // to 9 are copied, the patch follows and done becomes 15. Take's ordering is required
        // here: an offset below done would make the subtraction wrap.
        result.html.append(html.substr(done, r.offset - done));
        result.html.append(r.bytes);
        done = r.offset + r.length;
    }
    result.html.append(html.substr(done));
    return result;
}

}  // namespace glyphveil
