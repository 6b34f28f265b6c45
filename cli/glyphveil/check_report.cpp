/*
 * Turns one finding into the single line that check prints, in the chosen format. FindingLine
 * builds the line and passes the file name and address through an escaper that suits the format.
 * The JSON and GitHub escapers share one splitter, which separates text that may be kept from
 * bytes that must be rewritten, so they cannot disagree about which bytes those are. JSON output
 * adds a base64 copy of the file name when its bytes are not well-formed UTF-8. Nothing here keeps
 * state between calls.
 */
#include "cli/glyphveil/check_report.h"

#include <algorithm>
#include <cstdint>

#include "cli/glyphveil/cli_support.h"
#include "platform/text/codepage.h"

namespace glyphveil {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The length of the well-formed UTF-8 character beyond ASCII that begins `s`, or 0: the
// characters OneLine keeps as they are.
std::size_t Utf8CharacterLength(std::string_view s) {
    // The caller must pass at least one byte. The lead byte only proposes a length: 0xC3 proposes
    // 2, while a stray continuation byte such as 0xA9 gives 0. IsValidUtf8 then rejects bad
    // sequences that a lead byte alone cannot reveal.
    const auto lead = static_cast<unsigned char>(s[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || s.size() < length) return 0;
    return qbx::text::IsValidUtf8(s.substr(0, length)) ? length : 0;
}

// Calls `plain(piece)` for each run of printable or well-formed characters of `text` and
// `other(byte)` for each other byte (a control character, DEL, or a byte that is not part of
// well-formed UTF-8): the bytes OneLine escapes, so every format agrees with it.
template <typename Plain, typename Other>
void ForEachPiece(std::string_view text, Plain plain, Other other) {
    // `from` marks the start of the run not yet handed out. For "a\nb" the calls are plain("a"),
    // other('\n'), plain("b"). Two escaped bytes in a row, or one at either end, produce an empty
    // piece, so `plain` must accept that.
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = byte >= 0x80 ? Utf8CharacterLength(text.substr(i)) : 0;
        if (length > 0) {
            i += length;
        } else if (byte >= 0x20 && byte < 0x7F) {
            ++i;
        } else {
            plain(text.substr(from, i - from));
            other(byte);
            from = ++i;
        }
    }
    // The last run has no escaped byte after it to flush it, so without this call the tail of the
    // text would be lost.
    plain(text.substr(from));
}

bool IsWellFormed(std::string_view text) {
    bool wellFormed = true;
    ForEachPiece(text, [](std::string_view) {}, [&](unsigned char byte) {
        // Control characters and DEL also arrive here but are valid UTF-8, so only bytes from 0x80
        // up count against the text.
        if (byte >= 0x80) wellFormed = false;
    });
    return wellFormed;
}

// `property` is true for values in the comma-separated list before the second "::", where a bare
// ":" or "," could be taken for a delimiter. The message after it keeps both as they are.
std::string GithubEscaped(std::string_view text, bool property) {
    std::string out;
    ForEachPiece(
        text,
        [&](std::string_view piece) {
            for (const char c : piece) {
                // Escaping "%" itself keeps a literal "%0A" in a name from being decoded as a line
                // break: it leaves as "%250A".
                if (c == '%') {
                    out += "%25";
                } else if (property && c == ':') {
                    out += "%3A";
                } else if (property && c == ',') {
                    out += "%2C";
                } else {
                    out.push_back(c);
                }
            }
        },
        [&](unsigned char byte) {
            if (byte == '\r') {
                out += "%0D";
            } else if (byte == '\n') {
                out += "%0A";
            } else {
                out += OneLine(std::string_view(reinterpret_cast<const char*>(&byte), 1));
            }
        });
    return out;
}

}  // namespace

std::optional<ReportFormat> ReportFormatNamed(std::string_view name) {
    if (name == "text") return ReportFormat::kText;
    if (name == "json") return ReportFormat::kJson;
    if (name == "github") return ReportFormat::kGithub;
    return std::nullopt;
}

std::string JsonEscaped(std::string_view text) {
    std::string out;
    ForEachPiece(
        text,
        [&](std::string_view piece) {
            for (const char c : piece) {
                if (c == '"' || c == '\\') out.push_back('\\');
                out.push_back(c);
            }
        },
        [&](unsigned char byte) {
            switch (byte) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    if (byte < 0x80) {
                        out += "\\u00";
                    } else {
                        out += "\\\\x";  // the text "\xFF": JSON strings hold characters, not bytes
                    }
                    out.push_back(kHex[byte >> 4]);
                    out.push_back(kHex[byte & 0xF]);
            }
        });
    return out;
}

// Each round packs up to three bytes into 24 bits, with zeros for missing ones, and cuts them into
// four 6-bit digits. Empty input gives an empty string.
std::string Base64(std::string_view bytes) {
    constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // n bytes fill n + 1 digits and the rest is padding. For "M", n is 1 and group is
            // 0x4D0000, so the digits are 19 and 16 and the result is "TQ==".
            out.push_back(k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=');
        }
    }
    return out;
}

std::string FindingLine(ReportFormat format, const Finding& f) {
    const std::string line = std::to_string(f.line), column = std::to_string(f.column);
    switch (format) {
        case ReportFormat::kText:
            return OneLine(f.file) + ":" + line + ":" + column + ": " + OneLine(f.address) +
                   (f.decoded ? " (after decoding references)\n" : "\n");
        case ReportFormat::kJson: {
            std::string json = "{\"file\":\"" + JsonEscaped(f.file) + "\"";
            // The escaped name alone is ambiguous: a raw byte 0xFF and the four literal characters
            // \xFF both come out as "\\xFF". The extra field appears only for names with such
            // bytes, and its presence tells the two apart.
            if (!IsWellFormed(f.file)) json += ",\"file_base64\":\"" + Base64(f.file) + "\"";
            // The place name goes in without escaping, so PlaceName must return text that needs
            // none inside a JSON string.
            json += ",\"line\":" + line + ",\"column\":" + column + ",\"address\":\"" +
                    JsonEscaped(f.address) + "\",\"place\":\"" + std::string(PlaceName(f.place)) +
                    "\",\"decoded\":" + (f.decoded ? "true" : "false") + "}\n";
            return json;
        }
        case ReportFormat::kGithub:
            return std::string(f.decoded ? "::warning" : "::error") +
                   " file=" + GithubEscaped(f.file, true) + ",line=" + line + ",col=" + column +
                   "::" + (f.decoded ? "address readable after decoding references " : "readable address ") +
                   GithubEscaped(f.address, false) + "\n";
    }
    // Reached only for a value outside the three enumerators; a new format needs its own case or
    // its findings print as nothing.
    return {};
}

}  // namespace glyphveil
