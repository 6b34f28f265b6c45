/*
 * Turns characters into decimal references and gathers them in one buffer that is emptied into the
 * sink when room runs short. Single characters and the bulk loops all end in PutReference, which
 * checks no bounds, so its callers secure room first through MakeRoom. The write position is
 * shared by all methods, and the bulk loops work on a local copy that they store back before the
 * next flush. Destroying the writer doesn't flush, so the caller must finish with Flush or lose
 * the tail.
 */
#include "encoder/link_writer.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qbx::encoder {
namespace {

// The references of the code points below 2048 (ASCII, Latin, Greek, Cyrillic, Hebrew, Arabic):
// bytes 0..6 hold "&#N;" padded with zeros, byte 7 its length. Copied as whole 8-byte entries.
constexpr std::size_t kTableSize = 2048;
using Entry = std::array<char, 8>;

// Digits come out lowest first and are copied back in reverse: 65 gives '5', '6' and then "&#65;"
// with length 5. The largest code, 2047, fills seven bytes, which leaves byte 7 free for the
// length.
constexpr std::array<Entry, kTableSize> MakeTable() {
    std::array<Entry, kTableSize> table{};
    for (std::size_t code = 0; code < kTableSize; ++code) {
        Entry& e = table[code];
        char digits[4] = {};
        std::size_t n = 0;
        std::size_t v = code;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        std::size_t k = 0;
        e[k++] = '&';
        e[k++] = '#';
        while (n > 0) e[k++] = digits[--n];
        e[k++] = ';';
        e[7] = static_cast<char>(k);
    }
    return table;
}

constexpr std::array<Entry, kTableSize> kTable = MakeTable();

inline char* PutReference(char* out, std::uint32_t code) {
    if (code < kTableSize) {
        // Copies the padding and length byte too, but the returned position advances only by the
        // real length, so the next write covers them.
        std::memcpy(out, kTable[code].data(), 8);
        return out + kTable[code][7];
    }
    char digits[8];
    char* d = digits + sizeof digits;
    do {
        *--d = static_cast<char>('0' + code % 10);
        code /= 10;
    } while (code != 0);
    const auto n = static_cast<std::size_t>(digits + sizeof digits - d);
    out[0] = '&';
    out[1] = '#';
    std::memcpy(out + 2, d, n);
    out[2 + n] = ';';
    return out + 3 + n;
}

inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

LinkWriter::LinkWriter(ByteSink& sink, std::size_t capacity) : sink_(sink) {
    // MakeRoom flushes once and doesn't check again, so even an empty buffer must hold a whole
    // reference.
    if (capacity < 4 * kMaxReference) capacity = 4 * kMaxReference;
    buffer_.reset(new char[capacity + 8]);
    pos_ = buffer_.get();
    limit_ = pos_ + capacity;
}

void LinkWriter::Flush() {
    const auto size = static_cast<std::size_t>(pos_ - buffer_.get());
    // Reset before the write: if the sink throws, these bytes are dropped rather than sent again
    // by a later flush.
    pos_ = buffer_.get();
    if (size > 0) sink_.Write(std::string_view(buffer_.get(), size));
}

void LinkWriter::Raw(std::string_view bytes) {
    if (bytes.empty()) return;  // its data may be null, which memcpy must not see
    if (bytes.size() > static_cast<std::size_t>(limit_ - pos_)) {
        // Flushing first keeps the output in order when the piece then bypasses the buffer. With a
        // capacity of 16384, a piece of 9000 bytes that doesn't fit goes straight to the sink,
        // while one of 8000 is copied into the emptied buffer.
        Flush();
        if (bytes.size() > static_cast<std::size_t>(limit_ - pos_) / 2) {
            sink_.Write(bytes);
            return;
        }
    }
    std::memcpy(pos_, bytes.data(), bytes.size());
    pos_ += bytes.size();
}

void LinkWriter::Reference(char32_t code) {
    MakeRoom(kMaxReference);
    pos_ = PutReference(pos_, code);
}

std::size_t LinkWriter::ReferenceAt(std::u16string_view text, std::size_t i) {
    std::uint32_t code = text[i];
    std::size_t units = 1;
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as "&#128512;".
        code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
        units = 2;
    }
    MakeRoom(kMaxReference);
    pos_ = PutReference(pos_, code);
    return units;
}

void LinkWriter::References(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // As many characters as surely fit go without a check of the room left.
        MakeRoom(kMaxReference);
        const std::size_t room = static_cast<std::size_t>(limit_ - pos_) / kMaxReference;
        const std::size_t stop = text.size() - i > room ? i + room : text.size();
        char* out = pos_;
        while (i < stop) {
            std::uint32_t code = text[i++];
            // The pair test looks at the end of the text, not at `stop`, so a pair across the
            // batch edge stays whole. It takes two units but writes one reference, so the room
            // still suffices.
            if (IsHighSurrogate(static_cast<char16_t>(code)) && i < text.size() &&
                IsLowSurrogate(text[i])) {
                code = 0x10000 + ((code - 0xD800) << 10) + (text[i++] - 0xDC00u);
            }
            out = PutReference(out, code);
        }
        pos_ = out;
    }
}

// The lead byte alone decides how many bytes are read, with no check against `end`; a truncated
// last sequence would be read past the input.
void LinkWriter::ReferencesOfUtf8(std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* const end = p + utf8.size();
    while (p < end) {
        MakeRoom(kMaxReference);
        // Each byte gives at most one reference.
        const std::size_t room = static_cast<std::size_t>(limit_ - pos_) / kMaxReference;
        const unsigned char* const stop =
            static_cast<std::size_t>(end - p) > room ? p + room : end;
        char* out = pos_;
        while (p < stop) {
            const std::uint32_t b = *p;
            std::uint32_t code;
            if (b < 0x80) {
                code = b;
                p += 1;
            } else if (b < 0xE0) {
                // For example, C3 A9 gives (3 << 6) | 0x29 = 233.
                code = ((b & 0x1F) << 6) | (p[1] & 0x3Fu);
                p += 2;
            } else if (b < 0xF0) {
                code = ((b & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
                p += 3;
            } else {
                code = ((b & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
                       (p[3] & 0x3Fu);
                p += 4;
            }
            out = PutReference(out, code);
        }
        pos_ = out;
    }
}

}  // namespace qbx::encoder
