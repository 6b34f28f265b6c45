#include "controls/user_controls.h"

#include "controls/checkboxx.h"
#include "controls/xpb.h"
#include "platform/text/search.h"

namespace qbx::controls {

std::unique_ptr<ui::UserControl> CreateUserControl(std::u16string_view prog_id) {
    const std::u16string name = text::ToLower(prog_id);
    if (name == text::ToLower(XpB::kProgId)) return std::make_unique<XpB>();
    if (name == text::ToLower(CheckBoxx::kProgId)) return std::make_unique<CheckBoxx>();
    return nullptr;
}

}  // namespace qbx::controls
