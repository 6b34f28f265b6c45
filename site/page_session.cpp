#include "site/page_session.h"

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
            if (static_cast<unsigned char>(c) >= 0x80) throw HtmlRefusal{"a change that is not ASCII"};
        }
        replacements_.push_back({offset, offset + length, std::string(ascii)});
    } else {
        if (!edited_) out_.reserve(page_.size() + page_.size() / 8);
        const std::size_t at = textStart_ + offset;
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

}  // namespace glyphveil
