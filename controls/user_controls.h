// The module's user-control classes by the programmatic identifier under which forms store
// their instances.
#pragma once

#include <memory>
#include <string_view>

#include "platform/ui/user_control.h"

namespace qbx::controls {

// A new "glyvel.XpB" or "glyvel.CheckBoxx" (letter case ignored); nullptr for any other name.
std::unique_ptr<ui::UserControl> CreateUserControl(std::u16string_view prog_id);

}  // namespace qbx::controls
