// A form unloaded after the host's Qt application went, as a module's exit handler does in a host
// that did not unload the module first: it ends without touching what went with the application.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "platform/ui/form.h"

namespace qbx::ui {
namespace {

TEST(ApplicationGoneTest, AFormUnloadedAfterTheApplicationWentEndsCleanly) {
    int argc = 1;
    char name[] = "application_gone_test";
    char* argv[] = {name, nullptr};
    auto app = std::make_unique<QApplication>(argc, argv);
    Form form(u"frmLate");
    form.SetBorderStyle(BorderStyle::FixedDialog);
    form.SetClientSize(3750, 2640);
    auto& result = form.AddControl<TextBox>(u"txtResult");
    result.SetBounds(660, 1245, 3015, 1035);
    result.SetMultiLine(true, ScrollBars::Vertical);
    int unloads = 0;
    form.on_unload = [&] { ++unloads; };
    form.Show();
    result.SetText(u"on its way to the widget");
    app.reset();
    form.Unload();
    EXPECT_EQ(unloads, 1);
    EXPECT_FALSE(form.Loaded());
}

}  // namespace
}  // namespace qbx::ui
