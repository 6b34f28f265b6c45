// The steps of one Plugin call against the encoder window.
#pragma once

#include <string>
#include <string_view>

#include "platform/win_types.h"
#include "plugin/encoder_window.h"

namespace qbx::plugin {

inline constexpr LONG kDoModuleNothing = 0;
inline constexpr LONG kDoModuleReplaceSelection = 4000;

struct PluginOutcome {
    LONG doModule;
    std::u16string text;  // what the host puts in place of the selection
};

// Empties ResultText, loads the window, fills its boxes from the selection's first anchor, shows
// it, keeps what its insert button handed over in ResultText and turns that into the outcome.
// Failures (from loading or showing) propagate, leaving ResultText empty.
PluginOutcome RunPlugin(EncoderWindow& window, std::u16string_view strSelTXT);

}  // namespace qbx::plugin
