/*
 * Picks the control class by testing the identifier against each class's own kProgId, so a new
 * class needs its own test here.
 */
#include "controls/user_controls.h"

#include "controls/checkboxx.h"
#include "controls/xpb.h"
#include "platform/text/search.h"

namespace qbx::controls {

std::unique_ptr<ui::UserControl> CreateUserControl(std::u16string_view prog_id) {
    if (text::EqualsIgnoreCase(prog_id, XpB::kProgId)) return std::make_unique<XpB>();
    if (text::EqualsIgnoreCase(prog_id, CheckBoxx::kProgId)) return std::make_unique<CheckBoxx>();
    // An empty name ends here too, so callers must check the pointer before use.
    return nullptr;
}

}  // namespace qbx::controls
