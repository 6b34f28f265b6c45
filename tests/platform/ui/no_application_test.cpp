// A program that never makes a Qt application shows a form: the forms layer makes one (as for a
// plug-in loaded by a host that is no Qt program).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/gdi/text_engine.h"
#include "platform/ui/form.h"
#include "platform/ui/user_control.h"

namespace qbx::ui {
namespace {

// A user control that remembers what it heard of its container.
class Probe : public UserControl {
public:
    Probe() : UserControl(20, 10) {}
    std::vector<std::u16string> ambient;

protected:
    void OnAmbientChanged(std::u16string_view name) override { ambient.emplace_back(name); }
};

TEST(NoApplicationTest, ShowingAFormMakesTheApplicationAndRunsTheModalLoop) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    Form form(u"frmDeCode");
    form.SetBorderStyle(BorderStyle::FixedDialog);
    form.SetClientSize(3750, 2640);
    auto& probe = form.AddUserControl<Probe>(u"cmdCrypt");
    ASSERT_NE(dynamic_cast<gdi::FixedCellTextEngine*>(&probe.surface().text_engine()), nullptr)
        << "made before the application: no real fonts yet";
    form.HostOf(probe).SetTabIndex(1);
    auto& address = form.AddControl<TextBox>(u"txtAddr");
    address.SetBounds(660, 315, 3030, 285);
    QSize shown;
    // The first focus comes while the window is on screen and before its loop runs.
    address.on_got_focus = [&] {
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "frmDeCode" && w->isVisible()) shown = w->size();
            form.Unload();
        });
    };
    form.ShowModal();
    EXPECT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    EXPECT_EQ(shown, QSize(250, 176));
    EXPECT_FALSE(form.Loaded());
    EXPECT_EQ(dynamic_cast<gdi::FixedCellTextEngine*>(&probe.surface().text_engine()), nullptr)
        << "shown, the control draws with real fonts";
    EXPECT_EQ(probe.ambient.back(), u"Font");
}

}  // namespace
}  // namespace qbx::ui
