// Protects the mailto links of an HTML document in place: the href of every link to an address
// and the text inside it become character references, every other byte stays as it was.
#pragma once

#include <string>
#include <string_view>

#include "site/page_session.h"

namespace glyphveil {

struct ProtectedHtml {
    std::string html;      // the document with its links protected
    int links = 0;         // links whose href or text changed
    int addresses = 0;     // plain addresses in text that were protected (with plainAddresses)
    bool Changed() const { return links > 0 || addresses > 0; }
};

// Why a document cannot be protected: HtmlRefusal, of site/page_session.h.

// Reads `html` as a browser does (scripting on), with the streaming reader of html/: no tree is
// built. The href of every <a> and <area> whose value (character references decoded) is a
// mailto URL keeps its bytes up to and including the scheme's ":" and the white space after the
// address; the address between them is written as the encoder's address loop writes it. Every
// text inside such a link that is not only white space becomes the references of its
// characters, so the DOM a browser builds is the same. SVG links (href, or else xlink:href)
// are protected alike. Raw text (scripts, styles) is left as it is; the links in a <noscript>
// (raw text to a browser with scripting on, never shown) are protected as a browser without
// scripts reads them, and a page that such a browser reads otherwise outside the <noscript> is
// refused. So is a page the reader is unsure of (HtmlRefusal names the line and column). With
// `plainAddresses`, every address standing in other text becomes references too. A link
// already protected this way is written again byte for byte, so a second run changes nothing.
// Pages that cannot hold a mailto link are not read (with `plainAddresses`: unless they hold an
// "@"). Throws HtmlRefusal for input that is not valid UTF-8, holds NUL bytes, or is too large.
ProtectedHtml ProtectHtml(std::string_view html, bool plainAddresses);

// A page in its own encoding, found as a browser finds it: its byte order mark, else what a
// <meta> in its first 1024 bytes declares, else `fallbackEncoding` (a label of the Encoding
// standard). Its text is protected as ProtectHtml protects it (a UTF-8 page read in place, any
// other decoded to UTF-8 first), and the references are written into the page in the page's
// encoding: every other byte stays as it was. Throws HtmlRefusal as ProtectHtml does, and for a
// page that does not decode in its encoding or is in one that is not read (the East Asian
// multi-byte encodings), and for one whose <meta> the references would push out of the first
// 1024 bytes (a browser would read the protected page in another encoding), saying why.
ProtectedHtml ProtectPage(std::string_view page, std::string_view fallbackEncoding,
                          bool plainAddresses);

// As ProtectPage, for a caller that keeps the page: `html` stays empty when nothing changed, so
// an unchanged page is not copied.
ProtectedHtml ProtectPageIfChanged(std::string_view page, std::string_view fallbackEncoding,
                                   bool plainAddresses);

}  // namespace glyphveil
