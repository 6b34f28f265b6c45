// Builds a mailto URL by RFC 6068 from an address and the header fields a link may carry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glyphveil {

struct MailtoFields {
    std::vector<std::u16string> cc;
    std::vector<std::u16string> bcc;
    std::u16string subject;  // empty: no field
    std::u16string body;     // empty: no field
};

// "mailto:" + the address's recipients + "?" + the fields, UTF-8 and percent-encoded.
//
// The address may carry "mailto:" (dropped) and a "?" query of its own, which comes first and
// keeps its escapes; the query begins at the first "?" followed by a field's name and "=" (so in
// "x?y@z" the "?" is the address's, and is escaped). In the recipients and in the query, every character a URI cannot hold
// (beyond ASCII, space, controls, '"', '<', '>', '\', '^', '`', '{', '|', '}') is percent-encoded,
// and so are "/", "#", "[", "]", "&", ";" and "=" of the recipients ("Mike&family@example.org"
// becomes "Mike%26family@example.org"); a "%" stays only as the start of an escape "%HH",
// otherwise it becomes "%25". Field values are percent-encoded except for letters, digits,
// "-._~!$'()*,;:@": so "&", "=", "#", "%", "?", "+" and space ("%20", never "+") are escaped.
// Every line break of the body is written as "%0D%0A". Several --cc (or --bcc) addresses are
// joined with ",".
std::u16string BuildMailtoUrl(std::u16string_view address, const MailtoFields& fields);

// The mailto URL of a link's href (its character references read), as a reader of the URL takes
// it: the first "?" begins its query and a "#" its fragment, whatever follows them, and its
// escapes stay, so nothing is escaped twice. Otherwise escaped as BuildMailtoUrl escapes: what a
// URI cannot hold, a "%" that begins no escape, and "/", "[", "]", "&", ";" and "=" of the
// recipients (which mean the same escaped). "mailto:" is added where the href lacks it; the
// controls and spaces around the href and the tabs and line breaks in it are dropped, as a
// URL reader drops them.
std::u16string MailtoUrlOfHref(std::u16string_view href);

// The address as a reader sees it: without "mailto:" and without the "?" query.
std::u16string DisplayedAddress(std::u16string_view address);

// Whether `recipients` (a DisplayedAddress) is one e-mail address or several joined with ",":
// each a local part, "@" and a domain, with no white space or control character, the domain not
// beginning or ending with "." nor holding "..".
bool IsEmailAddress(std::u16string_view recipients);

}  // namespace glyphveil
