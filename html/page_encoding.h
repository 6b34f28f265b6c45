// A page's character encoding found as a browser finds it, the page decoded to UTF-8 with a way
// back to its own bytes, and ASCII written in the page's encoding: so a rewriter that reads the
// UTF-8 text can splice its replacements into the original bytes and leave every other byte as
// it was.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qbx::html {

// A page that cannot be read in its encoding: it is to be left as it is.
class PageEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The encoding of an encoding label ("latin1", " KOI8-R ", "cp1251"), by its name in the
// Encoding standard ("windows-1252", "KOI8-R", "windows-1251"): ASCII white space around the
// label is dropped and letter case ignored. nullopt for a label the standard does not know.
std::optional<std::string_view> EncodingForLabel(std::string_view label);

// What a browser's prescan finds in the first 1024 bytes of a page: the encoding a
// <meta charset> or a <meta http-equiv="content-type" content="...charset=..."> names, skipping
// comments and the attributes of other tags. A declared UTF-16 reads as UTF-8 and
// x-user-defined as windows-1252, as browsers do. nullopt when nothing usable is declared.
std::optional<std::string_view> PrescanForEncoding(std::string_view page);

struct PageEncoding {
    enum class Source { kByteOrderMark, kMeta, kFallback };
    std::string_view name;      // the Encoding standard's name: "UTF-8", "UTF-16LE", "KOI8-R"...
    Source source = Source::kFallback;
    std::size_t byteOrderMark = 0;  // bytes of the byte order mark at the start (0: none)
};

// A byte order mark (UTF-8, UTF-16LE, UTF-16BE); else the prescan; else a <meta> that declares
// an encoding later in the head (before the body's start tag, text or another tag that ends the
// head), which a browser's tree builder changes the encoding to; else `fallbackLabel` (the
// caller's --encoding, UTF-8 by default). Throws PageEncodingError for a fallback label the
// Encoding standard does not know.
PageEncoding DeterminePageEncoding(std::string_view page, std::string_view fallbackLabel = "UTF-8");

// A page decoded to UTF-8, with the byte offset in the original of every character.
class DecodedPage {
public:
    // The text, without the byte order mark.
    const std::string& utf8() const { return utf8_; }
    // The offset in the original of the character that begins at `utf8Offset`, which must be a
    // character boundary (utf8().size(): the end of the original).
    std::size_t SourceOffset(std::size_t utf8Offset) const;

private:
    friend DecodedPage DecodePage(std::string_view, const PageEncoding&);
    // Where the text and the original are in step: between two marks either every byte of the
    // text is one byte of the original (the same length on both sides), or one character.
    struct Mark {
        std::size_t utf8;
        std::size_t source;
    };
    void MarkAt(std::size_t utf8, std::size_t source);

    std::string utf8_;
    std::vector<Mark> marks_;
};

// Decodes `page` (the whole file, byte order mark included) from `encoding` with glibc's iconv,
// as browsers decode: UTF-8 and UTF-16 strictly, the single-byte encodings byte by byte (with
// the few bytes where browsers differ from glibc's tables), x-user-defined.
// Throws PageEncodingError when a byte sequence does not decode (where a browser would show
// U+FFFD, or on malformed UTF-8 or UTF-16), naming its offset, and for the encodings it does not
// read: the East Asian multi-byte ones (GBK, gb18030, Big5, EUC-JP, ISO-2022-JP, Shift_JIS,
// EUC-KR) and "replacement". The caller leaves such a page as it is.
DecodedPage DecodePage(std::string_view page, const PageEncoding& encoding);

// `ascii` (character references, tags: ASCII only) in the page's encoding: as it is in the
// ASCII-compatible encodings, two bytes a character in UTF-16 in the page's byte order.
std::string EncodeAscii(std::string_view ascii, const PageEncoding& encoding);

// One replacement of the decoded text: the characters in [utf8Begin, utf8End) become `ascii`.
struct Replacement {
    std::size_t utf8Begin = 0;
    std::size_t utf8End = 0;
    std::string ascii;
};

// The original bytes with each replacement's range (in order, not overlapping, on character
// boundaries) replaced by its text in the page's encoding; every other byte as it was.
std::string SpliceIntoOriginal(std::string_view page, const DecodedPage& decoded,
                               const PageEncoding& encoding,
                               std::span<const Replacement> replacements);

}  // namespace qbx::html
