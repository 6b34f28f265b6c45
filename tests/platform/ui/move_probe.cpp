// A form whose header moves it as a title bar would (SendMessageA WM_NCLBUTTONDOWN HTCAPTION),
// for pointer_move_test.sh, which drives it with real input under a virtual X server. It reports
// on standard output: "shown X,Y", "down", "moved X,Y", "up BUTTON X,Y", "closed".
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>

#include "platform/ui/form.h"
#include "platform/ui/window.h"

namespace {

QWidget* g_window = nullptr;

void Report(const char* what, int button = 0) {
    if (button != 0) {
        std::printf("%s %d %d,%d\n", what, button, g_window->x(), g_window->y());
    } else {
        std::printf("%s %d,%d\n", what, g_window->x(), g_window->y());
    }
    std::fflush(stdout);
}

class MoveReporter : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move) Report("moved");
        return false;
    }
};

}  // namespace

int main() {
    using namespace qbx::ui;
    Form form(u"frmMove");
    form.SetBorderStyle(BorderStyle::FixedDialog);
    form.SetClientSize(3750, 2640);
    auto& header = form.Add<Label>(u"Header");
    header.SetBounds(0, 15, 5205, 225);
    header.SetCaption(u" Glyphveil");
    header.on_mouse_down = [&](std::int16_t button, std::int16_t, float, float) {
        if (button != kLeftButton) return;
        std::printf("down\n");
        std::fflush(stdout);
        ReleaseCapture();
        SendMessageA(form.hWnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
    };
    header.on_mouse_up = [&](std::int16_t button, std::int16_t, float, float) {
        ReleaseCapture();
        Report("up", button);
        if (button == kRightButton) form.Unload();
    };
    auto& address = form.AddControl<TextBox>(u"txtAddr");
    address.SetBounds(660, 315, 3030, 285);
    MoveReporter reporter;
    address.on_got_focus = [&] {
        if (g_window != nullptr) return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmMove") g_window = w;
        g_window->installEventFilter(&reporter);
        Report("shown");
    };
    form.ShowModal();
    std::printf("closed\n");
    return 0;
}
