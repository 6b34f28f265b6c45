// An HTML tokenizer that follows the WHATWG tokenizer states over a page held in memory. It hands
// out byte ranges of the page, never copies: text runs (character references left in them, to be
// decoded by whoever needs the characters), tags with their attributes, comments and DOCTYPEs.
// The page is expected with its NUL bytes refused beforehand; a CR is read as the LF the input
// stream turns it into. Nothing is allocated per token: the attribute list is reused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qbx::html {

struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
    bool empty() const { return begin == end; }
    bool operator==(const Range&) const = default;
};

// How the characters of a text run are read. Character references are decoded in kData and
// kRcdata runs only.
enum class TextKind : std::uint8_t { kData, kRcdata, kRawtext, kScriptData, kPlaintext, kCdata };

struct Attribute {
    Range name;        // as written (the tokenizer lower-cases ASCII letters when it compares)
    Range value;       // inside the quote marks; empty without a value
    char quote = 0;    // '"', '\'', or 0 for an unquoted value or none
};

struct Tag {
    std::string_view page;
    bool end = false;
    bool selfClosing = false;
    Range whole;  // "<" to ">"
    Range name;
    std::span<const Attribute> attributes;

    std::string_view Source(Range r) const { return page.substr(r.begin, r.size()); }
    // The tag name equals `lower` (ASCII lower case) in any letter case.
    bool NameIs(std::string_view lower) const;
    // The first attribute of that name: a later duplicate is dropped, as the tokenizer does.
    const Attribute* Find(std::string_view lowerName) const;
};

// True when `bytes` equals `lower` with ASCII letters compared without case.
bool EqualsAsciiNoCase(std::string_view bytes, std::string_view lower);

class TokenHandler {
public:
    virtual void Text(Range range, TextKind kind) = 0;
    // A start tag may switch the text after it with Tokenizer::SwitchTo before it returns.
    virtual void OnTag(const Tag& tag) = 0;
    virtual void Comment(Range /*whole*/) {}
    virtual void Doctype(Range /*whole*/) {}
    // Asked at "<![CDATA[": true where the adjusted current node is not an HTML element.
    virtual bool CdataAllowed() = 0;

protected:
    ~TokenHandler() = default;
};

class Tokenizer {
public:
    explicit Tokenizer(std::string_view page) : page_(page) {}

    // Reads the whole page, calling the handler for each token in order. Text is handed out in
    // runs as long as the markup between them allows (a run never holds a tag or a comment).
    void Run(TokenHandler& handler);

    // From inside OnTag for a start tag: the text after it is RCDATA, RAWTEXT, script data or
    // PLAINTEXT, ended by the end tag of the same name (PLAINTEXT by nothing).
    void SwitchTo(TextKind kind);

private:
    void Data(TokenHandler& h);
    void RawUntilEndTag(TokenHandler& h);
    void Script(TokenHandler& h);
    // The states from "tag open" to the tag's emission, for the tag whose "<" is at `lt` and
    // whose name begins at `nameBegin`. Returns false at the end of the page inside the tag,
    // where the tokenizer drops it.
    bool ReadTag(TokenHandler& h, std::size_t lt, std::size_t nameBegin, bool end);
    void MarkupDeclaration(TokenHandler& h, std::size_t lt);
    void BogusComment(TokenHandler& h, std::size_t lt, std::size_t from);
    // "</" + the current raw-text element's name + white space, "/" or ">" at `lt`.
    bool AppropriateEndTagAt(std::size_t lt) const;
    void FlushText(TokenHandler& h, std::size_t upTo);

    std::string_view page_;
    std::size_t pos_ = 0;
    std::size_t textStart_ = 0;
    TextKind kind_ = TextKind::kData;
    Range lastStartName_;  // of the last start tag read
    std::string rawName_;  // the start tag that opened RCDATA, RAWTEXT or script data, lower case
    std::vector<Attribute> attributes_;
};

inline bool IsHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
inline bool IsAsciiAlpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace qbx::html
