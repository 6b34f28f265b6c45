// What a browser's tree builder decides that matters to a rewriter, without building the tree:
// which start tags switch the tokenizer to RCDATA, RAWTEXT, script data or PLAINTEXT, where
// SVG and MathML content begins and ends (and with it CDATA sections), and which link a text
// belongs to. Reads pages as browsers do with scripting on (<noscript> holds raw text) or off
// (<noscript> is an element like <div>).
//
// The stack of open elements is kept as a flat array of small records; every question the tree
// builder asks of it ("is there a p in button scope", "the topmost element of this name") is
// answered in constant time from links kept in the records, so a page is read in time linear in
// its size whatever its nesting, with no recursion. Void and raw-text elements never go onto
// it; the stack costs a few dozen bytes per open element, so it stays within a small multiple
// of the page's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/tokenizer.h"

namespace qbx::html {

inline constexpr std::size_t kNoLink = static_cast<std::size_t>(-1);

struct TextPiece {
    Range range;
    TextKind kind = TextKind::kData;
    // The start tag (its "<" offset) of the innermost <a> the text is inside (an HTML link or an
    // SVG one), or kNoLink. A text that a browser puts into a copy of a link (a link left open
    // across a closed paragraph) belongs to the link it copies.
    std::size_t link = kNoLink;
    // The text follows <pre>, <listing> or <textarea> directly: a line feed at its start is
    // dropped by the tree builder.
    bool dropsLeadingLineFeed = false;
};

class PageVisitor {
public:
    // An <a> or <area> start tag that becomes an HTML element.
    virtual void Link(const Tag& tag) = 0;
    // An <a> start tag in SVG content: a link a browser follows (by its href, or else its
    // xlink:href).
    virtual void SvgLink(const Tag& /*tag*/) {}
    virtual void Text(const TextPiece& piece) = 0;
    // Every tag and every comment as the tokenizer reads them, in page order (a tag before what
    // it decides), for readers that look at the markup as well as at the links and texts.
    virtual void AnyTag(const Tag& /*tag*/) {}
    virtual void Comment(Range /*whole*/) {}
    // An end tag </p> or </br> that leaves SVG or MathML content (a rule newer than some
    // readers of HTML; told so that they can be compared with this one).
    virtual void EndTagLeftForeignContent(const Tag& /*tag*/) {}
    // A rule some readers of HTML get wrong decided what the tag or text at `offset` does: a
    // cell, caption, object (...) closed by another tag's rule leaves its marker among the
    // active formatting elements; an end tag is kept from an element by an SVG or MathML
    // element that ends scope; white space in a table, outside its rows, puts the active
    // formatting elements back, and so does text at an SVG or MathML integration point there,
    // and a CDATA section's text at one anywhere;
    // the adoption agency moves a block into SVG or MathML; the insertion mode is reset with an
    // SVG or MathML element named like a table part open; </form> closes a template's form;
    // an HTML 4.01 DOCTYPE's system identifier, or its absence, decides quirks mode; a link out
    // of scope is taken off the stack alone from below a form, which stays open; a <main> is
    // special (it stops an end tag, a list item's start tag and the adoption agency); an element
    // is closed just above a link taken off the stack alone.
    virtual void RarelyFollowedRule(std::size_t /*offset*/, std::string_view /*rule*/) {}
    // The tag at `offset` leaves the reader unsure of what a browser builds from here on (which
    // kind of text, which link): `why` says what it is. A rewriter should leave such a page
    // alone; the reading goes on as well as it can.
    virtual void Unsure(std::size_t /*offset*/, std::string_view /*why*/) {}

protected:
    ~PageVisitor() = default;
};

enum class Scripting : std::uint8_t { kOn, kOff };

// Reads `page` (NUL bytes refused beforehand) and tells `visitor` about its links and texts in
// the order they stand, as a browser with scripting on or off reads them.
void ReadPage(std::string_view page, PageVisitor& visitor, Scripting scripting = Scripting::kOn);

}  // namespace qbx::html
