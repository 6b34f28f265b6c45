// The settings dialog through its form model, and Config's road: load, caption, showing, and
// the message box of a failed load.
#include "forms/config_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/form_fixture.h"

namespace qbx::forms {
namespace {

using testing::ButtonDesign;
using testing::ButtonNamed;
using testing::ControlNamed;
using testing::DesignOf;
using testing::Edges;
using testing::FormsTest;
using testing::Press;
using testing::U8;

// The designed caption ends in a space, so this text joins straight onto it: "Настройки плагина "
// followed by it gives the caption expected below.
constexpr std::u16string_view kVersionText = u"Glyphveil ver 1.0.32";

// The shown dialog's controls, found on its form by their names.
struct Dialog {
    // The members are references into the form, so a Dialog must not outlive it. RunWith builds
    // one inside the step, while the form exists.
    explicit Dialog(ui::Form& f)
        : form(f),
          chGradFill(ControlNamed<ui::CheckBox>(f, u"chGradFill")),
          chRemLast(ControlNamed<ui::CheckBox>(f, u"chRemLast")),
          cmdUnload(ButtonNamed(f, u"cmdUnload")),
          cmdOK(ButtonNamed(f, u"cmdOK")),
          cmdAbout(ButtonNamed(f, u"cmdAbout")) {}

    ui::Form& form;
    ui::CheckBox& chGradFill;
    ui::CheckBox& chRemLast;
    controls::XpB& cmdUnload;
    controls::XpB& cmdOK;
    controls::XpB& cmdAbout;
};

class ConfigTest : public FormsTest {
protected:
    // Config with `step` run while the dialog is shown.
    bool RunWith(std::function<void(Dialog&)> step) {
        // The step has to be queued before RunConfig, which shows the dialog and so runs it. The
        // lambda holds its own copy of `step`, so the queued callback does not depend on the
        // caller's object.
        presenter_->Then([step](ui::Form& form) {
            Dialog dialog(form);
            step(dialog);
        });
        // The answer tells whether the dialog came up, not how it was left: it is true after a
        // cancel as well, and false when the load failed.
        return RunConfig(kVersionText);
    }
};

// The form is built directly, without RunConfig, so its caption still has the bare trailing space
// and no version.
TEST_F(ConfigTest, TheDialogAsDesigned) {
    FrmConfig dialog;
    ui::Form& form = dialog.form();
    EXPECT_EQ(form.GetBorderStyle(), ui::BorderStyle::FixedSingle);
    EXPECT_EQ(form.Caption(), u"Настройки плагина ");
    EXPECT_EQ(form.ClientWidthPixels(), 358);
    EXPECT_EQ(form.ClientHeightPixels(), 216);
    EXPECT_EQ(form.Icon()->pixel_width(), 16);
    EXPECT_EQ(form.Icon()->pixel_height(), 16);
    EXPECT_EQ(dialog.chGradFill.Caption(), u"Градиентная заливка окна плагина");
    EXPECT_EQ(dialog.chRemLast.Caption(), u"Запоминать последнее введеное значение");
    EXPECT_EQ(DesignOf(dialog.cmdUnload), (ButtonDesign{"Отмена", 18, 18}));
    EXPECT_EQ(DesignOf(dialog.cmdOK), (ButtonDesign{"OK", 0, 0}));
    EXPECT_EQ(DesignOf(dialog.cmdAbout), (ButtonDesign{"", 30, 29}));
    // Inside Frame1 at (8, 1).
    EXPECT_EQ(Edges(form.ClientRectOf(dialog.chRemLast)), (std::vector<LONG>{33, 43, 304, 56}));
    form.Load();
    EXPECT_EQ(form.InitialFocus(), &dialog.chGradFill);
    form.FocusControl(dialog.chGradFill);
    std::vector<std::string> order;
    // Five steps from chGradFill lead back to it, so the tab ring holds these five controls and no
    // others.
    for (int i = 0; i < 5; ++i) order.push_back(U8(form.FocusNext()->Name()));
    EXPECT_EQ(order, (std::vector<std::string>{"cmdUnload", "cmdOK", "cmdAbout", "chRemLast",
                                               "chGradFill"}));
}

TEST_F(ConfigTest, TheCaptionCarriesTheVersionOnceEveryTime) {
    // One pass would not be enough: if the version were added to a caption that is kept between
    // calls, the second showing would carry it twice.
    for (int call = 0; call < 2; ++call) {
        std::u16string caption;
        EXPECT_TRUE(RunWith([&](Dialog& d) {
            caption = d.form.Caption();
            Press(d.cmdUnload);
        }));
        EXPECT_EQ(U8(caption), "Настройки плагина Glyphveil ver 1.0.32");
    }
    EXPECT_EQ(presenter_->UnfinishedShowings(), 0);
}

enum class Way { Ok, Cancel, CloseBox, Escape, Enter };

struct DialogCase {
    const char* name;
    // nullopt means that no record exists, which is not the same as a record that switches both
    // options off.
    std::optional<std::u16string> stored;
    bool gradientShown, rememberShown;
    bool toggleGradient, toggleRemember;
    Way way;
    std::string expected;  // the stored record afterwards
};

class ConfigRecordTest : public ConfigTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(ConfigRecordTest, ReadsAndWritesTheRecord) {
    const DialogCase& c = GetParam();
    if (c.stored) StoreOptions(*c.stored);
    EXPECT_TRUE(RunWith([&](Dialog& d) {
        EXPECT_EQ(d.chGradFill.Value() == ui::CheckBox::kChecked, c.gradientShown);
        EXPECT_EQ(d.chRemLast.Value() == ui::CheckBox::kChecked, c.rememberShown);
        if (c.toggleGradient) d.chGradFill.Press();
        if (c.toggleRemember) d.chRemLast.Press();
        switch (c.way) {
            case Way::Ok: Press(d.cmdOK); break;
            case Way::Cancel: Press(d.cmdUnload); break;
            case Way::CloseBox: d.form.RequestClose(); break;
            case Way::Escape: d.form.KeyDown(27); break;
            case Way::Enter:
                d.form.FocusControl(d.form.HostOf(d.cmdOK));
                d.form.KeyDown(13);
                break;
        }
    }));
    EXPECT_EQ(StoredOptions(), c.expected);
    EXPECT_EQ(presenter_->UnfinishedShowings(), 0);
}

const DialogCase kDialogCases[] = {
    {"NothingStoredOk", std::nullopt, true, true, false, false, Way::Ok, "+FILL,+ADR="},
    {"GradientOnlyOk", u"+FILL", true, false, false, false, Way::Ok, "+FILL"},
    {"AddressOnlyOkKeepsTheAddress", u",+ADR=me@x", false, true, false, false, Way::Ok,
     ",+ADR=me@x"},
    {"GradientClearedByTheUser", u"+FILL,+ADR=me@x", true, true, true, false, Way::Ok,
     ",+ADR=me@x"},
    {"BothClearedStoresASpace", u"+FILL,+ADR=me@x", true, true, true, true, Way::Ok, " "},
    {"BothClearedReadBack", u" ", false, false, false, false, Way::Ok, " "},
    {"RememberClearedDropsTheAddress", u"+FILL,+ADR=me@x", true, true, false, true, Way::Ok,
     "+FILL"},
    {"CancelWritesNothing", u"+FILL,+ADR=me@x", true, true, true, true, Way::Cancel,
     "+FILL,+ADR=me@x"},
    {"CloseBoxWritesNothing", u"+FILL,+ADR=me@x", true, true, true, true, Way::CloseBox,
     "+FILL,+ADR=me@x"},
    {"CancelWithNothingStored", std::nullopt, true, true, true, false, Way::Cancel, "(none)"},
    {"EscapeWritesNothing", u"+FILL,+ADR=me@x", true, true, true, true, Way::Escape,
     "+FILL,+ADR=me@x"},
    {"EnterOnOkWrites", u"+FILL,+ADR=me@x", true, true, true, false, Way::Enter, ",+ADR=me@x"},
};

// GoogleTest wants these names unique and made of letters, digits and underscores, which a new row
// in the table has to respect.
INSTANTIATE_TEST_SUITE_P(Records, ConfigRecordTest, ::testing::ValuesIn(kDialogCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, AnUnreadableSwitchIsReportedAndTheNextCallWorks) {
    // The switch is read while the dialog loads, so a value that is no truth value stops the call
    // before anything is shown.
    SetSwitch(u"yes");
    presenter_->Then([](ui::Form&) { ADD_FAILURE() << "the dialog was shown"; });
    EXPECT_FALSE(RunConfig(kVersionText));
    // An ASSERT, because the lines below index the first box.
    ASSERT_EQ(boxes_->shown.size(), 1u);
    EXPECT_EQ(U8(boxes_->shown[0].text), "Ошибка '13' Type mismatch");
    EXPECT_EQ(boxes_->shown[0].title, u"Glyphveil");
    EXPECT_EQ(boxes_->shown[0].icon, ui::MsgBoxRequest::Icon::Critical);
    EXPECT_FALSE(boxes_->shown[0].ok_cancel);

    // Nothing was shown, so the queued step is still there; the next call shows the dialog,
    // with the version in its caption once.
    EXPECT_TRUE(presenter_->StepsLeft());
    // The old presenter would run its queued step, which fails the test, at the next showing. A
    // new one therefore takes its place until the end of the scope.
    auto fresh = std::make_shared<ui::ScriptedPresenter>();
    ui::ScopedPresenter installed(fresh);
    SetSwitch(u"0");
    std::u16string caption;
    fresh->Then([&](ui::Form& form) {
        caption = form.Caption();
        form.RequestClose();
    });
    EXPECT_TRUE(RunConfig(kVersionText));
    EXPECT_EQ(U8(caption), "Настройки плагина Glyphveil ver 1.0.32");
}

TEST_F(ConfigTest, OkWithASwitchTurnedUnreadableWritesNothingAndSaysSo) {
    StoreOptions(u"+FILL");
    EXPECT_TRUE(RunWith([](Dialog& d) {
        // The switch changes after the dialog has loaded, so the error comes from saving and not
        // from loading. That is why RunConfig still answers true.
        SetSwitch(u"");
        Press(d.cmdOK);
        // The failed save does not keep the dialog open: it closes, and the old record stays.
        EXPECT_FALSE(d.form.Loaded());
    }));
    EXPECT_EQ(StoredOptions(), "+FILL");
    ASSERT_EQ(boxes_->shown.size(), 1u);
    EXPECT_EQ(U8(boxes_->shown[0].text), "Ошибка '13' Type mismatch");
}

TEST_F(ConfigTest, TheAboutBoxLeavesTheDialogOpenAndUnchanged) {
    StoreOptions(u",+ADR=me@x");
    // Queued beforehand, since the about box is a message box that takes its answer from this
    // list.
    boxes_->answers.push_back(ui::kMsgBoxCancel);
    EXPECT_TRUE(RunWith([](Dialog& d) {
        // The record has no "+FILL", so the box opens clear and this press checks it. If the
        // dialog read the record again after the about box, it would be clear once more.
        d.chGradFill.Press();
        Press(d.cmdAbout);
        EXPECT_TRUE(d.form.Loaded());
        EXPECT_EQ(d.chGradFill.Value(), ui::CheckBox::kChecked);
        EXPECT_EQ(d.chRemLast.Value(), ui::CheckBox::kChecked);
        Press(d.cmdUnload);
    }));
    ASSERT_EQ(boxes_->shown.size(), 1u);
    EXPECT_EQ(boxes_->shown[0].title, u"Glyphveil");
    EXPECT_TRUE(boxes_->shown[0].text.starts_with(u"Плагин для Quillbox - Glyphveil версия 1.0"));
    EXPECT_EQ(StoredOptions(), ",+ADR=me@x");
}

}  // namespace
}  // namespace qbx::forms

namespace qbx::forms {
namespace {

// The about box, Escape on it, "Отмена"; then a switch that is no truth value: the next Config
// reports the store's error and answers false. The first dialog's window is gone by then, so
// nothing of it can own the error box.
TEST_F(ConfigTest, AFailingLoadAfterTheAboutBoxAndCancelIsReported) {
    boxes_->answers.push_back(ui::kMsgBoxCancel);  // Escape
    EXPECT_TRUE(RunWith([](Dialog& d) {
        Press(d.cmdAbout);
        Press(d.cmdUnload);
    }));
    ASSERT_EQ(boxes_->shown.size(), 1u);
    // A copy, because it is compared below with the log as it stands during the next call.
    const std::vector<std::string> firstShowing = presenter_->Log();
    // back() on an empty vector is undefined behaviour, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(firstShowing.empty());
    EXPECT_EQ(firstShowing.back(), "destroy frmConfig");

    SetSwitch(u"maybe");
    std::vector<std::string> logWhileReporting;
    // The log is taken while the error box is up, which is the moment in question; after the call
    // it could hold later entries.
    boxes_->during = [&](const ui::MsgBoxRequest&) { logWhileReporting = presenter_->Log(); };
    EXPECT_FALSE(RunConfig(kVersionText));
    ASSERT_EQ(boxes_->shown.size(), 2u);
    EXPECT_EQ(U8(boxes_->shown[1].text), "Ошибка '13' Type mismatch");
    EXPECT_EQ(boxes_->shown[1].icon, ui::MsgBoxRequest::Icon::Critical);
    // The failed load made no view: the box came with nothing new on screen.
    EXPECT_EQ(logWhileReporting, firstShowing);
    EXPECT_EQ(StoredOptions(), "(none)");
}

}  // namespace
}  // namespace qbx::forms
