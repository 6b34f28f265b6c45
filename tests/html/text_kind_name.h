// The short name a test's expectations use for each kind of text.
#pragma once

#include "html/tokenizer.h"

namespace qbx::html {

inline const char* KindName(TextKind kind) {
    switch (kind) {
        case TextKind::kData: return "data";
        case TextKind::kRcdata: return "rcdata";
        case TextKind::kRawtext: return "rawtext";
        case TextKind::kScriptData: return "script";
        case TextKind::kPlaintext: return "plaintext";
        case TextKind::kCdata: return "cdata";
    }
    return "?";
}

}  // namespace qbx::html
