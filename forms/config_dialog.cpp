#include "forms/config_dialog.h"

#include "forms/about_box.h"
#include "forms/control_table.h"
#include "platform/gdi/gdi.h"
#include "platform/runtime_error.h"
#include "platform/text/decimal.h"
#include "platform/ui/services.h"
#include "resources/pictures.h"
#include "resources/version_info.h"
#include "settings/options_record.h"

namespace qbx::forms {

const std::u16string_view kConfigCaption = u"Настройки плагина ";

namespace {

constexpr std::int32_t kClientWidth = 5370;
constexpr std::int32_t kClientHeight = 3240;

struct CheckRow {
    std::u16string_view name;
    Bounds bounds;  // in Frame1
    std::u16string_view caption;
    std::int32_t tab;
};
constexpr Bounds kFrame1{120, 15, 5130, 2415};
constexpr std::int32_t kFrame1Tab = 4;
constexpr CheckRow kChGradFill{u"chGradFill", {375, 300, 4065, 195},
                                u"Градиентная заливка окна плагина", 0};
constexpr CheckRow kChRemLast{u"chRemLast", {375, 630, 4065, 195},
                               u"Запоминать последнее введеное значение", 5};

// The tab numbers run across all controls: chGradFill 0, these buttons 1 to 3, the frame 4 and
// chRemLast 5.
constexpr ButtonRow kCmdUnload{u"cmdUnload", {375, 2580, 1845, 525}, u"Отмена", 18, 18, 1};
constexpr ButtonRow kCmdOK{u"cmdOK", {2400, 2580, 1845, 525}, u"OK", 0, 0, 2};
constexpr ButtonRow kCmdAbout{u"cmdAbout", {4425, 2580, 705, 525}, u"", 30, 29, 3};

// Returns the form so that the call can sit inside the first control's initialiser, ahead of every
// AddControl.
ui::Form& Configure(ui::Form& form) {
    form.SetBorderStyle(ui::BorderStyle::FixedSingle);
    form.SetCaption(std::u16string(kConfigCaption));
    form.SetClientSize(kClientWidth, kClientHeight);
    form.SetStartUpPosition(ui::StartUpPosition::CenterOwner);
    form.SetIcon(gdi::Picture::LoadFromMemory(resources::DialogIcon()));
    return form;
}

ui::Frame& AddFrame(ui::Form& form) {
    auto& frame = Place(form.AddControl<ui::Frame>(u"Frame1"), kFrame1);
    frame.SetTabIndex(kFrame1Tab);
    return frame;
}

ui::CheckBox& AddCheck(ui::Form& form, ui::Frame& frame, const CheckRow& row) {
    auto& check =
        Place(form.AddControlIn<ui::CheckBox>(frame, std::u16string(row.name)), row.bounds);
    check.SetCaption(std::u16string(row.caption));
    check.SetValue(ui::CheckBox::kChecked);  // as designed; loading sets it from the record
    check.SetTabIndex(row.tab);
    return check;
}

void ReportError(const RuntimeError& e) {
    ui::MsgBox(u"Ошибка '" + text::Decimal(e.number()) + u"' " + e.description(),
               ui::kMsgBoxCritical | ui::kMsgBoxOkOnly, resources::kAppTitle);
}

}  // namespace

FrmConfig::FrmConfig()
    : form_(u"frmConfig"),
      Frame1(AddFrame(Configure(form_))),
      chGradFill(AddCheck(form_, Frame1, kChGradFill)),
      chRemLast(AddCheck(form_, Frame1, kChRemLast)),
      cmdUnload(AddButton(form_, kCmdUnload,
                          gdi::Picture::LoadFromMemory(resources::UnloadPictureGif()))),
      cmdOK(AddButton(form_, kCmdOK)),
      cmdAbout(AddButton(form_, kCmdAbout,
                         gdi::Picture::LoadFromMemory(resources::AboutPictureGif()))) {
    form_.HostOf(cmdAbout).SetAccessibleName(std::u16string(kAboutAccessibleName));
    form_.on_load = [this] { Form_Load(); };
    cmdOK.Connect(controls::XpB::kClickEvent, [this] { cmdOK_Click(); });
    cmdUnload.Connect(controls::XpB::kClickEvent, [this] { cmdUnload_Click(); });
    cmdAbout.Connect(controls::XpB::kClickEvent, [] { ShowAbout(); });
    // The close box, the system menu and Escape close it as Cancel does.
    form_.on_close_request = [this] { cmdUnload_Click(); };
    form_.on_escape = [this] { cmdUnload_Click(); };
}

// Unloads while all members still exist, because the form's handlers hold a pointer to this
// object.
FrmConfig::~FrmConfig() { form_.Unload(); }

void FrmConfig::Form_Load() {
    const settings::Options options = settings::ReadOptions();  // may throw: nothing changed yet
    chGradFill.SetValue(options.gradient ? ui::CheckBox::kChecked : ui::CheckBox::kUnchecked);
    chRemLast.SetValue(options.rememberAddress ? ui::CheckBox::kChecked
                                               : ui::CheckBox::kUnchecked);
    // The dialog has no field for the address, yet WriteOptions takes it with the switches;
    // without this copy OK would hand over an empty one.
    remembered_address_ = options.address;
}

void FrmConfig::cmdUnload_Click() { form_.Unload(); }

void FrmConfig::cmdOK_Click() {
    try {
        settings::WriteOptions(chGradFill.Value() != ui::CheckBox::kUnchecked,
                               chRemLast.Value() != ui::CheckBox::kUnchecked, remembered_address_);
    } catch (const RuntimeError& e) {
        // The switch turned unreadable after the dialog opened: the store refused before
        // writing anything. Say so rather than drop the user's choice silently.
        ReportError(e);
    }
    // Reached after a reported error too, so the dialog closes even when the store refused to
    // write.
    form_.Unload();
}

bool RunConfig(std::u16string_view versionText) {
    try {
        ui::EnsureApplication();  // before the buttons' surfaces exist
        FrmConfig dialog;
        // Runs Form_Load before the dialog is shown, so an unreadable record goes to the handler
        // below without a window appearing.
        dialog.form().Load();
        dialog.form().SetCaption(dialog.form().Caption() + std::u16string(versionText));
        dialog.form().ShowModal(nullptr);
        return true;
    } catch (const RuntimeError& e) {
        // The dialog left scope with the try block, so it is already destroyed when the message
        // appears.
        ReportError(e);
        return false;
    }
}

}  // namespace qbx::forms
