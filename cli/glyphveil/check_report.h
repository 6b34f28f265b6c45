// The lines check writes for what it finds: the plain "FILE:LINE:COLUMN: ADDRESS" for people
// and editors, JSON Lines for programs, and GitHub Actions workflow commands for CI.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "site/page_scan.h"

namespace glyphveil {

enum class ReportFormat { kText, kJson, kGithub };

// The format named by --format, or nullopt for a name that is none.
std::optional<ReportFormat> ReportFormatNamed(std::string_view name);

struct Finding {
    std::string_view file;     // as the user named it, bytes as they are
    std::size_t line = 0;      // 1-based
    std::size_t column = 0;    // 1-based, in characters
    std::string_view address;  // as a harvester reads it
    Place place = Place::kText;
    bool decoded = false;      // found only once character references are decoded
};

// One finding as one line, ending in "\n":
// - text:   FILE:LINE:COLUMN: ADDRESS, with " (after decoding references)" when decoded; the
//           file and the address as OneLine shows them.
// - json:   {"file":F,"line":L,"column":C,"address":A,"place":P,"decoded":B}; control
//           characters are JSON escapes; a byte that is not part of well-formed UTF-8 is written
//           as the six characters "\\xFF" (as OneLine writes it), and then "file_base64" carries
//           the name's exact bytes.
// - github: ::error file=F,line=L,col=C::readable address A, or for an address found after
//           decoding ::warning ...::address readable after decoding references A; escaped as
//           the runner reads workflow commands: "%", CR and LF as %25, %0D, %0A, and in the
//           properties also ":" and "," as %3A, %2C. Other control characters and bytes that
//           are not UTF-8 are written as OneLine writes them.
std::string FindingLine(ReportFormat format, const Finding& finding);

// `text` as the inside of a JSON string (without the quotes), as described above.
std::string JsonEscaped(std::string_view text);

// Standard base64 (RFC 4648) with padding.
std::string Base64(std::string_view bytes);

}  // namespace glyphveil
