// A program that never makes a Qt application shows a form: the forms layer makes one (as for a
// plug-in loaded by a host that is no Qt program).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "platform/ui/form.h"

namespace qbx::ui {
namespace {

TEST(NoApplicationTest, ShowingAFormMakesTheApplicationAndRunsTheModalLoop) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    Form form(u"frmDeCode");
    form.SetBorderStyle(BorderStyle::FixedDialog);
    form.SetClientSize(3750, 2640);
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
}

}  // namespace
}  // namespace qbx::ui
