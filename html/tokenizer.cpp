#include "html/tokenizer.h"

#include <array>
#include <cstring>

namespace qbx::html {

bool EqualsAsciiNoCase(std::string_view bytes, std::string_view lower) {
    if (bytes.size() != lower.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (AsciiLower(bytes[i]) != lower[i]) return false;
    }
    return true;
}

bool Tag::NameIs(std::string_view lower) const { return EqualsAsciiNoCase(Source(name), lower); }

const Attribute* Tag::Find(std::string_view lowerName) const {
    for (const Attribute& a : attributes) {
        if (EqualsAsciiNoCase(Source(a.name), lowerName)) return &a;
    }
    return nullptr;
}

namespace {

// The first byte at or after `from` that is `c`, or `end`.
std::size_t FindByte(std::string_view s, std::size_t from, char c) {
    if (from >= s.size()) return s.size();
    const void* hit = std::memchr(s.data() + from, c, s.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : s.size();
}

bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view lower) {
    return at + lower.size() <= s.size() && EqualsAsciiNoCase(s.substr(at, lower.size()), lower);
}

// What a byte ends inside a tag, one table lookup in place of a chain of comparisons.
enum ByteClass : std::uint8_t {
    kSpace = 1,        // white space
    kEndsName = 2,     // a tag name: white space, "/" or ">"
    kEndsAttribute = 4,  // an attribute name: as a tag name, and "="
    kEndsUnquoted = 8,   // an unquoted attribute value: white space or ">"
};

constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    std::array<std::uint8_t, 256> table{};
    for (const char c : {' ', '\t', '\n', '\f', '\r'}) {
        table[static_cast<unsigned char>(c)] = kSpace | kEndsName | kEndsAttribute | kEndsUnquoted;
    }
    table['/'] = kEndsName | kEndsAttribute;
    table['>'] = kEndsName | kEndsAttribute | kEndsUnquoted;
    table['='] = kEndsAttribute;
    return table;
}();

bool Is(char c, ByteClass what) { return kByteClass[static_cast<unsigned char>(c)] & what; }

}  // namespace

void Tokenizer::SwitchTo(TextKind kind) {
    kind_ = kind;
    // The end tag that closes the text is looked for by the name of the start tag just read.
    rawName_.clear();
    for (std::size_t k = lastStartName_.begin; k < lastStartName_.end; ++k) rawName_.push_back(AsciiLower(page_[k]));
}

void Tokenizer::FlushText(TokenHandler& h, std::size_t upTo) {
    if (upTo > textStart_) h.Text({textStart_, upTo}, kind_);
    textStart_ = upTo;
}

void Tokenizer::Run(TokenHandler& h) {
    pos_ = textStart_ = 0;
    kind_ = TextKind::kData;
    while (pos_ < page_.size()) {
        switch (kind_) {
            case TextKind::kData:
            case TextKind::kCdata:  // not a state of its own: a CDATA section is read whole
                kind_ = TextKind::kData;
                Data(h);
                break;
            case TextKind::kRcdata:
            case TextKind::kRawtext:
                RawUntilEndTag(h);
                break;
            case TextKind::kScriptData:
                Script(h);
                break;
            case TextKind::kPlaintext:
                pos_ = page_.size();
                break;
        }
    }
    FlushText(h, page_.size());
}

// Data state and tag open state: text up to a "<" that opens markup.
void Tokenizer::Data(TokenHandler& h) {
    const std::size_t n = page_.size();
    while (kind_ == TextKind::kData) {
        const std::size_t lt = FindByte(page_, pos_, '<');
        if (lt + 1 >= n) {  // no "<", or one at the very end: text
            pos_ = n;
            return;
        }
        const char c = page_[lt + 1];
        if (IsAsciiAlpha(c)) {
            if (!ReadTag(h, lt, lt + 1, false)) return;
        } else if (c == '/') {
            // End tag open state.
            if (lt + 2 >= n) {
                pos_ = n;
                return;
            }
            const char d = page_[lt + 2];
            if (IsAsciiAlpha(d)) {
                if (!ReadTag(h, lt, lt + 2, true)) return;
            } else if (d == '>') {  // "</>" is dropped
                FlushText(h, lt);
                pos_ = textStart_ = lt + 3;
            } else {
                BogusComment(h, lt, lt + 2);
            }
        } else if (c == '!') {
            MarkupDeclaration(h, lt);
        } else if (c == '?') {
            BogusComment(h, lt, lt + 1);
        } else {
            pos_ = lt + 1;  // a "<" that is only a character
        }
        if (pos_ >= n) return;
    }
}

bool Tokenizer::ReadTag(TokenHandler& h, std::size_t lt, std::size_t nameBegin, bool end) {
    const std::string_view s = page_;
    const std::size_t n = s.size();
    auto dropped = [&] {  // the end of the page inside a tag: the tag is not emitted
        FlushText(h, lt);
        pos_ = textStart_ = n;
        return false;
    };
    // Tag name state.
    std::size_t i = nameBegin;
    while (i < n && !Is(s[i], kEndsName)) ++i;
    if (i >= n) return dropped();
    Tag tag;
    tag.page = s;
    tag.end = end;
    tag.name = {nameBegin, i};
    attributes_.clear();
    // Before attribute name state and the states after it, until ">".
    for (;;) {
        while (i < n && Is(s[i], kSpace)) ++i;
        if (i >= n) return dropped();
        if (s[i] == '/') {  // self-closing start tag state
            ++i;
            if (i >= n) return dropped();
            if (s[i] == '>') {
                tag.selfClosing = true;
                ++i;
                break;
            }
            continue;  // reconsumed in the before attribute name state
        }
        if (s[i] == '>') {
            ++i;
            break;
        }
        // Attribute name state: its first character may be "=".
        Attribute attribute;
        const std::size_t nameStart = i++;
        while (i < n && !Is(s[i], kEndsAttribute)) ++i;
        attribute.name = {nameStart, i};
        // After attribute name state.
        while (i < n && Is(s[i], kSpace)) ++i;
        if (i >= n) return dropped();
        if (s[i] == '=') {
            // Before attribute value state.
            ++i;
            while (i < n && Is(s[i], kSpace)) ++i;
            if (i >= n) return dropped();
            if (s[i] == '"' || s[i] == '\'') {
                const char q = s[i];
                const std::size_t close = FindByte(s, i + 1, q);
                if (close >= n) return dropped();
                attribute.quote = q;
                attribute.value = {i + 1, close};
                i = close + 1;  // after attribute value (quoted) state: the loop reads on
            } else if (s[i] != '>') {
                // Attribute value (unquoted) state.
                const std::size_t start = i;
                while (i < n && !Is(s[i], kEndsUnquoted)) ++i;
                if (i >= n) return dropped();
                attribute.value = {start, i};
            } else {
                attribute.value = {i, i};  // missing value: ">" ends the tag
            }
        }
        attributes_.push_back(attribute);
    }
    FlushText(h, lt);
    pos_ = textStart_ = i;
    tag.whole = {lt, i};
    tag.attributes = attributes_;
    kind_ = TextKind::kData;  // every tag is emitted in (or switching to) the data state
    if (!end) lastStartName_ = tag.name;
    h.OnTag(tag);
    return true;
}

// Markup declaration open state, at "<!".
void Tokenizer::MarkupDeclaration(TokenHandler& h, std::size_t lt) {
    const std::string_view s = page_;
    const std::size_t n = s.size();
    const std::size_t at = lt + 2;
    // The text before is the tree builder's before it is asked whether CDATA may begin here.
    FlushText(h, lt);
    if (at + 1 < n && s[at] == '-' && s[at + 1] == '-') {
        // Comment start, comment start dash, comment, and the comment end states: the comment
        // ends at "-->" or "--!>", or at once for "<!-->" and "<!--->".
        const std::size_t body = at + 2;
        std::size_t end = n;
        if (body < n && s[body] == '>') {
            end = body + 1;
        } else if (body + 1 < n && s[body] == '-' && s[body + 1] == '>') {
            end = body + 2;
        } else {
            for (std::size_t i = FindByte(s, body, '-'); i + 2 < n; i = FindByte(s, i + 1, '-')) {
                if (s[i + 1] != '-') continue;
                if (s[i + 2] == '>') {
                    end = i + 3;
                    break;
                }
                if (s[i + 2] == '!' && i + 3 < n && s[i + 3] == '>') {
                    end = i + 4;
                    break;
                }
            }
        }
        FlushText(h, lt);
        h.Comment({lt, end});
        pos_ = textStart_ = end;
        return;
    }
    if (StartsWithNoCase(s, at, "doctype")) {
        // Every DOCTYPE state ends the token at ">", quoted identifiers included.
        const std::size_t gt = FindByte(s, at + 7, '>');
        const std::size_t end = gt < n ? gt + 1 : n;
        FlushText(h, lt);
        h.Doctype({lt, end});
        pos_ = textStart_ = end;
        return;
    }
    if (s.substr(at, 7) == "[CDATA[" && h.CdataAllowed()) {
        // CDATA section state and its bracket states: text up to "]]>".
        FlushText(h, lt);
        const std::size_t start = at + 7;
        const std::size_t close = s.find("]]>", start);
        const std::size_t stop = close == std::string_view::npos ? n : close;
        if (stop > start) h.Text({start, stop}, TextKind::kCdata);
        pos_ = textStart_ = close == std::string_view::npos ? n : close + 3;
        return;
    }
    BogusComment(h, lt, at);
}

// Bogus comment state: up to the next ">".
void Tokenizer::BogusComment(TokenHandler& h, std::size_t lt, std::size_t from) {
    const std::size_t gt = FindByte(page_, from, '>');
    const std::size_t end = gt < page_.size() ? gt + 1 : page_.size();
    FlushText(h, lt);
    h.Comment({lt, end});
    pos_ = textStart_ = end;
}

bool Tokenizer::AppropriateEndTagAt(std::size_t lt) const {
    const std::size_t name = lt + 2;
    const std::size_t after = name + rawName_.size();
    if (after >= page_.size() || page_[lt + 1] != '/') return false;
    if (!EqualsAsciiNoCase(page_.substr(name, rawName_.size()), rawName_)) return false;
    const char c = page_[after];
    return IsHtmlSpace(c) || c == '/' || c == '>';
}

// RCDATA and RAWTEXT states with their less-than sign and end tag states: text up to the
// appropriate end tag.
void Tokenizer::RawUntilEndTag(TokenHandler& h) {
    for (;;) {
        const std::size_t lt = FindByte(page_, pos_, '<');
        if (lt >= page_.size()) {
            pos_ = page_.size();
            return;
        }
        if (AppropriateEndTagAt(lt)) {
            ReadTag(h, lt, lt + 2, true);
            return;
        }
        pos_ = lt + 1;
    }
}

// Script data state and its escaped and double-escaped states.
void Tokenizer::Script(TokenHandler& h) {
    enum class S { kData, kEscaped, kEscapedDash, kEscapedDashDash, kDouble, kDoubleDash, kDoubleDashDash };
    const std::string_view s = page_;
    const std::size_t n = s.size();
    S state = S::kData;
    std::size_t i = pos_;
    // Reads ASCII letters from `from`; true when they spell "script" and are followed by white
    // space, "/" or ">" (the double escape start and end states). `*next` gets the position of
    // the first byte after the letters.
    auto scriptWord = [&](std::size_t from, std::size_t* next) {
        std::size_t k = from;
        while (k < n && IsAsciiAlpha(s[k])) ++k;
        *next = k;
        if (k >= n) return false;
        const char c = s[k];
        return (IsHtmlSpace(c) || c == '/' || c == '>') && EqualsAsciiNoCase(s.substr(from, k - from), "script");
    };
    while (i < n) {
        if (state == S::kData) {
            const std::size_t lt = FindByte(s, i, '<');
            if (lt >= n) break;
            if (AppropriateEndTagAt(lt)) {
                ReadTag(h, lt, lt + 2, true);
                return;
            }
            // Script data escape start and escape start dash states: "<!--".
            if (lt + 3 < n && s[lt + 1] == '!' && s[lt + 2] == '-' && s[lt + 3] == '-') {
                state = S::kEscapedDashDash;
                i = lt + 4;
            } else {
                i = lt + 1;
            }
            continue;
        }
        const char c = s[i];
        const bool doubled = state == S::kDouble || state == S::kDoubleDash || state == S::kDoubleDashDash;
        if (c == '<') {
            if (!doubled) {
                // Script data escaped less-than sign state.
                if (AppropriateEndTagAt(i)) {
                    ReadTag(h, i, i + 2, true);
                    return;
                }
                if (i + 1 < n && IsAsciiAlpha(s[i + 1])) {
                    std::size_t next;
                    if (scriptWord(i + 1, &next)) {
                        state = S::kDouble;
                        i = next + 1;
                    } else {
                        state = S::kEscaped;
                        i = next;
                    }
                } else {
                    state = S::kEscaped;
                    i = i + 1;  // "</" and other characters are read on in the escaped state
                }
            } else {
                // Script data double escaped less-than sign state, then double escape end.
                if (i + 1 < n && s[i + 1] == '/') {
                    std::size_t next;
                    if (scriptWord(i + 2, &next)) {
                        state = S::kEscaped;
                        i = next + 1;
                    } else {
                        state = S::kDouble;
                        i = next;
                    }
                } else {
                    state = S::kDouble;
                    i = i + 1;
                }
            }
            continue;
        }
        if (c == '-') {
            switch (state) {
                case S::kEscaped: state = S::kEscapedDash; break;
                case S::kEscapedDash: state = S::kEscapedDashDash; break;
                case S::kDouble: state = S::kDoubleDash; break;
                case S::kDoubleDash: state = S::kDoubleDashDash; break;
                default: break;  // the dash-dash states stay
            }
        } else if (c == '>' && (state == S::kEscapedDashDash || state == S::kDoubleDashDash)) {
            state = S::kData;
        } else {
            state = doubled ? S::kDouble : S::kEscaped;
        }
        ++i;
    }
    pos_ = n;
}

}  // namespace qbx::html
