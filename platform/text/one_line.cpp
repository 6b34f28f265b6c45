/*
 * Rewrites a byte string so that it holds no line breaks or stray bytes, walking it once from left
 * to right. Printable ASCII and whole UTF-8 characters, as judged by IsValidUtf8, are copied, and
 * the other bytes are escaped one at a time.
 */
#include "platform/text/one_line.h"

#include "platform/text/codepage.h"

namespace qbx::text {
namespace {

// The length of the well-formed UTF-8 character that begins `s`, or 0 when it begins with a byte
// that does not start one.
std::size_t Utf8CharacterLength(std::string_view s) {
    // `s` must not be empty. Leads such as 0xC0 or 0xFF get a length here too; the validity check
    // then turns them down.
    const auto lead = static_cast<unsigned char>(s[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || s.size() < length) return 0;
    return IsValidUtf8(s.substr(0, length)) ? length : 0;
}

}  // namespace

std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t length = byte >= 0x80 ? Utf8CharacterLength(text.substr(i)) : 0;
        if (byte >= 0x20 && byte < 0x7F) {
            line.push_back(c);
        } else if (length > 0) {
            line.append(text.substr(i, length));
            // The loop's own increment accounts for the last byte.
            i += length - 1;
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else {
            // A broken sequence loses only its first byte to an escape, and the next byte is
            // judged afresh: E2 41 becomes "\xE2A".
            constexpr char kHex[] = "0123456789ABCDEF";
            line += "\\x";
            line.push_back(kHex[byte >> 4]);
            line.push_back(kHex[byte & 0xF]);
        }
    }
    return line;
}

}  // namespace qbx::text
