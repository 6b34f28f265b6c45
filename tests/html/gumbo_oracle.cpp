#include "tests/html/gumbo_oracle.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <set>

#include "html/tree_shape.h"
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

bool DecoderReadsEveryReference() {
    static const bool complete = text::DecodeCharacterReferences(u"&eacute;&copy &#97") == u"\u00e9\u00a9 a";
    return complete;
}

// Raw href bytes holding a reference the decoder leaves as it is (see Comparable).
bool HoldsUnreadReference(std::string_view raw) {
    if (DecoderReadsEveryReference()) return false;
    for (std::size_t at = raw.find('&'); at != std::string_view::npos; at = raw.find('&', at + 1)) {
        std::size_t end = at + 1;
        while (end < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[end])) || raw[end] == '#')) ++end;
        if (end < raw.size() && raw[end] == ';') ++end;
        if (end == at + 1) continue;
        const std::u16string piece(raw.begin() + at, raw.begin() + end);
        if (text::DecodeCharacterReferences(piece) == piece) return true;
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
    return units ? text::Utf16ToUtf8(text::DecodeCharacterReferences(*units)) : std::string();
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

}  // namespace

// Tags gumbo misreads: "</>" (it keeps it, where the tokenizer drops it); an end tag that
// carries attributes inside SVG and MathML (it leaves the element open, or closes the wrong
// one; the standard ignores the attributes); and, where two names it does not know are used,
// their end tags (it closes an element of any name it does not know).
bool HasTagGumboMisreads(std::string_view page) {
    std::set<std::string> unknown;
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
// each name. (Tags are found without the tree builder here, so a "tag" in a script counts too.)
bool HasRepeatedAttribute(std::string_view page) {
    struct Repeats final : TokenHandler {
        void Text(Range, TextKind) override {}
        void OnTag(const Tag& tag) override {
            for (std::size_t i = 0; i < tag.attributes.size(); ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    std::string a(tag.Source(tag.attributes[i].name)), b(tag.Source(tag.attributes[j].name));
                    for (char& c : a) c = AsciiLower(c);
                    if (EqualsAsciiNoCase(b, a)) found = true;
                }
            }
        }
        bool CdataAllowed() override { return false; }
        bool found = false;
    } repeats;
    Tokenizer tokenizer(page);
    tokenizer.Run(repeats);
    return repeats.found;
}

bool Comparable(std::string_view page) {
    if (page.find('\0') != std::string_view::npos || !text::IsValidUtf8(page)) return false;
    if (HoldsCharacterGumboReplaces(page)) return false;
    if (HasTagGumboMisreads(page) || HasRepeatedAttribute(page)) return false;
    // Gumbo predates the rule that </p> and </br> leave SVG and MathML content.
    struct Breakouts final : PageVisitor {
        void Link(const Tag&) override {}
        void Text(const TextPiece&) override {}
        void EndTagLeftForeignContent(const Tag&) override { found = true; }
        bool found = false;
    } breakouts;
    ReadPage(page, breakouts);
    if (breakouts.found) return false;
    for (std::string_view word : {"select", "noscript", "frameset"}) {
        if (ContainsNoCase(page, word)) return false;
    }
    // Gumbo fails an assertion on a CDATA section in SVG or MathML inside a table.
    if (page.find("<![CDATA[") != std::string_view::npos && ContainsNoCase(page, "<table")) return false;
    return true;
}

std::vector<MailtoAnchor> GumboMailtoAnchors(std::string_view page) {
    std::set<MailtoAnchor> found;
    WalkGumbo(page, [&](const GumboElement& e) {
        if (!IsLink(e)) return;
        const GumboStringPiece& tag = e.original_tag;
        if (tag.length == 0 || tag.data < page.data() || tag.data + tag.length > page.data() + page.size()) {
            return;  // a copy the tree builder made: its source is the original's
        }
        const GumboAttribute* href = gumbo_get_attribute(&e.attributes, "href");
        if (!href || !IsMailto(href->value)) return;
        std::string_view raw(href->original_value.data, href->original_value.length);
        if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) raw = raw.substr(1, raw.size() - 2);
        if (HoldsUnreadReference(raw)) return;
        found.insert({static_cast<std::size_t>(tag.data - page.data()), tag.length, href->value});
    });
    return {found.begin(), found.end()};
}

std::vector<MailtoAnchor> OurMailtoAnchors(std::string_view page, std::vector<std::string>* rawHrefs) {
    struct Links final : PageVisitor {
        void Link(const Tag& tag) override {
            const Attribute* href = tag.Find("href");
            if (!href || HoldsUnreadReference(tag.Source(href->value))) return;
            std::string value = DecodeAttribute(tag.Source(href->value));
            if (!IsMailto(value)) return;
            found.push_back({tag.whole.begin, tag.whole.size(), std::move(value)});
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

std::vector<std::string> GumboHrefs(std::string_view page) {
    std::vector<std::string> hrefs;
    WalkGumbo(page, [&](const GumboElement& e) {
        if (!IsLink(e)) return;
        if (const GumboAttribute* href = gumbo_get_attribute(&e.attributes, "href")) hrefs.push_back(href->value);
    });
    return hrefs;
}

}  // namespace qbx::html::oracle
