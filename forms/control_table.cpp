/*
 * Turns button rows into sited push-buttons: AddButton gathers the row's design values in a bag,
 * lets the button read them, then places its host.
 */
#include "forms/control_table.h"

#include <string>
#include <utility>

namespace qbx::forms {

controls::XpB& AddButton(ui::Form& form, const ButtonRow& row, ui::PicturePtr picture) {
    auto& button = form.AddUserControl<controls::XpB>(std::u16string(row.name));
    ui::PropertyBag design;
    design.Set(u"Caption", std::u16string(row.caption));
    design.Set(u"PictureWidth", row.pictureWidth);
    design.Set(u"PictureHeight", row.pictureHeight);
    if (picture) design.Set(u"Picture", std::move(picture));
    // The bag must be complete by now, as the button reads its design values in this call.
    button.NotifyReadProperties(design);
    ui::UserControlHost& host = Place(form.HostOf(button), row.bounds);
    host.SetTabIndex(row.tab);
    if (!row.enabled) SetButtonEnabled(form, button, false);
    return button;
}

void SetButtonEnabled(ui::Form& form, controls::XpB& button, bool enabled) {
    form.HostOf(button).SetEnabled(enabled);
    button.SetEnabled(enabled);
}

}  // namespace qbx::forms
