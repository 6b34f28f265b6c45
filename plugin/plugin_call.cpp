/*
 * Runs one modal session and turns its result into an outcome; an empty text handed over counts
 * the same as closing the window without inserting.
 */
#include "plugin/plugin_call.h"

#include "plugin/module_state.h"

namespace qbx::plugin {

PluginOutcome RunPlugin(EncoderWindow& window, std::u16string_view strSelTXT) {
    ResultText.clear();
    window.Load();
    anchor::FillBoxesFromSelection(strSelTXT, window);
    ResultText = window.ShowModal().value_or(std::u16string());
    if (ResultText.empty()) return {kDoModuleNothing, std::u16string()};
    return {kDoModuleReplaceSelection, anchor::SpliceIntoSelection(strSelTXT, ResultText)};
}

}  // namespace qbx::plugin
