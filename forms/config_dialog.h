// frmConfig, the settings dialog: the two switches of the options record, OK to write it,
// Cancel (or the close box, or Escape) to leave it, and the about box. Created for each showing and
// dropped when it closes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "controls/xpb.h"
#include "platform/ui/form.h"

namespace qbx::forms {

// The dialog's own caption, to which Config appends the version text.
extern const std::u16string_view kConfigCaption;
// What screen readers call the about button, which shows a picture and no caption.
inline constexpr std::u16string_view kAboutAccessibleName = u"О плагине";

class FrmConfig final {
public:
    FrmConfig();
    ~FrmConfig();
    FrmConfig(const FrmConfig&) = delete;
    FrmConfig& operator=(const FrmConfig&) = delete;

    ui::Form& form() { return form_; }
    // The address read from the record on load, written back by OK.
    const std::u16string& RememberedAddress() const { return remembered_address_; }

    ui::Form form_;
    ui::Frame& Frame1;
    ui::CheckBox& chGradFill;
    ui::CheckBox& chRemLast;
    controls::XpB& cmdUnload;
    controls::XpB& cmdOK;
    controls::XpB& cmdAbout;

private:
    void Form_Load();
    void cmdOK_Click();
    void cmdUnload_Click();

    std::u16string remembered_address_;
};

// What Config does: a fresh dialog, loaded (its start-up reads the record), its caption extended
// by `versionText`, shown modally with no owner; true once it has closed. A failure on the way
// (the settings store's error 13) is shown in a critical message box titled "Glyphveil" as
// "Ошибка '<number>' <description>", and the answer is false.
bool RunConfig(std::u16string_view versionText);

}  // namespace qbx::forms
