#include "html/tree_shape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace qbx::html {
namespace {

// The element names the tree builder treats specially, in byte order; every other name is
// kOther.
#define QBX_HTML_TAGS(X)                                                                          \
    X(A, "a") X(Address, "address") X(AnnotationXml, "annotation-xml") X(Applet, "applet")        \
    X(Area, "area") X(Article, "article") X(Aside, "aside") X(B, "b") X(Base, "base")              \
    X(Basefont, "basefont") X(Bgsound, "bgsound") X(Big, "big") X(Blockquote, "blockquote")        \
    X(Body, "body") X(Br, "br") X(Button, "button") X(Caption, "caption") X(Center, "center")      \
    X(Code, "code") X(Col, "col") X(Colgroup, "colgroup") X(Dd, "dd") X(Desc, "desc")              \
    X(Details, "details") X(Dialog, "dialog") X(Dir, "dir") X(Div, "div") X(Dl, "dl") X(Dt, "dt")  \
    X(Em, "em") X(Embed, "embed") X(Fieldset, "fieldset") X(Figcaption, "figcaption")              \
    X(Figure, "figure") X(Font, "font") X(Footer, "footer") X(ForeignObject, "foreignobject")      \
    X(Form, "form") X(Frame, "frame") X(Frameset, "frameset") X(H1, "h1") X(H2, "h2") X(H3, "h3")  \
    X(H4, "h4") X(H5, "h5") X(H6, "h6") X(Head, "head") X(Header, "header") X(Hgroup, "hgroup")    \
    X(Hr, "hr") X(Html, "html") X(I, "i") X(Iframe, "iframe") X(Image, "image") X(Img, "img")      \
    X(Input, "input") X(Keygen, "keygen") X(Li, "li") X(Link, "link") X(Listing, "listing")        \
    X(Main, "main") X(Malignmark, "malignmark") X(Marquee, "marquee") X(Math, "math")              \
    X(Menu, "menu") X(Meta, "meta") X(Mglyph, "mglyph") X(Mi, "mi") X(Mn, "mn") X(Mo, "mo")        \
    X(Ms, "ms") X(Mtext, "mtext") X(Nav, "nav") X(Nobr, "nobr") X(Noembed, "noembed")              \
    X(Noframes, "noframes") X(Noscript, "noscript") X(Object, "object") X(Ol, "ol")                \
    X(Optgroup, "optgroup") X(Option, "option") X(P, "p") X(Param, "param")                        \
    X(Plaintext, "plaintext") X(Pre, "pre") X(Rb, "rb") X(Rp, "rp") X(Rt, "rt") X(Rtc, "rtc")      \
    X(Ruby, "ruby") X(S, "s") X(Script, "script") X(Search, "search") X(Section, "section")        \
    X(Select, "select") X(Small, "small") X(Source, "source") X(Span, "span") X(Strike, "strike")  \
    X(Strong, "strong") X(Style, "style") X(Sub, "sub") X(Summary, "summary") X(Sup, "sup")        \
    X(Svg, "svg") X(Table, "table") X(Tbody, "tbody") X(Td, "td") X(Template, "template")          \
    X(Textarea, "textarea") X(Tfoot, "tfoot") X(Th, "th") X(Thead, "thead") X(Title, "title")      \
    X(Tr, "tr") X(Track, "track") X(Tt, "tt") X(U, "u") X(Ul, "ul") X(Var, "var") X(Wbr, "wbr")    \
    X(Xmp, "xmp")

enum T : std::uint16_t {
    kOther,
#define QBX_ENUM(id, name) k##id,
    QBX_HTML_TAGS(QBX_ENUM)
#undef QBX_ENUM
    kTagCount
};

constexpr std::array<std::string_view, kTagCount - 1> kNames = {
#define QBX_NAME(id, name) name,
    QBX_HTML_TAGS(QBX_NAME)
#undef QBX_NAME
};
static_assert(std::is_sorted(kNames.begin(), kNames.end()));

constexpr std::size_t kLongestName = 14;  // "annotation-xml"

// A name of up to 14 bytes as two words, its first byte the highest, and its length in the last
// byte (so that no name, even one holding a zero byte, meets another's key).
struct NameKey {
    std::uint64_t high = 0, low = 0;
    constexpr bool operator==(const NameKey&) const = default;
};
static_assert(kLongestName <= 15);

constexpr NameKey KeyOfLowerCase(std::string_view name) {
    NameKey key;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const std::uint64_t byte = static_cast<unsigned char>(name[i]);
        if (i < 8) key.high |= byte << (8 * (7 - i));
        else key.low |= byte << (8 * (15 - i));
    }
    key.low |= name.size();
    return key;
}

constexpr std::array<NameKey, kTagCount - 1> kKeys = [] {
    std::array<NameKey, kTagCount - 1> keys{};
    for (std::size_t i = 0; i < kNames.size(); ++i) keys[i] = KeyOfLowerCase(kNames[i]);
    return keys;
}();

// The names looked up by a hash of their keys: an open table with four times as many slots as
// names, so that a name is found (or found missing) at its first or second slot.
constexpr std::size_t kSlotBits = 9;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
static_assert(kSlots >= 4 * kNames.size() && kTagCount <= 256);

constexpr std::size_t SlotOf(const NameKey& key) {
    return static_cast<std::size_t>(((key.high ^ (key.low * 0x9E3779B97F4A7C15u)) * 0xFF51AFD7ED558CCDu) >>
                                    (64 - kSlotBits));
}

constexpr std::array<std::uint8_t, kSlots> kSlotTag = [] {
    std::array<std::uint8_t, kSlots> slots{};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        std::size_t slot = SlotOf(kKeys[i]);
        while (slots[slot] != 0) slot = (slot + 1) % kSlots;
        slots[slot] = static_cast<std::uint8_t>(i + 1);
    }
    return slots;
}();

// The eight bytes of `word` with ASCII capitals made small, all at once: a byte gets 0x20 when
// its low seven bits are at least "A" and below "[" and its high bit is clear.
std::uint64_t LowerAscii8(std::uint64_t word) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu, kHigh = 0x8080808080808080u;
    const std::uint64_t low7 = word & kLow7;
    const std::uint64_t atLeastA = low7 + 0x3F3F3F3F3F3F3F3Fu;  // 0x41 and more carry into bit 7
    const std::uint64_t pastZ = low7 + 0x2525252525252525u;     // 0x5B and more
    return word | (((atLeastA & ~pastZ & ~word) & kHigh) >> 2);
}

// The first `count` (1 to 8) bytes at `p` as a key word: the first byte the highest.
std::uint64_t KeyWord(const char* p, std::size_t count) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    word = __builtin_bswap64(LowerAscii8(word));
    return count >= 8 ? word : word & ~(~std::uint64_t{0} >> (8 * count));
}

// The tag that `raw` names; `readable` bytes from its start may be read (at least 16 lets the
// name be read a word at a time).
T TagOf(std::string_view raw, std::size_t readable) {
    if (raw.size() > kLongestName || raw.empty()) return kOther;
    NameKey key;
    if (readable >= 16) {
        key.high = KeyWord(raw.data(), raw.size());
        if (raw.size() > 8) key.low = KeyWord(raw.data() + 8, raw.size() - 8);
    } else {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const std::uint64_t byte = static_cast<unsigned char>(AsciiLower(raw[i]));
            if (i < 8) key.high |= byte << (8 * (7 - i));
            else key.low |= byte << (8 * (15 - i));
        }
    }
    key.low |= raw.size();
    for (std::size_t slot = SlotOf(key);; slot = (slot + 1) % kSlots) {
        const std::uint8_t tag = kSlotTag[slot];
        if (tag == 0) return kOther;
        if (kKeys[tag - 1] == key) return static_cast<T>(tag);
    }
}

enum class Ns : std::uint8_t { kHtml, kSvg, kMath };

// What an open element is to the questions the tree builder asks.
enum Flag : std::uint16_t {
    kSpecial = 1,         // the "special" category
    kScope = 2,           // ends "in scope"
    kTableScope = 4,      // ends "in table scope"
    kButtonScope = 8,     // ends "in button scope" beside kScope
    kListScope = 16,      // ends "in list item scope" beside kScope
    kMarker = 32,         // puts a marker on the list of active formatting elements
    kHtmlIntegration = 64,
    kMathText = 128,
    kDead = 256,          // taken off the stack by the adoption agency; kept until popped
    kTemplateDecided = 512,  // a template whose first start tag chose how its content is read
    kTemplateBody = 1024,    // ...as a body, where table parts are ignored
    kTemplateRows = 4096,    // ...as a row group (its first was <tr>)
    kTemplateCells = 8192,   // ...as a row (its first was <td> or <th>)
    kTemplateColumns = 16384,  // ...as a column group (<col>): all but columns is dropped
    kHeldText = 32768,         // a link that text was given as inside
    kLinkAncestor = 2048,    // an <a> (HTML or SVG): the link of what is put inside it, also
                             // once it is taken off the stack alone
};

constexpr std::uint32_t kNone = UINT32_MAX;

bool IsBlockCloser(T t) {
    switch (t) {
        case kAddress: case kArticle: case kAside: case kBlockquote: case kCenter: case kDetails:
        case kDialog: case kDir: case kDiv: case kDl: case kFieldset: case kFigcaption:
        case kFigure: case kFooter: case kHeader: case kHgroup: case kMain: case kMenu: case kNav:
        case kOl: case kP: case kSearch: case kSection: case kSummary: case kUl:
            return true;
        default:
            return false;
    }
}

bool IsHeading(T t) { return t >= kH1 && t <= kH6; }

bool IsFormatting(T t) {
    switch (t) {
        case kB: case kBig: case kCode: case kEm: case kFont: case kI: case kNobr: case kS:
        case kSmall: case kStrike: case kStrong: case kTt: case kU:
            return true;
        default:
            return false;
    }
}

bool IsVoid(T t) {
    switch (t) {
        case kArea: case kBase: case kBasefont: case kBgsound: case kBr: case kCol: case kEmbed:
        case kFrame: case kHr: case kImage: case kImg: case kInput: case kKeygen: case kLink:
        case kMeta: case kParam: case kSource: case kTrack: case kWbr:
            return true;
        default:
            return false;
    }
}

bool IsSpecialHtml(T t) {
    if (IsBlockCloser(t) || IsHeading(t) || IsVoid(t)) return t != kImage;
    switch (t) {
        case kApplet: case kBody: case kButton: case kCaption: case kColgroup: case kDd: case kDt:
        case kForm: case kFrameset: case kHead: case kHtml: case kIframe: case kLi: case kListing:
        case kMarquee: case kNoembed: case kNoframes: case kNoscript: case kObject:
        case kPlaintext: case kPre: case kScript: case kSelect: case kStyle: case kTable:
        case kTbody: case kTd: case kTemplate: case kTextarea: case kTfoot: case kTh: case kThead:
        case kTitle: case kTr: case kXmp:
            return true;
        default:
            return false;
    }
}

// Start tags that leave SVG or MathML content for HTML.
bool IsBreakout(T t) {
    switch (t) {
        case kB: case kBig: case kBlockquote: case kBody: case kBr: case kCenter: case kCode:
        case kDd: case kDiv: case kDl: case kDt: case kEm: case kEmbed: case kH1: case kH2:
        case kH3: case kH4: case kH5: case kH6: case kHead: case kHr: case kI: case kImg:
        case kLi: case kListing: case kMenu: case kMeta: case kNobr: case kOl: case kP: case kPre:
        case kRuby: case kS: case kSmall: case kSpan: case kStrong: case kStrike: case kSub:
        case kSup: case kTable: case kTt: case kU: case kUl: case kVar:
            return true;
        default:
            return false;
    }
}

struct Open {
    std::uint32_t nameBegin;
    std::uint32_t nameLength;
    std::uint32_t link;        // for an <a>: its start tag's offset
    std::uint32_t prev, next;  // the elements of the same namespace and name below and above
    // The nearest element at or below this one that is special / ends each kind of scope /
    // is HTML / is special but not address, div or p.
    std::uint32_t special, scope, button, list, table, html, notAdp;
    std::uint32_t anchor;  // the nearest element at or below that is kLinkAncestor
    std::uint16_t flags;
    T tag;
    Ns ns;
};

// A formatting element other than <a> on the list of active formatting elements.
struct Formatting {
    T tag;
    Range name;        // of its start tag (a copy the tree builder makes keeps it)
    Range attributes;  // the bytes between the name and the end of the start tag
    std::uint32_t entry;  // where it stands on the stack, when it does
};

// The list of active formatting elements after one marker.
struct Level {
    std::size_t activeLink = kNoLink;  // the <a> on it
    std::uint32_t entry = kNone;       // where that stands on the stack, when it does
    std::size_t formatting = 0;        // where its other elements begin in Shape::formatting_
    std::size_t linkAt = 0;            // the <a>'s place among them: before formatting_[linkAt]
};

// --- The DOCTYPE ---------------------------------------------------------------------------

bool StartsWithNoCase(std::string_view s, std::string_view lower) {
    return s.size() >= lower.size() && EqualsAsciiNoCase(s.substr(0, lower.size()), lower);
}

// Public identifiers that put a page into quirks mode by their beginning (compared without
// letter case), as browsers list them.
constexpr std::string_view kQuirksPublicPrefixes[] = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
};

// Whether the DOCTYPE `whole` ("<!" to ">") puts the page into quirks mode: read by the
// tokenizer's DOCTYPE states, where a malformed one sets the force-quirks flag. `bySystemId`
// is set where the missing system identifier of an HTML 4.01 Frameset or Transitional DOCTYPE
// decides it (a rule some readers get wrong).
bool IsQuirksDoctype(std::string_view whole, bool* bySystemId) {
    *bySystemId = false;
    if (whole.empty() || whole.back() != '>') return true;  // the page ends inside it
    std::string_view rest = whole.substr(9, whole.size() - 10);  // after "<!DOCTYPE", before ">"
    auto skipSpace = [&] {
        while (!rest.empty() && IsHtmlSpace(rest.front())) rest.remove_prefix(1);
    };
    skipSpace();
    if (rest.empty()) return true;  // no name
    std::size_t n = 0;
    while (n < rest.size() && !IsHtmlSpace(rest[n])) ++n;
    const bool html = EqualsAsciiNoCase(rest.substr(0, n), "html");
    rest.remove_prefix(n);
    skipSpace();
    if (rest.empty()) return !html;
    // An identifier after its keyword: quoted, or the DOCTYPE is bogus and forces quirks.
    auto identifier = [&](std::string_view* out) {
        skipSpace();
        if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return false;
        const char q = rest.front();
        const std::size_t close = rest.find(q, 1);
        if (close == std::string_view::npos) return false;  // ">" came first: abrupt
        *out = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        return true;
    };
    std::string_view publicId, systemId;
    bool hasPublic = false, hasSystem = false;
    if (StartsWithNoCase(rest, "public")) {
        rest.remove_prefix(6);
        if (!identifier(&publicId)) return true;
        hasPublic = true;
        skipSpace();
        if (!rest.empty()) {
            if (!identifier(&systemId)) return true;
            hasSystem = true;
        }
    } else if (StartsWithNoCase(rest, "system")) {
        rest.remove_prefix(6);
        if (!identifier(&systemId)) return true;
        hasSystem = true;
    } else {
        return true;
    }
    if (!html) return true;
    if (hasSystem && EqualsAsciiNoCase(systemId, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd")) {
        return true;
    }
    if (!hasPublic) return false;
    if (EqualsAsciiNoCase(publicId, "-//w3o//dtd w3 html strict 3.0//en//") ||
        EqualsAsciiNoCase(publicId, "-/w3c/dtd html 4.0 transitional/en") || EqualsAsciiNoCase(publicId, "html")) {
        return true;
    }
    for (const std::string_view prefix : kQuirksPublicPrefixes) {
        if (StartsWithNoCase(publicId, prefix)) return true;
    }
    *bySystemId = StartsWithNoCase(publicId, "-//w3c//dtd html 4.01 frameset//") ||
                  StartsWithNoCase(publicId, "-//w3c//dtd html 4.01 transitional//");
    return !hasSystem && *bySystemId;
}

class Shape final : public TokenHandler {
public:
    Shape(std::string_view page, Tokenizer& tokenizer, PageVisitor& visitor, Scripting scripting)
        : page_(page), tokenizer_(tokenizer), visitor_(visitor), scripting_(scripting) {
        for (auto& heads : heads_) heads.fill(kNone);
        levels_.push_back({});
    }

    void Text(Range range, TextKind kind) override {
        if (!stack_.empty() && stack_.back().tag == kTemplate && stack_.back().ns == Ns::kHtml &&
            (stack_.back().flags & kTemplateColumns) && !OnlySpace(range)) {
            return;  // a column group's content drops text
        }
        TextPiece piece;
        piece.range = range;
        piece.kind = kind;
        piece.dropsLeadingLineFeed = dropLineFeed_;
        dropLineFeed_ = false;
        // Characters put the active formatting elements back, except white space read in a
        // table's own rows (which goes where it stands). The line feed that <pre> drops is no
        // character to the tree builder. A CDATA section's text is characters as well: at an
        // integration point it goes into the formatting put back.
        Range characters = range;
        if (piece.dropsLeadingLineFeed) {
            if (characters.begin < characters.end && page_[characters.begin] == '\r') ++characters.begin;
            if (characters.begin < characters.end && page_[characters.begin] == '\n') ++characters.begin;
        }
        if ((kind == TextKind::kData || kind == TextKind::kCdata) && !characters.empty() && ReconstructionDue() &&
            HtmlContentForText() && !(OnlySpace(range) && CurrentIsTablePart())) {
            const std::uint32_t frame = TableFrame();
            const bool inTable = InTableMode(frame) || (frame != static_cast<std::uint32_t>(kNone) &&
                                                        stack_[frame].tag == kTemplate && TemplateReadAsTable(frame));
            if (inTable && OnlySpace(range)) {
                visitor_.RarelyFollowedRule(range.begin, "white space in a table puts formatting back");
            } else if (inTable && stack_.back().ns != Ns::kHtml) {
                visitor_.RarelyFollowedRule(range.begin, "text at an integration point in a table puts formatting back");
            } else if (kind == TextKind::kCdata) {
                visitor_.RarelyFollowedRule(range.begin, "a CDATA section's text puts formatting back");
            }
            Reconstruct();
        }
        if (!seenContent_) seenContent_ = !OnlySpace(range);
        piece.link = CurrentLink();
        if (piece.link != kNoLink) stack_[Nearest(&Open::anchor)].flags |= kHeldText;
        visitor_.Text(piece);
    }

    void OnTag(const Tag& tag) override {
        visitor_.AnyTag(tag);
        seenContent_ = true;
        dropLineFeed_ = false;
        if (rawElementOpen_) {
            // The end tag of a title, textarea, style, script...: it closes that element,
            // which never went onto the stack, and nothing else.
            rawElementOpen_ = false;
            return;
        }
        const Open* current = Current();
        const T t = TagOf(tag.Source(tag.name), page_.size() - tag.name.begin);
        if (!tag.end) {
            const bool html = !current || current->ns == Ns::kHtml ||
                              (current->flags & kHtmlIntegration) ||
                              ((current->flags & kMathText) && t != kMglyph && t != kMalignmark) ||
                              (current->tag == kAnnotationXml && current->ns == Ns::kMath && t == kSvg);
            if (html) {
                HtmlStart(tag, t);
            } else {
                ForeignStart(tag, t);
            }
        } else {
            if (!current || current->ns == Ns::kHtml) {
                HtmlEnd(tag, t);
            } else {
                ForeignEnd(tag, t);
            }
        }
        if (poppedMarkers_ > 0) {
            visitor_.RarelyFollowedRule(tag.whole.begin, "a marker outlives its element");
            poppedMarkers_ = 0;
        }
    }

    void Comment(Range whole) override {
        visitor_.Comment(whole);
        dropLineFeed_ = false;
    }
    void Doctype(Range whole) override {
        dropLineFeed_ = false;
        // Only a DOCTYPE before any tag or text decides the mode; a page without one is read in
        // quirks mode.
        if (!seenContent_) {
            bool bySystemId = false;
            quirks_ = IsQuirksDoctype(page_.substr(whole.begin, whole.size()), &bySystemId);
            if (bySystemId) visitor_.RarelyFollowedRule(whole.begin, "a system identifier decides quirks mode");
        }
        seenContent_ = true;
    }

    bool CdataAllowed() override {
        const Open* current = Current();
        return current && current->ns != Ns::kHtml;
    }

private:
    // --- The stack of open elements ---------------------------------------------------------

    Open* Current() { return stack_.empty() ? nullptr : &stack_.back(); }
    std::uint32_t Top() const { return stack_.empty() ? kNone : static_cast<std::uint32_t>(stack_.size() - 1); }
    std::uint32_t Nearest(std::uint32_t Open::*field) const {
        return stack_.empty() ? kNone : stack_.back().*field;
    }

    // The head of the chain of elements of this namespace and name.
    std::uint32_t& Head(Ns ns, T t, Range name) {
        if (t != kOther) return heads_[static_cast<int>(ns)][t];
        key_.assign(1, static_cast<char>('0' + static_cast<int>(ns)));
        for (std::size_t i = name.begin; i < name.end; ++i) key_.push_back(AsciiLower(page_[i]));
        return others_.try_emplace(key_, kNone).first->second;
    }
    std::uint32_t& HeadOf(const Open& e) { return Head(e.ns, e.tag, {e.nameBegin, e.nameBegin + e.nameLength}); }
    std::uint32_t TopOf(T t) const { return heads_[0][t]; }

    std::uint32_t Push(T t, Ns ns, Range name, std::uint16_t flags, std::uint32_t link = 0) {
        const std::uint32_t self = static_cast<std::uint32_t>(stack_.size());
        std::uint32_t& head = Head(ns, t, name);
        const std::uint32_t prev = head;
        if (prev != kNone) stack_[prev].next = self;
        head = self;
        // The record is written where it stays, field by field: one built aside and copied in
        // would be read back before its narrow stores have landed, which stalls the copy.
        stack_.emplace_back();
        Open& e = stack_.back();
        const Open* below = self == 0 ? nullptr : &stack_[self - 1];
        e.nameBegin = static_cast<std::uint32_t>(name.begin);
        e.nameLength = static_cast<std::uint32_t>(name.size());
        e.link = link;
        e.prev = prev;
        e.next = kNone;
        e.flags = flags;
        e.tag = t;
        e.ns = ns;
        SetNearest(e, self, below);
        if (flags & kMarker) levels_.push_back({kNoLink, kNone, formatting_.size()});
        if (ns != Ns::kHtml) ++foreign_;
        return self;
    }

    // The links to the nearest elements of each kind at or below `e`, which stands at `self`
    // above `below`. An element taken off the stack from the middle is seen through.
    static void SetNearest(Open& e, std::uint32_t self, const Open* below) {
        const std::uint16_t flags = (e.flags & kDead) ? 0 : e.flags;
        const bool live = !(e.flags & kDead);
        auto nearest = [&](bool is, std::uint32_t Open::*field) {
            return is ? self : below ? below->*field : kNone;
        };
        const bool scope = flags & kScope;
        e.special = nearest(flags & kSpecial, &Open::special);
        e.scope = nearest(scope, &Open::scope);
        e.button = nearest(scope || (flags & kButtonScope), &Open::button);
        e.list = nearest(scope || (flags & kListScope), &Open::list);
        e.table = nearest(flags & kTableScope, &Open::table);
        e.html = nearest(live && e.ns == Ns::kHtml, &Open::html);
        e.notAdp = nearest((flags & kSpecial) && !(e.ns == Ns::kHtml && (e.tag == kAddress || e.tag == kDiv || e.tag == kP)),
                           &Open::notAdp);
        e.anchor = nearest(e.flags & kLinkAncestor, &Open::anchor);
    }

    void Relink(std::uint32_t from) {
        for (std::uint32_t k = from; k < stack_.size(); ++k) SetNearest(stack_[k], k, k == 0 ? nullptr : &stack_[k - 1]);
    }

    // Takes the element at `i` off the stack, leaving what stands above it open. False, with the
    // element left in place, where too many stand above it to be relinked at a small cost.
    bool RemoveFromMiddle(std::uint32_t i) {
        constexpr std::uint32_t kMostAbove = 4096;
        if (Top() - i > kMostAbove) return false;
        MarkDead(i);
        Relink(i);
        return true;
    }

    std::uint32_t PushHtml(const Tag& tag, T t) {
        std::uint16_t flags = 0;
        if (IsSpecialHtml(t)) flags |= kSpecial;
        switch (t) {
            case kApplet: case kCaption: case kMarquee: case kObject: case kTd: case kTh:
                flags |= kScope | kMarker;
                break;
            case kTemplate: flags |= kScope | kTableScope | kMarker; break;
            case kTable: flags |= kScope | kTableScope; break;
            case kHtml: flags |= kScope | kTableScope; break;
            case kButton: flags |= kButtonScope; break;
            case kOl: case kUl: flags |= kListScope; break;
            default: break;
        }
        return Push(t, Ns::kHtml, tag.name, flags);
    }

    void Unlink(std::uint32_t i) {
        Open& e = stack_[i];
        if (e.next != kNone) {
            stack_[e.next].prev = e.prev;
        } else {
            HeadOf(e) = e.prev;
        }
        if (e.prev != kNone) stack_[e.prev].next = e.next;
    }

    void PopOne() {
        const std::uint32_t i = Top();
        Open& e = stack_[i];
        if (!(e.flags & kDead)) Unlink(i);
        if (e.flags & kMarker) ++poppedMarkers_;
        if (e.ns != Ns::kHtml) --foreign_;
        stack_.pop_back();
    }

    // Pops elements until the one at `index` is popped.
    void PopTo(std::uint32_t index) {
        while (stack_.size() > index) PopOne();
        while (!stack_.empty() && (stack_.back().flags & kDead)) PopOne();
    }

    void MarkDead(std::uint32_t i) {
        Unlink(i);
        stack_[i].flags |= kDead;
        if (i == Top()) PopTo(i);
    }

    static bool Within(std::uint32_t index, std::uint32_t boundary) {
        return index != kNone && (boundary == kNone || index >= boundary);
    }
    bool InScope(std::uint32_t index) const { return Within(index, Nearest(&Open::scope)); }
    bool InTableScope(std::uint32_t index) const { return Within(index, Nearest(&Open::table)); }
    bool InButtonScope(std::uint32_t index) const { return Within(index, Nearest(&Open::button)); }
    bool InListScope(std::uint32_t index) const { return Within(index, Nearest(&Open::list)); }

    void CloseP() {
        const std::uint32_t p = TopOf(kP);
        if (InButtonScope(p)) PopTo(p);
    }

    // --- Links ------------------------------------------------------------------------------

    Level& Active() { return levels_.back(); }

    // Clearing the list of active formatting elements up to the last marker: done where a cell,
    // a caption, a template, an applet, a marquee or an object is closed by the rules for it.
    // One popped some other way (a table closed around it) leaves its marker on the list.
    void ClearToLastMarker() {
        if (poppedMarkers_ > 0) --poppedMarkers_;
        if (levels_.size() < 2) return;
        formatting_.resize(levels_.back().formatting);
        levels_.pop_back();
    }

    bool LinkOnStack(const Level& level) const {
        return level.entry != kNone && level.entry < stack_.size() && stack_[level.entry].tag == kA &&
               stack_[level.entry].ns == Ns::kHtml && !(stack_[level.entry].flags & kDead) &&
               stack_[level.entry].link == level.activeLink;
    }

    // Reconstructing the active formatting elements: a link taken off the stack (a closed
    // paragraph around it) comes back as a copy where the next text goes.
    // The entries after the last marker are formatting_[first...] with the link (if any) at
    // its place among them; copies are made in list order, from the first entry after the last
    // one still on the stack.
    void Reconstruct() {
        Level& level = Active();
        const std::size_t first = level.formatting;
        const bool link = level.activeLink != kNoLink;
        const std::size_t count = formatting_.size() - first + (link ? 1 : 0);
        const std::size_t linkPos = level.linkAt - first;
        auto formattingAt = [&](std::size_t c) -> Formatting& {
            return formatting_[first + c - (link && c > linkPos ? 1 : 0)];
        };
        auto onStack = [&](std::size_t c) {
            return link && c == linkPos ? LinkOnStack(level) : OnStack(formattingAt(c));
        };
        std::size_t c = count;
        while (c > 0 && !onStack(c - 1)) --c;
        for (; c < count; ++c) {
            if (link && c == linkPos) {
                const Range name{level.activeLink + 1, level.activeLink + 2};
                level.entry = Push(kA, Ns::kHtml, name, kLinkAncestor, static_cast<std::uint32_t>(level.activeLink));
            } else {
                Formatting& f = formattingAt(c);
                f.entry = Push(f.tag, Ns::kHtml, f.name, 0);
            }
        }
    }

    void EraseFormatting(std::size_t k) {
        formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(k));
        Level& level = Active();
        if (level.activeLink != kNoLink && k < level.linkAt) --level.linkAt;
    }

    // Whether Reconstruct would put anything on the stack: the last formatting element after the
    // last marker is off it (it looks no further back than the first one on it), or the link is.
    bool ReconstructionDue() const {
        const Level& level = levels_.back();
        return (formatting_.size() > level.formatting && !OnStack(formatting_.back())) ||
               (level.activeLink != kNoLink && !LinkOnStack(level));
    }

    bool OnStack(const Formatting& f) const {
        return f.entry != kNone && f.entry < stack_.size() && stack_[f.entry].tag == f.tag &&
               stack_[f.entry].ns == Ns::kHtml && !(stack_[f.entry].flags & kDead) &&
               stack_[f.entry].nameBegin == f.name.begin;
    }

    // A formatting start tag: onto the stack and the list, where at most three alike (same
    // name and attributes, looked for among the last few) stand after the last marker.
    void OpenFormatting(const Tag& tag, T t) {
        Reconstruct();
        const Range attributes{tag.name.end, tag.whole.end - 1};
        const std::string_view bytes = tag.Source(attributes);
        const std::size_t first = Active().formatting;
        int alike = 0;
        std::size_t earliest = 0;
        for (std::size_t k = formatting_.size(), looked = 0; k > first && looked < 64; --k, ++looked) {
            const Formatting& f = formatting_[k - 1];
            if (f.tag == t && tag.Source(f.attributes) == bytes) {
                ++alike;
                earliest = k - 1;
            }
        }
        if (alike >= 3) EraseFormatting(earliest);
        const std::uint32_t at = PushHtml(tag, t);
        formatting_.push_back({t, tag.name, attributes, at});
    }

    // The last formatting element of that name on the list after the last marker.
    std::size_t FindFormatting(T t) const {
        for (std::size_t k = formatting_.size(); k > levels_.back().formatting; --k) {
            if (formatting_[k - 1].tag == t) return k - 1;
        }
        return kNoLink;
    }

    // The adoption agency for the active <a>, as far as the stack goes: popped with what is
    // above it, or, where a special element stands above it, taken out alone.
    void CloseActiveLink(bool evenOutOfScope, std::size_t tag) {
        Level& level = Active();
        if (LinkOnStack(level)) {
            const std::uint32_t at = level.entry;
            if (!InScope(at)) {
                if (!evenOutOfScope) return;  // stays open
                if (FormOnStack() && formEntry_ > at) {
                    visitor_.RarelyFollowedRule(tag, "a link taken off the stack alone from below a form");
                }
                MarkDead(at);
            } else {
                CloseFormatting(at, tag);
            }
        }
        Active().activeLink = kNoLink;
        Active().entry = kNone;
    }

    // The innermost link around the current node: the topmost <a> of HTML or SVG on the stack
    // (or taken off it alone, still around what was opened inside it) above the nearest
    // template (whose content is no link's text). An active link taken off the stack with what
    // was inside it is around nothing until text or a tag puts it back (see Reconstruct).
    std::size_t CurrentLink() const {
        const std::uint32_t templ = TopOf(kTemplate);
        const std::uint32_t a = Nearest(&Open::anchor);
        if (a == kNone || (templ != kNone && templ > a)) return kNoLink;
        return stack_[a].link;
    }

    bool CurrentIsTablePart() const {
        if (stack_.empty()) return false;
        const Open& c = stack_.back();
        return c.ns == Ns::kHtml && (c.tag == kTable || c.tag == kTbody || c.tag == kThead || c.tag == kTfoot ||
                                     c.tag == kTr);
    }

    bool HtmlContentForText() const {
        if (stack_.empty()) return true;
        const Open& c = stack_.back();
        return c.ns == Ns::kHtml || (c.flags & (kHtmlIntegration | kMathText));
    }

    bool OnlySpace(Range r) const {
        for (std::size_t i = r.begin; i < r.end; ++i) {
            if (!IsHtmlSpace(page_[i])) return false;
        }
        return true;
    }

    // --- Tables -----------------------------------------------------------------------------

    // The innermost table, cell, caption or template: what decides how table tags are read.
    std::uint32_t TableFrame() const {
        return std::max({Nullable(TopOf(kTable)), Nullable(TopOf(kTemplate)), Nullable(TopOf(kTd)),
                         Nullable(TopOf(kTh)), Nullable(TopOf(kCaption))}) - 1;
    }
    static std::uint64_t Nullable(std::uint32_t i) { return i == kNone ? 0 : std::uint64_t{i} + 1; }

    // Whether a template's content is read as a table's (or its rows or cells), by its first
    // start tag or the row or row group open in it.
    bool TemplateReadAsTable(std::uint32_t templ) const {
        const std::uint16_t mode = stack_[templ].flags;
        if ((mode & kTemplateDecided) && !(mode & kTemplateBody)) return true;
        for (const T t : {kTr, kTbody, kThead, kTfoot}) {
            if (TopOf(t) != kNone && TopOf(t) > templ) return true;
        }
        return false;
    }

    // Whether tags are read in a table, its row groups or rows (the frame a table, and not a
    // cell, a caption or a template): what stands above the frame was put in front of it.
    bool InTableMode(std::uint32_t frame) const {
        return frame != static_cast<std::uint32_t>(kNone) && stack_[frame].tag == kTable;
    }

    // An element the tree builder inserts on its own (a row group, a row): no name in the page.
    void PushImplied(T t) { Push(t, Ns::kHtml, {0, 0}, IsSpecialHtml(t) ? kSpecial : 0); }

    // A table part directly in a template's content, or in the rows and row groups it began
    // with; anywhere else in a template it is read as in the body, and ignored.
    static bool IsTablePart(T t) {
        return t == kCaption || t == kCol || t == kColgroup || t == kTbody || t == kTfoot || t == kThead ||
               t == kTr || t == kTd || t == kTh;
    }
    // Start tags a template reads by the rules of the head, without choosing its mode.
    static bool ReadAsInHead(T t) {
        return t == kBase || t == kBasefont || t == kBgsound || t == kLink || t == kMeta || t == kNoframes ||
               t == kScript || t == kStyle || t == kTemplate || t == kTitle;
    }

    // A table part in a template: read by the innermost row or row group opened in it, or else
    // by what the template's first start tag made of its content.
    void TemplatePart(const Tag& tag, T t, std::uint32_t templ) {
        const std::uint16_t mode = stack_[templ].flags;
        if (mode & kTemplateBody) return;
        auto above = [&](std::uint32_t i) { return i != kNone && i > templ ? i : kNone; };
        for (int guard = 0; guard < 3; ++guard) {
            const std::uint32_t row = above(TopOf(kTr));
            const std::uint32_t group = above(static_cast<std::uint32_t>(
                std::max({Nullable(TopOf(kTbody)), Nullable(TopOf(kThead)), Nullable(TopOf(kTfoot))}) - 1));
            if (row != kNone) {
                if (t == kTd || t == kTh) {
                    PopTo(row + 1);
                    PushHtml(tag, t);
                    return;
                }
                PopTo(row);  // the row is closed, and the tag read again
                continue;
            }
            if (group != kNone) {
                if (t == kTr || t == kTd || t == kTh) {
                    PopTo(group + 1);
                    if (t != kTr) PushImplied(kTr);
                    PushHtml(tag, t);
                    return;
                }
                PopTo(group);
                continue;
            }
            // Read by the template's own mode; a tag that mode has no row or group to close for
            // is dropped, with nothing popped.
            const bool cell = t == kTd || t == kTh;
            if (t == kCol || t == kColgroup) {
                // Read as a table's, a column group closes what stands in front of it.
                if ((mode & kTemplateDecided) && !(mode & (kTemplateRows | kTemplateCells | kTemplateColumns))) {
                    PopTo(templ + 1);
                }
                return;
            }
            if ((mode & kTemplateCells) && !cell) return;
            if ((mode & kTemplateRows) && !cell && t != kTr) return;
            PopTo(templ + 1);
            if (mode & kTemplateCells) {
                PushHtml(tag, t);
                return;
            }
            if (mode & kTemplateRows) {
                if (cell) PushImplied(kTr);
                PushHtml(tag, t);
                return;
            }
            // As a table.
            if (t == kTr || t == kTd || t == kTh) PushImplied(kTbody);
            if (t == kTd || t == kTh) PushImplied(kTr);
            PushHtml(tag, t);
            return;
        }
    }

    // Start tags of table parts: caption, col, colgroup, tbody, tfoot, thead, tr, td, th.
    void TablePart(const Tag& tag, T t) {
        for (int guard = 0; guard < 4; ++guard) {
            const std::uint32_t frame = TableFrame();
            if (frame == static_cast<std::uint32_t>(kNone)) return;  // outside tables: ignored
            const T f = stack_[frame].tag;
            if ((f == kTd || f == kTh) && InTableScope(frame)) {
                PopTo(frame);  // closes the cell, then the tag is read again
                ClearToLastMarker();
                continue;
            }
            if (f == kCaption && InTableScope(frame)) {
                PopTo(frame);
                ClearToLastMarker();
                continue;
            }
            if (f == kTemplate) {
                TemplatePart(tag, t, frame);
                return;
            }
            if (f != kTable) return;
            if (t == kCol || t == kColgroup) {
                // A column group (closed again by whatever is not a column): the rows and row
                // groups open are closed.
                PopTo(frame + 1);
                return;
            }
            if (t == kCaption) {
                PopTo(frame + 1);
                PushHtml(tag, t);
                return;
            }
            const std::uint32_t section =
                std::max({Nullable(TopOf(kTbody)), Nullable(TopOf(kThead)), Nullable(TopOf(kTfoot))}) - 1;
            const bool inSection = section != static_cast<std::uint32_t>(kNone) && section > frame;
            if (t == kTbody || t == kThead || t == kTfoot) {
                PopTo(frame + 1);
                PushHtml(tag, t);
                return;
            }
            const std::uint32_t row = TopOf(kTr);
            const bool inRow = row != kNone && row > frame;
            if (t == kTr) {
                if (inSection) {
                    PopTo(section + 1);
                } else {
                    PopTo(frame + 1);
                    PushImplied(kTbody);
                }
                PushHtml(tag, t);
                return;
            }
            // td, th
            if (inRow) {
                PopTo(row + 1);
            } else {
                if (inSection) {
                    PopTo(section + 1);
                } else {
                    PopTo(frame + 1);
                    PushImplied(kTbody);
                }
                PushImplied(kTr);
            }
            PushHtml(tag, t);
            return;
        }
    }

    // --- HTML content -----------------------------------------------------------------------

    // Elements whose end tags the tree builder may imply.
    static bool EndsImplied(T t) {
        switch (t) {
            case kDd: case kDt: case kLi: case kOptgroup: case kOption: case kP: case kRb: case kRp:
            case kRt: case kRtc:
                return true;
            default:
                return false;
        }
    }

    void SwitchText(TextKind kind) {
        tokenizer_.SwitchTo(kind);
        rawElementOpen_ = true;
    }

    void HtmlStart(const Tag& tag, T t) {
        if (!stack_.empty()) {
            Open& c = stack_.back();
            if (c.tag == kTemplate && c.ns == Ns::kHtml && !(c.flags & kTemplateDecided) && !ReadAsInHead(t)) {
                c.flags |= kTemplateDecided;
                if (t == kTr) c.flags |= kTemplateRows;
                else if (t == kTd || t == kTh) c.flags |= kTemplateCells;
                else if (t == kCol) c.flags |= kTemplateColumns;
                else if (!IsTablePart(t)) c.flags |= kTemplateBody;
            }
            if (c.tag == kTemplate && c.ns == Ns::kHtml && (c.flags & kTemplateColumns) && t != kCol &&
                t != kTemplate) {
                return;  // a column group's content is columns only
            }
        }
        switch (t) {
            case kHtml: case kBody: case kHead: case kFrameset: case kFrame:
                return;
            case kTitle: SwitchText(TextKind::kRcdata); return;
            case kTextarea:
                SwitchText(TextKind::kRcdata);
                dropLineFeed_ = true;
                return;
            case kXmp:
                CloseP();
                Reconstruct();
                SwitchText(TextKind::kRawtext);
                return;
            case kStyle: case kIframe: case kNoembed: case kNoframes:
                SwitchText(TextKind::kRawtext);
                return;
            case kNoscript:
                if (scripting_ == Scripting::kOn) {
                    SwitchText(TextKind::kRawtext);
                } else {
                    Reconstruct();
                    PushHtml(tag, t);
                }
                return;
            case kScript: SwitchText(TextKind::kScriptData); return;
            case kPlaintext:
                CloseP();
                SwitchText(TextKind::kPlaintext);
                return;
            case kSvg: case kMath:
                Reconstruct();
                if (!tag.selfClosing) Push(t, t == kSvg ? Ns::kSvg : Ns::kMath, tag.name, 0);
                return;
            case kA: {
                if (Active().activeLink != kNoLink) CloseActiveLink(true, tag.whole.begin);
                Reconstruct();
                const std::uint32_t at = Push(kA, Ns::kHtml, tag.name, kLinkAncestor, static_cast<std::uint32_t>(tag.whole.begin));
                Active().activeLink = tag.whole.begin;
                Active().entry = at;
                Active().linkAt = formatting_.size();
                visitor_.Link(tag);
                return;
            }
            case kArea:
                Reconstruct();
                visitor_.Link(tag);
                return;
            case kHr: CloseP(); return;
            case kPre: case kListing:
                CloseP();
                PushHtml(tag, t);
                dropLineFeed_ = true;
                return;
            case kLi: case kDd: case kDt: {
                const std::uint32_t same = t == kLi ? TopOf(kLi)
                                                    : static_cast<std::uint32_t>(std::max(Nullable(TopOf(kDd)), Nullable(TopOf(kDt))) - 1);
                NoteForeignBoundary(tag, same);
                NoteMainAbove(same, tag.whole.begin);
                if (same != kNone && Nearest(&Open::notAdp) == same) PopTo(same);
                CloseP();
                PushHtml(tag, t);
                return;
            }
            case kButton: {
                const std::uint32_t b = TopOf(kButton);
                if (InScope(b)) PopTo(b);
                Reconstruct();
                PushHtml(tag, t);
                return;
            }
            case kSelect: {
                const std::uint32_t s = TopOf(kSelect);
                if (InScope(s)) {
                    PopTo(s);
                    return;
                }
                Reconstruct();
                PushHtml(tag, t);
                return;
            }
            case kTable: {
                // Read in a table (not in one of its cells or its caption) a table start tag
                // closes the open table, whatever was put in front of it (a link, formatting,
                // SVG or MathML): those go with it.
                const std::uint32_t frame = TableFrame();
                if (frame != static_cast<std::uint32_t>(kNone) && stack_[frame].tag == kTemplate &&
                    TemplateReadAsTable(frame)) {
                    return;  // no table to close: dropped
                }
                if (InTableMode(frame)) {
                    PopTo(frame);
                    NoteModeReset(tag.whole.begin);
                }
                if (!quirks_) CloseP();  // in quirks mode a table may stand inside a paragraph
                PushHtml(tag, t);
                return;
            }
            case kCaption: case kCol: case kColgroup: case kTbody: case kThead: case kTfoot: case kTr:
            case kTd: case kTh:
                TablePart(tag, t);
                return;
            case kTemplate:
                PushHtml(tag, t);
                return;
            case kApplet: case kMarquee: case kObject:
                Reconstruct();
                PushHtml(tag, t);
                return;
            case kForm: {
                // The page's one form (the form element pointer): a form inside it is dropped,
                // except in a template. Read in a table, a form is put in front of it and
                // closed at once.
                const bool inTemplate = TopOf(kTemplate) != kNone;
                if (formPointer_ && !inTemplate) return;
                const std::uint32_t frame = TableFrame();
                if (InTableMode(frame) || (frame != static_cast<std::uint32_t>(kNone) &&
                                           stack_[frame].tag == kTemplate && TemplateReadAsTable(frame))) {
                    if (!inTemplate) formPointer_ = true;
                    formEntry_ = kNone;
                    return;
                }
                CloseP();
                const std::uint32_t at = PushHtml(tag, t);
                if (!inTemplate) {
                    formPointer_ = true;
                    formEntry_ = at;
                    formName_ = tag.name.begin;
                }
                return;
            }
            case kRb: case kRtc: case kRp: case kRt: {
                // Inside a ruby, the elements that end by themselves before it are closed.
                if (InScope(TopOf(kRuby))) {
                    const bool keepRtc = t == kRp || t == kRt;
                    while (Current() && Current()->ns == Ns::kHtml && EndsImplied(Current()->tag) &&
                           !(keepRtc && Current()->tag == kRtc)) {
                        PopTo(Top());
                    }
                }
                PushHtml(tag, t);
                return;
            }
            case kNobr: {
                Reconstruct();
                if (InScope(TopOf(kNobr))) EndFormatting(kNobr, tag.whole.begin);
                OpenFormatting(tag, t);
                return;
            }
            default:
                break;
        }
        if (IsHeading(t)) {
            CloseP();
            if (Current() && Current()->ns == Ns::kHtml && IsHeading(Current()->tag)) PopTo(Top());
            PushHtml(tag, t);
            return;
        }
        if (IsBlockCloser(t)) {
            CloseP();
            PushHtml(tag, t);
            return;
        }
        if (IsVoid(t)) {
            // The void elements of the body; those of the head are read as there.
            if (t == kArea || t == kBr || t == kEmbed || t == kImage || t == kImg || t == kInput ||
                t == kKeygen || t == kWbr) {
                Reconstruct();
            }
            return;
        }
        if (IsFormatting(t)) {
            OpenFormatting(tag, t);
            return;
        }
        // Ordinary elements: their end tags close SVG and MathML content opened inside them,
        // and they make the current node HTML inside it.
        if (t == kOption && !stack_.empty() && stack_.back().tag == kOption && stack_.back().ns == Ns::kHtml) {
            PopTo(Top());
        }
        Reconstruct();
        PushHtml(tag, t);
    }

    // The adoption agency for a formatting element (or link) at `at`, as far as the stack goes.
    void CloseFormatting(std::uint32_t at, std::size_t tag) {
        NoteMainAbove(at, tag);
        NoteLinkTakenOffBelow(at, tag);
        const std::uint32_t special = Nearest(&Open::special);
        if (special == kNone || special < at) {
            PopTo(at);  // no furthest block: popped with everything above it
            return;
        }
        MarkDead(at);
        // The block goes into the element below this one on the stack: links taken off it alone
        // between them are no longer around it.
        // The text already put into the block goes with it, out of those links: the reader
        // gave it as their text.
        std::uint32_t relinkFrom = at;
        for (std::uint32_t below = at; below > 0; --below) {
            const Open& e = stack_[below - 1];
            if (e.flags & kDead) continue;
            if (e.ns != Ns::kHtml) visitor_.RarelyFollowedRule(tag, "a block moved into SVG or MathML");
            break;
        }
        for (; relinkFrom > 0 && (stack_[relinkFrom - 1].flags & kDead); --relinkFrom) {
            Open& below = stack_[relinkFrom - 1];
            if ((below.flags & kLinkAncestor) && (below.flags & kHeldText)) {
                visitor_.Unsure(tag, "a tag moving a block with its text out of a link closed around it");
            }
            below.flags &= static_cast<std::uint16_t>(~kLinkAncestor);
        }
        // The agency's later rounds: each moves past one more special element (eight at most);
        // an element between that is neither special nor formatting leaves the stack, and when
        // the rounds run out of special elements, everything above the last is popped. (The
        // walk is cut short after a few thousand elements, so that no page can make it cost
        // more than a constant per tag.)
        int rounds = 0;
        std::uint32_t last = at;
        constexpr std::uint32_t kWalk = 4096;
        bool cut = false;
        // The elements since the last block, and the place among them of the first formatting
        // element: one more than three below the next block is dropped from around it.
        std::uint32_t between = 0, firstFormatting = kNone;
        bool crowded = false;
        for (std::uint32_t i = at + 1; i < stack_.size() && rounds < 8; ++i) {
            if (i - at > kWalk) {
                cut = true;
                break;
            }
            Open& e = stack_[i];
            if (e.flags & kDead) {
                // A link taken off the stack alone: the block above is moved out of it, with
                // the text already given as the link's.
                if ((e.flags & kLinkAncestor) && (e.flags & kHeldText)) {
                    visitor_.Unsure(tag, "a tag moving a block with its text out of a link closed around it");
                }
                e.flags &= static_cast<std::uint16_t>(~kLinkAncestor);
                continue;
            }
            if (e.flags & kSpecial) {
                ++rounds;
                last = i;
                crowded = crowded || (firstFormatting != kNone && between - firstFormatting > 3);
                between = 0;
                firstFormatting = kNone;
                continue;
            }
            ++between;
            if (e.ns == Ns::kHtml && (IsFormatting(e.tag) || e.tag == kA)) {
                if (firstFormatting == kNone) firstFormatting = between - 1;
            } else {
                e.flags &= static_cast<std::uint16_t>(~kLinkAncestor);
                Unlink(i);
                e.flags |= kDead;
            }
        }
        if (crowded) {
            // Past three formatting elements below a block, the agency drops the rest (links
            // among them) from around the block; the reader does not follow that.
            visitor_.Unsure(tag, "a tag closing a formatting element or link with a formatting element more than three elements below a block");
        }
        if (rounds < 8 && !cut) {
            PopTo(last + 1);
            // The blocks left open are moved out of the element (their content into copies of
            // it, closed at once).
            if (at < stack_.size()) {
                stack_[at].flags &= static_cast<std::uint16_t>(~kLinkAncestor);
                Relink(relinkFrom);
            }
            return;
        }
        // Past eight blocks a browser leaves a copy of the element open inside the eighth, and
        // what follows inside it; past the walk the reader lost count.
        visitor_.Unsure(tag, cut ? "a tag closing a formatting element or link across thousands of open elements"
                                 : "a tag closing a formatting element or link across eight or more blocks");
    }

    // The adoption agency for an end tag of a formatting element; false when none of that
    // name is on the list, and the end tag is read as any other.
    bool EndFormatting(T t, std::size_t tag) {
        const std::size_t k = FindFormatting(t);
        if (k == kNoLink) return false;
        const Formatting f = formatting_[k];
        if (OnStack(f)) {
            if (!InScope(f.entry)) return true;  // stays
            EraseFormatting(k);
            CloseFormatting(f.entry, tag);
        } else {
            EraseFormatting(k);
        }
        return true;
    }

    // Tells the visitor when the element at `index`, which a tag closes, stands just above a link
    // taken off the stack alone: some readers put what follows back into that link.
    void NoteLinkTakenOffBelow(std::uint32_t index, std::size_t offset) {
        if (index != kNone && index > 0 && index < stack_.size() && (stack_[index - 1].flags & kDead) &&
            (stack_[index - 1].flags & kLinkAncestor)) {
            visitor_.RarelyFollowedRule(offset, "an element closed just above a link taken off the stack alone");
        }
    }

    // Tells the visitor when a <main> stands above the element at `index` that a tag's rule
    // walks down to, stopping at special elements: some readers do not count it among them.
    void NoteMainAbove(std::uint32_t index, std::size_t offset) {
        const std::uint32_t main = TopOf(kMain);
        if (index != kNone && main != kNone && main > index) {
            visitor_.RarelyFollowedRule(offset, "a <main> stops a walk for special elements");
        }
    }

    // Tells the visitor when an SVG or MathML element that ends scope, or is special, stands
    // between the top and the element at `named` that the tag is after.
    void NoteForeignBoundary(const Tag& tag, std::uint32_t named) {
        if (named == kNone) return;
        for (const std::uint32_t boundary : {Nearest(&Open::special), Nearest(&Open::scope)}) {
            if (boundary != kNone && boundary > named && stack_[boundary].ns != Ns::kHtml) {
                visitor_.RarelyFollowedRule(tag.whole.begin, "a foreign element ends scope");
                return;
            }
        }
    }

    void HtmlEnd(const Tag& tag, T t) {
        NoteForeignBoundary(tag, Head(Ns::kHtml, t, tag.name));
        switch (t) {
            case kA:
                if (Active().activeLink != kNoLink) {
                    CloseActiveLink(false, tag.whole.begin);
                    return;
                }
                break;
            case kP: {
                const std::uint32_t p = TopOf(kP);
                if (InButtonScope(p)) PopTo(p);
                return;
            }
            case kLi: {
                const std::uint32_t li = TopOf(kLi);
                if (InListScope(li)) PopTo(li);
                return;
            }
            case kTemplate:
                if (TopOf(kTemplate) != kNone) {
                    PopTo(TopOf(kTemplate));
                    ClearToLastMarker();
                    NoteModeReset(tag.whole.begin);
                }
                return;
            case kForm:
                EndForm(tag);
                return;
            case kTable: case kTbody: case kThead: case kTfoot: case kTr: case kTd: case kTh:
            case kCaption: {
                const std::uint32_t at = TopOf(t);
                if (!InTableScope(at)) {
                    if (t == kTable) CloseTemplateRows();
                    return;
                }
                // Closing the innermost cell or caption on the way (once: the rest is popped).
                const std::uint32_t frame = TableFrame();
                const bool closesCell = frame != static_cast<std::uint32_t>(kNone) && frame >= at &&
                                        (stack_[frame].tag == kTd || stack_[frame].tag == kTh ||
                                         stack_[frame].tag == kCaption);
                PopTo(at);
                if (closesCell) ClearToLastMarker();
                if (t == kTable) NoteModeReset(tag.whole.begin);
                return;
            }
            case kBody: case kHtml: case kBr:
                return;
            default:
                break;
        }
        if (IsHeading(t)) {
            std::uint64_t top = 0;
            for (T h = kH1; h <= kH6; h = static_cast<T>(h + 1)) top = std::max(top, Nullable(TopOf(h)));
            const std::uint32_t at = static_cast<std::uint32_t>(top - 1);
            if (top != 0 && InScope(at)) PopTo(at);
            return;
        }
        if (IsFormatting(t)) {
            if (EndFormatting(t, tag.whole.begin)) return;
        }
        if (t != kOther && IsSpecialHtml(t)) {
            // Blocks, lists, forms, buttons, objects: closed when in scope.
            const std::uint32_t at = TopOf(t);
            if (InScope(at)) {
                PopTo(at);
                if (t == kApplet || t == kMarquee || t == kObject) ClearToLastMarker();
            }
            return;
        }
        // Any other end tag: the topmost element of that name, unless a special one stands
        // above it.
        const std::uint32_t at = Head(Ns::kHtml, t, tag.name);
        NoteMainAbove(at, tag.whole.begin);
        if (at != kNone && Within(at, Nearest(&Open::special))) {
            NoteLinkTakenOffBelow(at, tag.whole.begin);
            PopTo(at);
        }
    }

    // The tree builder resets its insertion mode by the HTML elements on the stack (a table or
    // template closed, a select closed): SVG and MathML elements of the same names are not
    // among them, which some readers get wrong.
    void NoteModeReset(std::size_t offset) {
        if (foreign_ == 0) return;
        for (const T t : {kTable, kTbody, kThead, kTfoot, kTr, kTd, kTh, kCaption, kColgroup, kTemplate, kSelect,
                          kHead, kBody, kHtml, kFrameset}) {
            if (heads_[static_cast<int>(Ns::kSvg)][t] != kNone || heads_[static_cast<int>(Ns::kMath)][t] != kNone) {
                visitor_.RarelyFollowedRule(offset, "a foreign element named like a table part when the mode is reset");
                return;
            }
        }
    }

    // </table> in a template's rows with no table around them: the rows and row groups opened
    // in it are closed, and then the tag is dropped.
    void CloseTemplateRows() {
        const std::uint32_t frame = TableFrame();
        if (frame == static_cast<std::uint32_t>(kNone) || stack_[frame].tag != kTemplate) return;
        std::uint32_t lowest = kNone;
        for (const T t : {kTr, kTbody, kThead, kTfoot}) {
            const std::uint32_t at = TopOf(t);
            if (at != kNone && at > frame) lowest = std::min(lowest, at);
        }
        if (lowest != kNone) PopTo(lowest);
    }

    bool FormOnStack() const {
        return formEntry_ != kNone && formEntry_ < stack_.size() && stack_[formEntry_].tag == kForm &&
               stack_[formEntry_].ns == Ns::kHtml && !(stack_[formEntry_].flags & kDead) &&
               stack_[formEntry_].nameBegin == formName_;
    }

    // </form> closes the page's form alone, leaving open what was opened inside it but for the
    // elements whose end tags are implied; in a template, the topmost form with all above it.
    void EndForm(const Tag& tag) {
        if (TopOf(kTemplate) != kNone) {
            const std::uint32_t at = TopOf(kForm);
            if (InScope(at)) {
                visitor_.RarelyFollowedRule(tag.whole.begin, "a </form> in a template closes its form");
                PopTo(at);
            }
            return;
        }
        formPointer_ = false;
        if (!FormOnStack() || !InScope(formEntry_)) return;
        const std::uint32_t at = formEntry_;
        formEntry_ = kNone;
        // The end tags the tree builder implies come first: a paragraph open inside the form
        // ends with it.
        while (Top() != at && Current()->ns == Ns::kHtml && EndsImplied(Current()->tag)) PopTo(Top());
        if (at == Top()) {
            PopTo(at);
        } else if (!RemoveFromMiddle(at)) {
            visitor_.Unsure(tag.whole.begin, "a </form> with thousands of elements open inside the form");
            PopTo(at);
        }
    }

    // --- SVG and MathML content -------------------------------------------------------------

    void LeaveForeign() {
        while (!stack_.empty()) {
            const Open& c = stack_.back();
            if (c.ns == Ns::kHtml || (c.flags & (kHtmlIntegration | kMathText))) break;
            PopTo(Top());
        }
    }

    void ForeignStart(const Tag& tag, T t) {
        const bool fontBreakout = t == kFont && (tag.Find("color") || tag.Find("face") || tag.Find("size"));
        if (IsBreakout(t) || fontBreakout) {
            LeaveForeign();
            HtmlStart(tag, t);
            return;
        }
        const Ns ns = Current()->ns;
        if (ns == Ns::kSvg && t == kA) {
            visitor_.SvgLink(tag);
            if (!tag.selfClosing) Push(t, ns, tag.name, kLinkAncestor, static_cast<std::uint32_t>(tag.whole.begin));
            return;
        }
        if (tag.selfClosing) return;
        std::uint16_t flags = 0;
        if (ns == Ns::kSvg && (t == kForeignObject || t == kDesc || t == kTitle)) {
            flags = kSpecial | kScope | kHtmlIntegration;
        } else if (ns == Ns::kMath && (t == kMi || t == kMo || t == kMn || t == kMs || t == kMtext)) {
            flags = kSpecial | kScope | kMathText;
        } else if (ns == Ns::kMath && t == kAnnotationXml) {
            flags = kSpecial | kScope;
            if (const Attribute* encoding = tag.Find("encoding")) {
                const std::string_view value = tag.Source(encoding->value);
                if (EqualsAsciiNoCase(value, "text/html") || EqualsAsciiNoCase(value, "application/xhtml+xml")) {
                    flags |= kHtmlIntegration;
                }
            }
        }
        Push(t, ns, tag.name, flags);
    }

    void ForeignEnd(const Tag& tag, T t) {
        if (t == kBr || t == kP) {
            visitor_.EndTagLeftForeignContent(tag);
            LeaveForeign();
            HtmlEnd(tag, t);
            return;
        }
        const std::uint64_t match =
            std::max(Nullable(Head(Ns::kSvg, t, tag.name)), Nullable(Head(Ns::kMath, t, tag.name)));
        std::uint32_t html = Nearest(&Open::html);
        while (html != kNone && (stack_[html].flags & kDead)) html = html == 0 ? kNone : stack_[html - 1].html;
        if (match != 0 && (html == kNone || match - 1 > html)) {
            PopTo(static_cast<std::uint32_t>(match - 1));
            return;
        }
        HtmlEnd(tag, t);
    }

    std::string_view page_;
    Tokenizer& tokenizer_;
    PageVisitor& visitor_;
    Scripting scripting_;
    std::vector<Open> stack_;
    std::vector<Level> levels_;
    std::vector<Formatting> formatting_;
    std::array<std::array<std::uint32_t, kTagCount>, 3> heads_{};
    std::unordered_map<std::string, std::uint32_t> others_;
    std::string key_;
    int foreign_ = 0;  // SVG and MathML elements on the stack
    bool dropLineFeed_ = false;
    bool rawElementOpen_ = false;  // the tokenizer reads the text of a raw-text element
    bool seenContent_ = false;     // a tag or text that ends the page's DOCTYPE's chance
    bool quirks_ = true;
    int poppedMarkers_ = 0;  // marker elements popped by the current tag, less the markers cleared
    bool formPointer_ = false;     // a form was opened outside templates and not yet ended
    std::uint32_t formEntry_ = kNone;  // that form on the stack, when it went onto it
    std::size_t formName_ = 0;         // its name's offset, to tell it from a later element
};

}  // namespace

void ReadPage(std::string_view page, PageVisitor& visitor, Scripting scripting) {
    Tokenizer tokenizer(page);
    Shape shape(page, tokenizer, visitor, scripting);
    tokenizer.Run(shape);
}

}  // namespace qbx::html
