// What check finds in one page: the addresses a harvester reading the raw bytes finds, each
// with the place it stands in as a browser reads the page, and, when asked, the addresses that
// only a harvester decoding character references first finds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace glyphveil {

// Where in a page an address stands, as the page's reader sees it.
enum class Place {
    kText,        // text of the page (also the text of <title> and <textarea>)
    kAttribute,   // an attribute value
    kMailtoHref,  // the href of a link whose URL is a mailto URL
    kScript,      // inside <script>
    kStyle,       // inside <style>
    kRawText,     // other raw text: <noscript> (read with scripting on), <xmp>, <iframe>, ...
    kComment,     // a comment (or what a browser reads as one, "<?...>")
    kMarkup,      // elsewhere inside a tag or a DOCTYPE: a tag or attribute name
};

// The name a report gives the place: "text", "attribute", "mailto-href", "script", "style",
// "raw-text", "comment", "markup".
std::string_view PlaceName(Place place);

struct PageFinding {
    std::size_t line = 0;    // of the address's first byte in the page, 1-based
    std::size_t column = 0;  // 1-based, in characters
    std::string address;     // as the harvester reads it (decoded when `decoded`)
    Place place = Place::kText;
    bool decoded = false;
};

// The findings of `page` in the order they stand, but for those between <!--email_off--> and
// <!--/email_off--> (IsEmailOffMarker). With `decoding`, character references are
// decoded where a browser decodes them (text, and attribute values by their own rule) and also
// in raw text and comments, as a harvester decoding the whole source does; an address whose
// source holds at least one reference is added with `decoded` set. An address readable as it
// is is reported once, undecoded.
std::vector<PageFinding> ScanPage(std::string_view page, bool decoding);

// The findings of a page in its own encoding, found as protect finds it (its byte order mark,
// else a <meta> in its first 1024 bytes, else `fallbackEncoding`): its text decoded to UTF-8 and
// scanned, so lines and columns count the characters of the decoded text (a byte order mark is
// none). A page that does not decode in its encoding is scanned as its bytes are, as a harvester
// reading them does.
// When the page does not decode in its encoding (or, in UTF-8, is not valid UTF-8), `unreadable`
// gets why: protect refuses such a page.
std::vector<PageFinding> ScanEncodedPage(std::string_view page, std::string_view fallbackEncoding,
                                         bool decoding, std::string* unreadable = nullptr);

}  // namespace glyphveil
