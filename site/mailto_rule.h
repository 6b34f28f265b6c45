// The one rule of what a mailto link is, for every reader of pages here: whether an href's
// value is a mailto URL as a browser's URL parser reads it, where the address stands in the
// value's bytes, and whether a page may hold such a link at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace glyphveil {

// Where the address stands in the bytes of an href value (as written between its quote marks).
struct MailtoHref {
    std::size_t addressBegin = 0;  // after the white space before it and the scheme with its ":"
    std::size_t addressEnd = 0;    // before the white space after it; may equal addressBegin
};

// Whether the raw bytes of an href value read as a mailto URL once its character references are
// decoded as in an attribute value: without the C0 controls and spaces before it, the scheme
// "mailto:" in either case with tabs and line breaks between its letters dropped (each may be
// written as itself or as a reference). nullopt when they do not; otherwise where the address
// stands.
std::optional<MailtoHref> ReadMailtoHref(std::string_view value);

// Whether `html` may hold a mailto link: the word "mailto" stands in it as a browser may read it
// in an href (each letter in either case, as itself or as a numeric reference, the letters
// possibly apart by tabs and line breaks written as they are, as numeric references, or as named
// ones such as "&Tab;"), and some "href" in either case is followed, with white space around
// "=", by a value that ReadMailtoHref reads as a mailto URL. False means the page holds no
// mailto link, whatever its markup; true may still be a page without one.
bool MayHoldMailto(std::string_view html);

}  // namespace glyphveil
