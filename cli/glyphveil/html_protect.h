// Protects the mailto links of an HTML document in place: the href of every link to an address
// and the text inside it become character references, every other byte stays as it was.
#pragma once

#include <string>
#include <string_view>

namespace glyphveil {

struct ProtectedHtml {
    std::string html;      // the document with its links protected
    int links = 0;         // links whose href or text changed
    int addresses = 0;     // plain addresses in text that were protected (with plainAddresses)
    bool Changed() const { return links > 0 || addresses > 0; }
};

// Why a document cannot be protected.
struct HtmlRefusal {
    std::string message;
};

// Reads `html` with an HTML5 tokenizer. A link whose href (character references decoded, white
// space around it dropped) begins with "mailto:" in any case gets the href "mailto:" followed by
// the encoded address (the encoder's address loop), in the quote marks it had; each of its text
// nodes that is not only white space becomes the references of its characters. With
// `plainAddresses`, every address standing in other text (not in scripts or styles) becomes
// references too. A link already protected this way is written again byte for byte, so a
// second run changes nothing. Throws HtmlRefusal for input that is not valid UTF-8, holds NUL
// bytes, or is too large for the tokenizer.
ProtectedHtml ProtectHtml(std::string_view html, bool plainAddresses);

}  // namespace glyphveil
