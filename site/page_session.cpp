/*
 * Holds one page and its pending edits in one of two ways. UTF-8 and undecodable pages are edited
 * as raw bytes: each Replace appends the untouched bytes before it and then the new text to out_,
 * with copied_ marking how far the page has been consumed. Pages in other encodings queue their
 * edits against the decoded text, and Finish splices them into the original bytes. The free
 * functions recognise marker comments and locate the first malformed UTF-8 byte for an error
 * message.
 */
#include "site/page_session.h"

#include <cstdio>
#include <string>

namespace glyphveil {

PageSession::PageSession(std::string_view page, std::string_view fallbackEncoding)
    : page_(page) {
    try {
        encoding_ = qbx::html::DeterminePageEncoding(page, fallbackEncoding);
        if (encoding_.name == "UTF-8") {
            textStart_ = encoding_.byteOrderMark;
        } else {
            decoded_ = qbx::html::DecodePage(page, encoding_);
        }
    } catch (const qbx::html::PageEncodingError& e) {
        undecodable_ = e.what();
        // With no decoded text and a start of 0, text() gives the whole page, byte order mark
        // included, and Replace takes its raw-byte branch.
        decoded_.reset();
        textStart_ = 0;
    }
}

PageSession PageSession::OfUtf8(std::string_view text) {
    PageSession session;
    session.page_ = text;
    session.encoding_ = qbx::html::PageEncoding{.name = "UTF-8"};
    return session;
}

void PageSession::Replace(std::size_t offset, std::size_t length, std::string_view ascii) {
    if (decoded_) {
        for (const char c : ascii) {
            // Thrown before anything is queued, so a refused change leaves the session as it was.
            if (static_cast<unsigned char>(c) >= 0x80) throw HtmlRefusal{"a change that is not ASCII"};
        }
        replacements_.push_back({offset, offset + length, std::string(ascii)});
    } else {
        if (!edited_) out_.reserve(page_.size() + page_.size() / 8);
        // Offsets count from the start of text(), copied_ from the start of the page: after a
        // 3-byte mark, offset 10 is page byte 13, and the first copy carries the mark along.
        const std::size_t at = textStart_ + offset;
        // A change starting before copied_ would wrap this unsigned length, hence the need for
        // text order.
        out_.append(page_.substr(copied_, at - copied_));
        out_.append(ascii);
        copied_ = at + length;
    }
    edited_ = true;
}

std::string PageSession::Finish() {
    if (!edited_) return std::string(page_);
    if (decoded_) return qbx::html::SpliceIntoOriginal(page_, *decoded_, encoding_, replacements_);
    out_.append(page_.substr(copied_));
    return std::move(out_);
}

bool IsEmailOffMarker(std::string_view whole, bool opening) {
    // "<!-->" passes both affix tests with only 5 bytes; the size test keeps the subtraction below
    // from wrapping.
    if (!whole.starts_with("<!--") || !whole.ends_with("-->") || whole.size() < 7) return false;
    std::string_view word = whole.substr(4, whole.size() - 7);
    while (!word.empty() && qbx::html::IsHtmlSpace(word.front())) word.remove_prefix(1);
    while (!word.empty() && qbx::html::IsHtmlSpace(word.back())) word.remove_suffix(1);
    return qbx::html::EqualsAsciiNoCase(word, opening ? "email_off" : "/email_off");
}

namespace {

// The offset of the first byte of `text` that is not part of a well-formed UTF-8 sequence.
std::size_t FirstBadUtf8Byte(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // These bounds apply to the second byte only, ruling out overlong forms (E0, F0),
        // surrogates (ED) and values above U+10FFFF (F4).
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) length = 1;
        else if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= text.size()) return i;
            const auto next = static_cast<unsigned char>(text[i + k]);
            // The result is the sequence's lead byte, not the byte that broke it: "a", E2, 82, "x"
            // gives 1.
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return i;
        }
        i += length;
    }
    return text.size();
}

}  // namespace

std::string NotUtf8Reason(std::string_view text, bool declared) {
    const std::size_t bad = FirstBadUtf8Byte(text);
    std::size_t line = 1, column = 1;
    // Continuation bytes add no column: for C3 A9 FF the bad byte is at column 2.
    for (std::size_t i = 0; i < bad; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", bad < text.size() ? static_cast<unsigned char>(text[bad]) : 0);
    std::string reason = "not valid UTF-8 (byte " + std::string(byte) + " at line " + std::to_string(line) +
                         ", column " + std::to_string(column) + ")";
    if (!declared) {
        reason += "; it declares no encoding: give --encoding NAME (windows-1252, say) or put a"
                  " <meta charset> in its first 1024 bytes";
    }
    return reason;
}

}  // namespace glyphveil
