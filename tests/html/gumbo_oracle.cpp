#include "tests/html/gumbo_oracle.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <set>

#include "html/tree_shape.h"
#include "tests/html/text_kind_name.h"
#include "platform/text/codepage.h"
#include "platform/text/references.h"

namespace qbx::html::oracle {
namespace {

bool ContainsNoCase(std::string_view page, std::string_view lower) {
    for (std::size_t i = 0; i + lower.size() <= page.size(); ++i) {
        if (EqualsAsciiNoCase(page.substr(i, lower.size()), lower)) return true;
    }
    return false;
}

// A URL's scheme is "mailto" once the C0 controls and spaces before it and the tabs and line
// breaks in it are dropped.
bool IsMailto(std::string_view href) {
    std::size_t i = 0;
    while (i < href.size() && static_cast<unsigned char>(href[i]) <= 0x20) ++i;
    constexpr std::string_view kScheme = "mailto:";
    std::size_t k = 0;
    for (; i < href.size() && k < kScheme.size(); ++i) {
        const char c = href[i];
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (AsciiLower(c) != kScheme[k]) return false;
        ++k;
    }
    return k == kScheme.size();
}

std::string DecodeAttribute(std::string_view raw) {
    std::string normalized;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            normalized.push_back('\n');
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            normalized.push_back(raw[i]);
        }
    }
    const std::optional<std::u16string> units = text::Utf8ToUtf16(normalized);
    return units ? text::Utf16ToUtf8(text::DecodeCharacterReferences(*units, text::ReferenceContext::kAttributeValue)) : std::string();
}

struct GumboDeleter {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

// Calls `visit` for every element of gumbo's tree, without recursion.
template <typename Visit>
void WalkGumbo(std::string_view page, Visit visit) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    const std::unique_ptr<GumboOutput, GumboDeleter> output(
        gumbo_parse_with_options(&options, page.data(), page.size()));
    std::vector<const GumboNode*> todo{output->document};
    while (!todo.empty()) {
        const GumboNode* node = todo.back();
        todo.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            visit(node->v.element);
            children = &node->v.element.children;
        }
        if (!children) continue;
        for (unsigned i = children->length; i > 0; --i) {
            todo.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
        }
    }
}

bool IsLink(const GumboElement& e) {
    return e.tag_namespace == GUMBO_NAMESPACE_HTML && (e.tag == GUMBO_TAG_A || e.tag == GUMBO_TAG_AREA);
}

bool IsSvgLink(const GumboElement& e) { return e.tag_namespace == GUMBO_NAMESPACE_SVG && e.tag == GUMBO_TAG_A; }

// An SVG link's target: its href, or else its xlink:href.
const GumboAttribute* SvgHref(const GumboElement& e) {
    const GumboAttribute* xlink = nullptr;
    for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        if (std::string_view(a->name) != "href") continue;
        if (a->attr_namespace == GUMBO_ATTR_NAMESPACE_NONE) return a;
        if (a->attr_namespace == GUMBO_ATTR_NAMESPACE_XLINK && !xlink) xlink = a;
    }
    return xlink;
}

const qbx::html::Attribute* SvgHref(const Tag& tag) {
    if (const Attribute* href = tag.Find("href")) return href;
    return tag.Find("xlink:href");
}

}  // namespace

// Tags gumbo misreads: "</>" (it keeps it, where the tokenizer drops it); an end tag that
// carries attributes, white space or "/" inside SVG and MathML (it leaves the element open, or
// closes the wrong one; the standard ignores them); and, where two names it does not know are used,
// their end tags (it closes an element of any name it does not know).
bool HasTagGumboMisreads(std::string_view page) {
    std::set<std::string> unknown;
    const bool foreign = ContainsNoCase(page, "<svg") || ContainsNoCase(page, "<math");
    for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        const bool end = at + 1 < page.size() && page[at + 1] == '/';
        const std::size_t name = at + (end ? 2 : 1);
        if (end && name < page.size() && page[name] == '>') return true;
        if (name >= page.size() || !IsAsciiAlpha(page[name])) continue;
        std::size_t i = name;
        while (i < page.size() && !IsHtmlSpace(page[i]) && page[i] != '/' && page[i] != '>') ++i;
        if (gumbo_tagn_enum(page.data() + name, static_cast<unsigned>(i - name)) == GUMBO_TAG_UNKNOWN) {
            std::string lower;
            for (std::size_t k = name; k < i; ++k) lower.push_back(AsciiLower(page[k]));
            unknown.insert(lower);
            if (unknown.size() > 1) return true;
        }
        if (!end) continue;
        if (foreign && i < page.size() && page[i] != '>' && page.find('>', i) != std::string_view::npos) return true;
        while (i < page.size() && (IsHtmlSpace(page[i]) || page[i] == '/')) ++i;
        if (i < page.size() && page[i] != '>') return true;
    }
    return false;
}

// Gumbo writes U+FFFD for control characters and noncharacters; browsers keep them.
bool HoldsCharacterGumboReplaces(std::string_view page) {
    const std::optional<std::u16string> units = text::Utf8ToUtf16(page);
    if (!units) return true;
    for (const char16_t c : *units) {
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || (c >= 0x7F && c <= 0x9F) ||
            (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) {
            return true;
        }
    }
    return false;
}

// Gumbo loses the attributes after a repeated one in some tags; browsers keep the first of
// each name.
bool HasRepeatedAttribute(std::string_view page) {
    // Tags as the tree builder has the tokenizer read them (not inside a script or a comment).
    struct Repeats final : PageVisitor {
        void Link(const Tag&) override {}
        void Text(const TextPiece&) override {}
        void AnyTag(const Tag& tag) override {
            for (std::size_t i = 0; i < tag.attributes.size() && !found; ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    std::string a(tag.Source(tag.attributes[i].name));
                    for (char& c : a) c = AsciiLower(c);
                    if (EqualsAsciiNoCase(tag.Source(tag.attributes[j].name), a)) found = true;
                }
            }
        }
        bool found = false;
    } repeats;
    ReadPage(page, repeats);
    return repeats.found;
}

// Gumbo adds up a numeric reference's digits in an int that overflows (undefined behaviour, and
// in practice a wrong character or none) where browsers stop at U+10FFFF.
bool HasReferencePastUnicode(std::string_view page) {
    for (std::size_t at = page.find("&#"); at != std::string_view::npos; at = page.find("&#", at + 1)) {
        std::size_t i = at + 2;
        const bool hex = i < page.size() && (page[i] == 'x' || page[i] == 'X');
        if (hex) ++i;
        std::uint64_t value = 0;
        for (; i < page.size(); ++i) {
            const char c = page[i];
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') digit = (c | 0x20) - 'a' + 10;
            else break;
            value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
            if (value > 0x10FFFF) return true;
        }
    }
    return false;
}

bool Comparable(std::string_view page) {
    if (page.find('\0') != std::string_view::npos || !text::IsValidUtf8(page)) return false;
    if (HasReferencePastUnicode(page)) return false;
    if (HoldsCharacterGumboReplaces(page)) return false;
    if (HasTagGumboMisreads(page) || HasRepeatedAttribute(page)) return false;
    // Gumbo predates the rule that </p> and </br> leave SVG and MathML content.
    struct Breakouts final : PageVisitor {
        void Link(const Tag&) override {}
        void Text(const TextPiece&) override {}
        void EndTagLeftForeignContent(const Tag&) override { found = true; }
        // Gumbo drops a marker with its element, ends scope only at HTML elements, puts no
        // formatting back for white space in a table (nor for text at an integration point
        // there, nor for a CDATA section's text at one unless other text follows), leaves the wrong current node after the adoption agency moved a block into
        // SVG or MathML, resets the insertion mode by SVG and MathML elements as if they were
        // HTML, ignores </form> in a template, and does not count <main> as special.
        void RarelyFollowedRule(std::size_t, std::string_view) override { found = true; }
        // A page the reader is unsure of is left alone by protect.
        void Unsure(std::size_t, std::string_view) override { found = true; }
        bool found = false;
    } breakouts;
    ReadPage(page, breakouts);
    if (breakouts.found) return false;
    for (std::string_view word : {"select", "noscript", "frameset"}) {
        if (ContainsNoCase(page, word)) return false;
    }
    // Gumbo fails an assertion on a CDATA section in SVG or MathML inside a table, or inside a
    // template's rows (read as a table's).
    if (page.find("<![CDATA[") != std::string_view::npos &&
        (ContainsNoCase(page, "<table") || ContainsNoCase(page, "<template"))) {
        return false;
    }
    return true;
}

std::vector<MailtoAnchor> GumboMailtoAnchors(std::string_view page) {
    std::set<MailtoAnchor> found;
    WalkGumbo(page, [&](const GumboElement& e) {
        const bool svg = IsSvgLink(e);
        if (!IsLink(e) && !svg) return;
        const GumboStringPiece& tag = e.original_tag;
        if (tag.length == 0 || tag.data < page.data() || tag.data + tag.length > page.data() + page.size()) {
            return;  // a copy the tree builder made: its source is the original's
        }
        const GumboAttribute* href = svg ? SvgHref(e) : gumbo_get_attribute(&e.attributes, "href");
        if (!href || !IsMailto(href->value)) return;
        found.insert({static_cast<std::size_t>(tag.data - page.data()), tag.length, href->value, svg});
    });
    return {found.begin(), found.end()};
}

std::vector<MailtoAnchor> OurMailtoAnchors(std::string_view page, std::vector<std::string>* rawHrefs) {
    struct Links final : PageVisitor {
        void Link(const Tag& tag) override { Add(tag, tag.Find("href"), false); }
        void SvgLink(const Tag& tag) override { Add(tag, SvgHref(tag), true); }
        void Add(const Tag& tag, const Attribute* href, bool svg) {
            if (!href) return;
            std::string value = DecodeAttribute(tag.Source(href->value));
            if (!IsMailto(value)) return;
            found.push_back({tag.whole.begin, tag.whole.size(), std::move(value), svg});
            raw.emplace_back(tag.Source(href->value));
        }
        void Text(const TextPiece&) override {}
        std::vector<MailtoAnchor> found;
        std::vector<std::string> raw;
    } links;
    ReadPage(page, links);
    if (rawHrefs) *rawHrefs = std::move(links.raw);
    return links.found;
}

namespace {

// How a byte of the page is read: not as text (kNotText), or as text of a kind in a link.
constexpr int kNotText = -1;
struct ByteReading {
    int kind = kNotText;
    std::size_t link = kNoLink;
};

std::string Describe(const ByteReading& r) {
    if (r.kind == kNotText) return "no text";
    std::string out = KindName(static_cast<TextKind>(r.kind));
    out += r.link == kNoLink ? " outside links" : " in the link at " + std::to_string(r.link);
    return out;
}

// The kind gumbo's tree gives a text by the element it is in.
TextKind KindInside(const GumboNode* parent) {
    if (!parent || (parent->type != GUMBO_NODE_ELEMENT && parent->type != GUMBO_NODE_TEMPLATE)) return TextKind::kData;
    const GumboElement& e = parent->v.element;
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return TextKind::kData;
    switch (e.tag) {
        case GUMBO_TAG_SCRIPT: return TextKind::kScriptData;
        case GUMBO_TAG_STYLE: case GUMBO_TAG_XMP: case GUMBO_TAG_IFRAME: case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_NOSCRIPT:
            return TextKind::kRawtext;
        case GUMBO_TAG_TITLE: case GUMBO_TAG_TEXTAREA: return TextKind::kRcdata;
        case GUMBO_TAG_PLAINTEXT: return TextKind::kPlaintext;
        default: return TextKind::kData;
    }
}

std::vector<ByteReading> GumboTextBytes(std::string_view page) {
    std::vector<ByteReading> bytes(page.size());
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    const std::unique_ptr<GumboOutput, GumboDeleter> output(
        gumbo_parse_with_options(&options, page.data(), page.size()));
    struct Todo {
        const GumboNode* node;
        std::size_t link;
    };
    std::vector<Todo> todo{{output->document, kNoLink}};
    while (!todo.empty()) {
        const Todo item = todo.back();
        todo.pop_back();
        const GumboNode* node = item.node;
        const GumboVector* children = nullptr;
        std::size_t link = item.link;
        switch (node->type) {
            case GUMBO_NODE_DOCUMENT: children = &node->v.document.children; break;
            case GUMBO_NODE_TEMPLATE:
                link = kNoLink;  // the content is a fragment of its own
                children = &node->v.element.children;
                break;
            case GUMBO_NODE_ELEMENT: {
                const GumboElement& e = node->v.element;
                const GumboStringPiece& tag = e.original_tag;
                if ((IsSvgLink(e) || (e.tag_namespace == GUMBO_NAMESPACE_HTML && e.tag == GUMBO_TAG_A)) &&
                    tag.length != 0 && tag.data >= page.data() && tag.data < page.data() + page.size()) {
                    link = static_cast<std::size_t>(tag.data - page.data());
                }
                children = &e.children;
                break;
            }
            case GUMBO_NODE_TEXT: case GUMBO_NODE_CDATA: case GUMBO_NODE_WHITESPACE: {
                const GumboStringPiece& source = node->v.text.original_text;
                if (source.length == 0 || source.data < page.data() || source.data >= page.data() + page.size()) break;
                const std::size_t begin = static_cast<std::size_t>(source.data - page.data());
                const std::size_t end = std::min(page.size(), begin + source.length);
                const int kind = static_cast<int>(KindInside(node->parent));
                for (std::size_t i = begin; i < end; ++i) bytes[i] = {kind, link};
                break;
            }
            default: break;
        }
        if (!children) continue;
        for (unsigned i = children->length; i > 0; --i) {
            todo.push_back({static_cast<const GumboNode*>(children->data[i - 1]), link});
        }
    }
    return bytes;
}

}  // namespace

namespace {

// Where the reference that begins at raw[i] ("&") ends: at its ";" or after its last letter or
// digit.
std::size_t ReferenceEnd(std::string_view raw, std::size_t i) {
    std::size_t end = i + 1;
    if (end < raw.size() && raw[end] == '#') {
        ++end;
        const bool hex = end < raw.size() && (raw[end] | 0x20) == 'x';
        if (hex) ++end;
        while (end < raw.size() && (hex ? std::isxdigit(static_cast<unsigned char>(raw[end]))
                                        : std::isdigit(static_cast<unsigned char>(raw[end]))) != 0) {
            ++end;
        }
    } else {
        while (end < raw.size() && std::isalnum(static_cast<unsigned char>(raw[end])) != 0) ++end;
    }
    if (end < raw.size() && raw[end] == ';') ++end;
    return end;
}

std::u16string DecodedText(std::string_view raw) {
    const std::optional<std::u16string> units = text::Utf8ToUtf16(raw);
    return units ? text::DecodeCharacterReferences(*units, text::ReferenceContext::kText) : std::u16string();
}

// The length of a reference to a line feed at the start of `raw` (0 when there is none): the
// line feed the tree builder drops after <textarea> may be written so.
std::size_t LineFeedReference(std::string_view raw) {
    if (raw.empty() || raw[0] != '&') return 0;
    const std::size_t end = ReferenceEnd(raw, 0);
    return DecodedText(raw.substr(0, end)) == u"\n" ? end : 0;
}

}  // namespace

// The length of the longest beginning of `raw` that is white space once its references are
// read (the references cut at their ";" or their last letter or digit).
std::size_t SpaceOnceDecoded(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size()) {
        if (IsHtmlSpace(raw[i])) {
            ++i;
            continue;
        }
        if (raw[i] != '&') break;
        const std::size_t end = ReferenceEnd(raw, i);
        const std::u16string decoded = DecodedText(raw.substr(i, end - i));
        if (decoded.empty() || !std::all_of(decoded.begin(), decoded.end(), [](char16_t c) {
                return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
            })) {
            break;
        }
        i = end;
    }
    return i;
}

std::optional<TextDivergence> FirstTextDivergence(std::string_view page) {
    struct Texts final : PageVisitor {
        explicit Texts(std::string_view p) : page(p), bytes(p.size()) {}
        std::string_view page;
        void Link(const Tag&) override {}
        void Text(const TextPiece& piece) override {
            // Text that is white space once its references are read: gumbo drops it where the
            // tree builder ignores white space.
            std::size_t begin = piece.range.begin;
            if (piece.kind == TextKind::kData) begin += SpaceOnceDecoded(page.substr(begin, piece.range.size()));
            // The line feed dropped after <textarea>, written as a reference, is no text to gumbo.
            if (piece.kind == TextKind::kRcdata && piece.dropsLeadingLineFeed) {
                begin += LineFeedReference(page.substr(begin, piece.range.size()));
            }
            const TextKind kind = piece.kind == TextKind::kCdata ? TextKind::kData : piece.kind;
            for (std::size_t i = begin; i < piece.range.end; ++i) {
                bytes[i] = {static_cast<int>(kind), piece.link};
            }
        }
        std::vector<ByteReading> bytes;
    } ours(page);
    ReadPage(page, ours);
    const std::vector<ByteReading> gumbo = GumboTextBytes(page);
    for (std::size_t i = 0; i < page.size(); ++i) {
        const ByteReading& a = ours.bytes[i];
        const ByteReading& b = gumbo[i];
        if (a.kind == kNotText || IsHtmlSpace(page[i])) continue;
        if (a.kind != b.kind || a.link != b.link) {
            return TextDivergence{i, "qbx_html reads " + Describe(a) + ", gumbo " + Describe(b)};
        }
    }
    return std::nullopt;
}

std::vector<std::size_t> GumboLinkStarts(std::string_view page) {
    std::set<std::size_t> starts;
    WalkGumbo(page, [&](const GumboElement& e) {
        if (!IsLink(e) && !IsSvgLink(e)) return;
        const GumboStringPiece& tag = e.original_tag;
        if (tag.length != 0 && tag.data >= page.data() && tag.data < page.data() + page.size()) {
            starts.insert(static_cast<std::size_t>(tag.data - page.data()));
        }
    });
    return {starts.begin(), starts.end()};
}

std::vector<std::size_t> OurLinkStarts(std::string_view page) {
    struct Starts final : PageVisitor {
        void Link(const Tag& tag) override { found.push_back(tag.whole.begin); }
        void SvgLink(const Tag& tag) override { found.push_back(tag.whole.begin); }
        void Text(const TextPiece&) override {}
        std::vector<std::size_t> found;
    } starts;
    ReadPage(page, starts);
    return starts.found;
}

std::vector<std::string> GumboHrefs(std::string_view page) {
    std::vector<std::string> hrefs;
    WalkGumbo(page, [&](const GumboElement& e) {
        if (!IsLink(e)) return;
        if (const GumboAttribute* href = gumbo_get_attribute(&e.attributes, "href")) hrefs.push_back(href->value);
    });
    return hrefs;
}

}  // namespace qbx::html::oracle
