// What the windows' control tables have in common: designed bounds in twips, and the rows of
// push-buttons with the design-time values they read when they are sited.
#pragma once

#include <cstdint>
#include <string_view>

#include "controls/xpb.h"
#include "platform/ui/bounds.h"
#include "platform/ui/form.h"

namespace qbx::forms {

using Bounds = ui::Bounds;

// Puts a control or an element at its designed bounds.
template <class Placeable>
Placeable& Place(Placeable& placeable, const Bounds& bounds) {
    placeable.SetBounds(bounds.left, bounds.top, bounds.width, bounds.height);
    return placeable;
}

struct ButtonRow {
    std::u16string_view name;
    Bounds bounds;
    std::u16string_view caption;
    std::int32_t pictureWidth, pictureHeight;
    std::int32_t tab;
    bool enabled = true;
};

// Sites a push-button on `form` from its row, with `picture` (none when null) as its Picture.
controls::XpB& AddButton(ui::Form& form, const ButtonRow& row, ui::PicturePtr picture = {});

// Enables or disables a push-button and its host together: the host decides whether the tab
// order reaches it, the button how it looks.
void SetButtonEnabled(ui::Form& form, controls::XpB& button, bool enabled);

}  // namespace qbx::forms
