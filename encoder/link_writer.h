// Writes encoded links through a small reused buffer: every reference comes from a table (or a
// short digit loop beyond it), and the buffer goes to its sink whenever it fills, so the output
// never has to be held whole and stays in cache while it is built.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qbx::encoder {

// Where a LinkWriter's bytes go (ASCII only: references, tags and raw pieces the caller gives).
class ByteSink {
public:
    // Takes the bytes; reports a failure by throwing.
    virtual void Write(std::string_view bytes) = 0;

protected:
    ~ByteSink() = default;
};

class LinkWriter {
public:
    static constexpr std::size_t kDefaultCapacity = 256 * 1024;

    explicit LinkWriter(ByteSink& sink, std::size_t capacity = kDefaultCapacity);
    LinkWriter(const LinkWriter&) = delete;
    LinkWriter& operator=(const LinkWriter&) = delete;

    // `bytes` as they are; a long piece goes to the sink directly.
    void Raw(std::string_view bytes);
    // "&#" code ";" for one code point.
    void Reference(char32_t code);
    // The reference of the character at `i` of `text`; returns the code units it took: 2 for a
    // valid surrogate pair, 1 otherwise (a lone surrogate is written as its own number).
    std::size_t ReferenceAt(std::u16string_view text, std::size_t i);
    // A reference for every character of `text`.
    void References(std::u16string_view text);
    // A reference for every character of well-formed UTF-8 (the caller has checked it).
    void ReferencesOfUtf8(std::string_view utf8);
    // Hands what the buffer holds to the sink.
    void Flush();

private:
    // Longest reference: "&#1114111;".
    static constexpr std::size_t kMaxReference = 10;
    void MakeRoom(std::size_t bytes) {
        if (static_cast<std::size_t>(limit_ - pos_) < bytes) Flush();
    }

    ByteSink& sink_;
    std::unique_ptr<char[]> buffer_;
    char* pos_;
    char* limit_;  // the table writes whole 8-byte entries, so the buffer has slack beyond this
};

// A sink that collects the bytes as UTF-16 code units (the form the encoder window shows).
class U16StringSink : public ByteSink {
public:
    explicit U16StringSink(std::u16string& out) : out_(out) {}
    void Write(std::string_view bytes) override { out_.append(bytes.begin(), bytes.end()); }

private:
    std::u16string& out_;
};

}  // namespace qbx::encoder
