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
};

class Shape final : public TokenHandler {
public:
    Shape(std::string_view page, Tokenizer& tokenizer, PageVisitor& visitor)
        : page_(page), tokenizer_(tokenizer), visitor_(visitor) {
        for (auto& heads : heads_) heads.fill(kNone);
        levels_.push_back({});
    }

    void Text(Range range, TextKind kind) override {
        TextPiece piece;
        piece.range = range;
        piece.kind = kind;
        piece.dropsLeadingLineFeed = dropLineFeed_;
        dropLineFeed_ = false;
        if (kind == TextKind::kData && ReconstructionDue() && HtmlContentForText() && !OnlySpace(range)) {
            Reconstruct();
        }
        piece.link = CurrentLink();
        visitor_.Text(piece);
    }

    void OnTag(const Tag& tag) override {
        visitor_.AnyTag(tag);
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
    }

    void Comment(Range whole) override {
        visitor_.Comment(whole);
        dropLineFeed_ = false;
    }
    void Doctype(Range) override { dropLineFeed_ = false; }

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
        auto nearest = [&](bool is, std::uint32_t Open::*field) {
            return is ? self : below ? below->*field : kNone;
        };
        e.nameBegin = static_cast<std::uint32_t>(name.begin);
        e.nameLength = static_cast<std::uint32_t>(name.size());
        e.link = link;
        e.prev = prev;
        e.next = kNone;
        e.flags = flags;
        e.tag = t;
        e.ns = ns;
        const bool scope = flags & kScope;
        e.special = nearest(flags & kSpecial, &Open::special);
        e.scope = nearest(scope, &Open::scope);
        e.button = nearest(scope || (flags & kButtonScope), &Open::button);
        e.list = nearest(scope || (flags & kListScope), &Open::list);
        e.table = nearest(flags & kTableScope, &Open::table);
        e.html = nearest(ns == Ns::kHtml, &Open::html);
        e.notAdp = nearest((flags & kSpecial) && !(ns == Ns::kHtml && (t == kAddress || t == kDiv || t == kP)),
                           &Open::notAdp);
        if (flags & kMarker) levels_.push_back({kNoLink, kNone, formatting_.size()});
        if (ns != Ns::kHtml) ++foreign_;
        return self;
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
        if (e.flags & kMarker) {
            formatting_.resize(levels_.back().formatting);
            levels_.pop_back();
        }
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

    bool LinkOnStack(const Level& level) const {
        return level.entry != kNone && level.entry < stack_.size() && stack_[level.entry].tag == kA &&
               stack_[level.entry].ns == Ns::kHtml && !(stack_[level.entry].flags & kDead) &&
               stack_[level.entry].link == level.activeLink;
    }

    // Reconstructing the active formatting elements: a link taken off the stack (a closed
    // paragraph around it) comes back as a copy where the next text goes.
    void Reconstruct() {
        const std::size_t first = Active().formatting;
        std::size_t k = formatting_.size();
        while (k > first && !OnStack(formatting_[k - 1])) --k;
        for (; k < formatting_.size(); ++k) {
            Formatting& f = formatting_[k];
            f.entry = Push(f.tag, Ns::kHtml, f.name, 0);
        }
        Level& level = Active();
        if (level.activeLink == kNoLink || LinkOnStack(level)) return;
        const Range name{level.activeLink + 1, level.activeLink + 2};
        level.entry = Push(kA, Ns::kHtml, name, 0, static_cast<std::uint32_t>(level.activeLink));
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
        if (alike >= 3) formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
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
    void CloseActiveLink(bool evenOutOfScope) {
        Level& level = Active();
        if (LinkOnStack(level)) {
            const std::uint32_t at = level.entry;
            if (!InScope(at)) {
                if (!evenOutOfScope) return;  // stays open
                MarkDead(at);
            } else {
                CloseFormatting(at);
            }
        }
        Active() = {};
    }

    std::size_t CurrentLink() const {
        const Level& level = levels_.back();
        if (level.activeLink != kNoLink) return level.activeLink;
        const std::uint32_t a = TopOf(kA);
        const std::uint32_t templ = TopOf(kTemplate);
        if (a != kNone && (templ == kNone || templ < a)) return stack_[a].link;
        return kNoLink;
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

    void TemplatePart(const Tag& tag, T t, std::uint32_t templ) {
        if (stack_[templ].flags & kTemplateBody) return;
        const Open& c = stack_.back();
        const bool direct = Top() == templ;
        const bool row = !direct && c.ns == Ns::kHtml && c.tag == kTr;
        const bool group = !direct && c.ns == Ns::kHtml && (c.tag == kTbody || c.tag == kThead || c.tag == kTfoot);
        if (!direct && !row && !group) return;
        if (t == kCol || t == kColgroup) return;
        if (t == kTd || t == kTh) {
            if (group) PushImplied(kTr);
            PushHtml(tag, t);
        } else if (t == kTr) {
            if (row) PopTo(Top());
            PushHtml(tag, t);
        } else {
            PopTo(templ + 1);
            PushHtml(tag, t);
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
                continue;
            }
            if (f == kCaption && InTableScope(frame)) {
                PopTo(frame);
                continue;
            }
            if (f == kTemplate) {
                TemplatePart(tag, t, frame);
                return;
            }
            if (f != kTable) return;
            if (t == kCol || t == kColgroup) return;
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

    void SwitchText(TextKind kind) {
        tokenizer_.SwitchTo(kind);
        rawElementOpen_ = true;
    }

    void HtmlStart(const Tag& tag, T t) {
        if (!stack_.empty()) {
            Open& c = stack_.back();
            if (c.tag == kTemplate && c.ns == Ns::kHtml && !(c.flags & kTemplateDecided) && !ReadAsInHead(t)) {
                c.flags |= kTemplateDecided;
                if (!IsTablePart(t)) c.flags |= kTemplateBody;
            }
        }
        switch (t) {
            case kHtml: case kBody: case kHead: case kFrameset: case kFrame: case kCol:
            case kColgroup:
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
            case kStyle: case kIframe: case kNoembed: case kNoframes: case kNoscript:
                SwitchText(TextKind::kRawtext);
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
                if (Active().activeLink != kNoLink) CloseActiveLink(true);
                Reconstruct();
                const std::uint32_t at = Push(kA, Ns::kHtml, tag.name, 0, static_cast<std::uint32_t>(tag.whole.begin));
                Active() = {tag.whole.begin, at};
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
                const std::uint32_t frame = TableFrame();
                if (frame != static_cast<std::uint32_t>(kNone) && stack_[frame].tag == kTable &&
                    Current()->ns == Ns::kHtml &&
                    (Current()->tag == kTable || Current()->tag == kTbody || Current()->tag == kThead ||
                     Current()->tag == kTfoot || Current()->tag == kTr)) {
                    PopTo(frame);  // a table inside a table's own rows closes it
                } else {
                    CloseP();
                }
                PushHtml(tag, t);
                return;
            }
            case kCaption: case kTbody: case kThead: case kTfoot: case kTr: case kTd: case kTh:
                TablePart(tag, t);
                return;
            case kTemplate:
                PushHtml(tag, t);
                return;
            case kApplet: case kMarquee: case kObject:
                Reconstruct();
                PushHtml(tag, t);
                return;
            case kForm:
                CloseP();
                PushHtml(tag, t);
                return;
            case kNobr: {
                Reconstruct();
                if (InScope(TopOf(kNobr))) EndFormatting(kNobr);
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
            Reconstruct();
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
    void CloseFormatting(std::uint32_t at) {
        const std::uint32_t special = Nearest(&Open::special);
        if (special == kNone || special < at) {
            PopTo(at);  // no furthest block: popped with everything above it
            return;
        }
        MarkDead(at);
        // The agency's later rounds: each moves past one more special element (eight at most);
        // an element between that is neither special nor formatting leaves the stack, and when
        // the rounds run out of special elements, everything above the last is popped. (The
        // walk is cut short after a few thousand elements, so that no page can make it cost
        // more than a constant per tag.)
        int rounds = 0;
        std::uint32_t last = at;
        constexpr std::uint32_t kWalk = 4096;
        for (std::uint32_t i = at + 1; i < stack_.size() && rounds < 8 && i - at <= kWalk; ++i) {
            Open& e = stack_[i];
            if (e.flags & kDead) continue;
            if (e.flags & kSpecial) {
                ++rounds;
                last = i;
            } else if (!(e.ns == Ns::kHtml && (IsFormatting(e.tag) || e.tag == kA))) {
                Unlink(i);
                e.flags |= kDead;
            }
        }
        if (rounds < 8) PopTo(last + 1);
    }

    // The adoption agency for an end tag of a formatting element; false when none of that
    // name is on the list, and the end tag is read as any other.
    bool EndFormatting(T t) {
        const std::size_t k = FindFormatting(t);
        if (k == kNoLink) return false;
        const Formatting f = formatting_[k];
        if (OnStack(f)) {
            if (!InScope(f.entry)) return true;  // stays
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(k));
            CloseFormatting(f.entry);
        } else {
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(k));
        }
        return true;
    }

    void HtmlEnd(const Tag& tag, T t) {
        switch (t) {
            case kA:
                if (Active().activeLink != kNoLink) {
                    CloseActiveLink(false);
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
                if (TopOf(kTemplate) != kNone) PopTo(TopOf(kTemplate));
                return;
            case kTable: case kTbody: case kThead: case kTfoot: case kTr: case kTd: case kTh:
            case kCaption: {
                const std::uint32_t at = TopOf(t);
                if (InTableScope(at)) PopTo(at);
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
            if (EndFormatting(t)) return;
        }
        if (t != kOther && IsSpecialHtml(t)) {
            // Blocks, lists, forms, buttons, objects: closed when in scope.
            const std::uint32_t at = TopOf(t);
            if (InScope(at)) PopTo(at);
            return;
        }
        // Any other end tag: the topmost element of that name, unless a special one stands
        // above it.
        const std::uint32_t at = Head(Ns::kHtml, t, tag.name);
        if (at != kNone && Within(at, Nearest(&Open::special))) PopTo(at);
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
        if (tag.selfClosing) return;
        const Ns ns = Current()->ns;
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
    std::vector<Open> stack_;
    std::vector<Level> levels_;
    std::vector<Formatting> formatting_;
    std::array<std::array<std::uint32_t, kTagCount>, 3> heads_{};
    std::unordered_map<std::string, std::uint32_t> others_;
    std::string key_;
    int foreign_ = 0;  // SVG and MathML elements on the stack
    bool dropLineFeed_ = false;
    bool rawElementOpen_ = false;  // the tokenizer reads the text of a raw-text element
};

}  // namespace

void ReadPage(std::string_view page, PageVisitor& visitor) {
    Tokenizer tokenizer(page);
    Shape shape(page, tokenizer, visitor);
    tokenizer.Run(shape);
}

}  // namespace qbx::html
