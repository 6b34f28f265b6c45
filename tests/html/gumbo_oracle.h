// The mailto links of a page as gumbo's tree has them and as qbx_html reads them, for checking
// the one against the other (the corpus test and the differential fuzz target).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qbx::html::oracle {

struct MailtoAnchor {
    std::size_t begin = 0;   // the start tag's "<"
    std::size_t length = 0;  // of the start tag, "<" to ">"
    std::string href;        // decoded, UTF-8
    bool svg = false;        // an <a> in SVG content
    bool operator==(const MailtoAnchor&) const = default;
    auto operator<=>(const MailtoAnchor&) const = default;
};

// Whether the two readers are meant to agree on `page`. They are not where gumbo reads as an
// older HTML standard or with scripting off: <select> content (browsers now parse it as
// ordinary content), <noscript>, framesets, </p> and </br> inside SVG or MathML (which now
// leave it); nor where gumbo misreads the standard ("</>", an end tag carrying attributes inside
// SVG, end tags where two element names it does not know are used, repeated attributes; a
// CDATA section in a page with a table or a template, where it fails an assertion; a numeric reference past
// U+10FFFF, whose value overflows gumbo's arithmetic);
// nor for characters gumbo repairs and browsers keep (NUL, malformed UTF-8, control
// characters, noncharacters). While qbx_text's reference
// decoder reads only some references, hrefs holding one it cannot read are left out on both
// sides.
bool Comparable(std::string_view page);

// The <a> and <area> elements in the HTML namespace, and the <a> elements in SVG, whose href
// (for SVG: href, or else xlink:href) is a mailto URL, once each, in source order.
std::vector<MailtoAnchor> GumboMailtoAnchors(std::string_view page);
// `rawHrefs`, when given, gets the href's bytes as they stand in the page, one per anchor.
std::vector<MailtoAnchor> OurMailtoAnchors(std::string_view page,
                                           std::vector<std::string>* rawHrefs = nullptr);

// The first byte of the page that the two readers put into different texts: text to one and
// not to the other (white space aside), text of another kind (a CDATA section counts as the
// text of SVG or MathML it is to gumbo), or text inside another link (the innermost <a> of
// HTML or SVG around it, by its start tag; none inside a template's content). `what` says how
// each reads it.
struct TextDivergence {
    std::size_t offset = 0;
    std::string what;
};
std::optional<TextDivergence> FirstTextDivergence(std::string_view page);

// The start tags ("<" offsets) of every link, <a> or <area> in HTML and <a> in SVG, in source
// order (a copy the tree builder makes counts as its original).
std::vector<std::size_t> GumboLinkStarts(std::string_view page);
std::vector<std::size_t> OurLinkStarts(std::string_view page);

// Every href of an <a> or <area> (decoded) as gumbo reads the page, in source order: the DOM's
// links, for comparing a page before and after protecting it.
std::vector<std::string> GumboHrefs(std::string_view page);

}  // namespace qbx::html::oracle
