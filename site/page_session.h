// One page as a browser reads it, for protect and check alike: its bytes, the encoding they are
// in, its text in UTF-8, the reader of html/ over that text, and changes to the text written
// back into the bytes in the page's own encoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/page_encoding.h"
#include "html/tree_shape.h"

namespace glyphveil {

// Whether the comment `whole` ("<!--" to "-->") is the marker <!--email_off--> (`opening`) or
// <!--/email_off-->, white space around the word allowed: what stands between the two is left
// as it is by protect and not reported by check (the markers users of a CDN's e-mail
// obfuscation already write).
bool IsEmailOffMarker(std::string_view whole, bool opening);

// Why `text` is not valid UTF-8: its first bad byte with line and column, and, for a page that
// declares no encoding (`declared` false), what to do about it.
std::string NotUtf8Reason(std::string_view text, bool declared);

// Why a page cannot be changed.
struct HtmlRefusal {
    std::string message;
};

class PageSession {
public:
    // Finds the page's encoding as a browser finds it (its byte order mark, else a <meta> in its
    // first 1024 bytes, else `fallbackEncoding`, a label of the Encoding standard) and its text.
    // Never throws for the page: one whose encoding cannot be found or that does not decode in
    // it keeps its bytes as its text, and undecodable() says why. `page` must outlive the
    // session.
    PageSession(std::string_view page, std::string_view fallbackEncoding);

    // A text that is UTF-8 as it stands, with no byte order mark looked for.
    static PageSession OfUtf8(std::string_view text);

    std::string_view page() const { return page_; }
    const qbx::html::PageEncoding& encoding() const { return encoding_; }
    // Set when the page's text could not be found in its encoding.
    const std::optional<std::string>& undecodable() const { return undecodable_; }
    // The page's text in UTF-8: the page's bytes after a byte order mark when it is UTF-8 (not
    // checked), its decoded text otherwise (its bytes when it does not decode).
    std::string_view text() const {
        return decoded_ ? std::string_view(decoded_->utf8()) : page_.substr(textStart_);
    }

    // Reads the text with html/'s reader (scripting on unless asked), which takes a text without
    // NUL bytes.
    void Read(qbx::html::PageVisitor& visitor, qbx::html::Scripting scripting = qbx::html::Scripting::kOn) const {
        qbx::html::ReadPage(text(), visitor, scripting);
    }

    // Changes, in text order and not overlapping: the `length` bytes of the text at `offset`
    // become `ascii`. Throws HtmlRefusal for a change beyond ASCII to a page that is not UTF-8
    // (it would be other characters in the page's encoding).
    void Replace(std::size_t offset, std::size_t length, std::string_view ascii);
    bool Edited() const { return edited_; }

    // The page's bytes with the changes: a UTF-8 page written out as the changes came, every
    // other byte as it was; a page in another encoding with the references spliced into its own
    // bytes. Call once, after the last change.
    std::string Finish();

private:
    PageSession() = default;

    std::string_view page_;
    qbx::html::PageEncoding encoding_;
    std::optional<std::string> undecodable_;
    std::optional<qbx::html::DecodedPage> decoded_;  // for a page that is not UTF-8
    std::size_t textStart_ = 0;  // of a page read as its bytes: after its byte order mark
    bool edited_ = false;
    // A UTF-8 page: written out as the changes come.
    std::string out_;
    std::size_t copied_ = 0;  // bytes of the page copied or replaced into out_
    // Another encoding: the changes kept to be spliced.
    std::vector<qbx::html::Replacement> replacements_;
};

}  // namespace glyphveil
