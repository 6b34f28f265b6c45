// The Qt host widget: real (synthesised) input reaches the control as its notifications.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/gdi/units.h"
#include "platform/ui/qt/control_host.h"
#include "platform/ui/message_pump.h"
#include "platform/ui/window.h"
#include "tests/support/qt/test_application.h"

namespace qbx::ui {
namespace {

// "down 1 0 12,6" and the like.
template <typename... Parts>
std::string Line(const Parts&... parts) {
    std::ostringstream out;
    // Puts a space before each part but the first: Line("up", 1, "13,7") gives "up 1 13,7".
    bool first = true;
    ((out << (first ? "" : " ") << parts, first = false), ...);
    return out.str();
}
std::string Point(float x, float y) {
    std::ostringstream out;
    // Dropping the fraction keeps the expected strings in whole pixels.
    out << static_cast<int>(x) << ',' << static_cast<int>(y);
    return out.str();
}

// Records every notification with its arguments.
class ProbeControl : public UserControl {
public:
    // Sizes are in twips, so the factor makes the control 80 by 30 pixels, the size that the
    // tests' coordinates rely on.
    ProbeControl() { SetSize(80 * gdi::kTwipsPerPixel, 30 * gdi::kTwipsPerPixel); }
    std::vector<std::string> log;
    std::u16string keys;
    bool take_capture_on_move = false;

    std::u16string AccessKeys() const override { return keys; }

protected:
    void OnEnterFocus() override { log.push_back("enter"); }
    void OnExitFocus() override { log.push_back("exit"); }
    void OnMouseDown(std::int16_t b, std::int16_t s, float x, float y) override {
        log.push_back(Line("down", b, s, Point(x, y)));
    }
    void OnMouseMove(std::int16_t b, std::int16_t, float x, float y) override {
        log.push_back(Line("move", b, Point(x, y)));
        // Taken inside the notification, as a control with a hover effect does; the check skips
        // the call once the control holds the capture.
        if (take_capture_on_move && GetCapture() != hWnd()) SetCapture(hWnd());
    }
    void OnMouseUp(std::int16_t b, std::int16_t, float x, float y) override {
        log.push_back(Line("up", b, Point(x, y)));
    }
    void OnClick() override { log.push_back("click"); }
    void OnKeyDown(std::int16_t k, std::int16_t) override { log.push_back(Line("keydown", k)); }
    void OnKeyUp(std::int16_t k, std::int16_t s) override {
        log.push_back(Line("keyup", k, s));
    }
    void OnAccessKeyPress(std::int16_t k) override { log.push_back(Line("access", k)); }
};

class ControlHostTest : public ::testing::Test {
protected:
    // Widgets cannot be created before the application object exists.
    static void SetUpTestSuite() { qbx::testing::StartTestApplication(); }

    void SetUp() override {
        top_ = std::make_unique<QWidget>();
        top_->resize(200, 100);
        // The parent widget owns the host and deletes it, so the raw pointer is valid only as long
        // as top_. The host refers to control_, which must outlive it.
        host_ = new ControlHost(control_, top_.get());
        host_->move(20, 10);
        other_ = new QWidget(top_.get());
        other_->setFocusPolicy(Qt::StrongFocus);
        other_->setGeometry(150, 60, 20, 20);
        top_->show();
        // Focus and activation are settled by the window system some time after show(), so the
        // setup waits for both; otherwise the focus notifications could come late or not at all.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top_.get()));
        top_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top_.get()));
        // Parks the focus on the neighbour, so that "enter" shows up when a test gives the control
        // the focus.
        other_->setFocus();
        QApplication::processEvents();
        // Drops whatever the setup itself caused; the tests compare whole logs.
        control_.log.clear();
    }
    void TearDown() override {
        // Gives up the mouse grab while the host still exists, then deletes the widgets before
        // control_ goes.
        ReleaseCapture();
        top_.reset();
    }

    // Mouse events are sent to the window and not to the host, so Qt itself picks the receiver,
    // including by grab.
    QWindow* window() { return top_->windowHandle(); }
    // Host-local point in window coordinates.
    QPoint At(int x, int y) { return QPoint(20 + x, 10 + y); }

    ProbeControl control_;
    std::unique_ptr<QWidget> top_;
    ControlHost* host_ = nullptr;
    QWidget* other_ = nullptr;
};

TEST_F(ControlHostTest, TheWidgetHasTheControlsSizeAndShowsItsImage) {
    EXPECT_EQ(host_->size(), QSize(80, 30));
    // Red and blue differ, so swapping them on the way from the surface to the Qt image would fail
    // the check.
    control_.surface().FillPixels(0, 0, 80, 30, RGB(10, 200, 30));
    control_.ShowImage();
    EXPECT_EQ(host_->shown_image().pixel(5, 5), qRgb(10, 200, 30));
    EXPECT_EQ(host_->grab().toImage().pixel(40, 20), qRgb(10, 200, 30));
    // The new size reaches the widget directly, with no event processing in between.
    control_.SetSize(50 * gdi::kTwipsPerPixel, 20 * gdi::kTwipsPerPixel);
    EXPECT_EQ(host_->size(), QSize(50, 20));
}

// Left, right and middle arrive as 1, 2 and 4. The second number of "down" is the shift state, 1
// for the press with Shift. Only the left button ends in a click, after its "up".
TEST_F(ControlHostTest, MovesArriveWithoutAButtonAndPressesWithTheirCodes) {
    QTest::mouseMove(window(), At(10, 5));
    QTest::mousePress(window(), Qt::LeftButton, Qt::ShiftModifier, At(12, 6));
    QTest::mouseMove(window(), At(13, 7));
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, At(13, 7));
    QTest::mousePress(window(), Qt::RightButton, Qt::NoModifier, At(14, 8));
    QTest::mouseRelease(window(), Qt::RightButton, Qt::NoModifier, At(14, 8));
    QTest::mousePress(window(), Qt::MiddleButton, Qt::NoModifier, At(15, 9));
    QTest::mouseRelease(window(), Qt::MiddleButton, Qt::NoModifier, At(15, 9));
    // Each press first brings the pointer to its place, as a real pointer would, and the first
    // one gives the control the focus.
    EXPECT_EQ(control_.log,
              (std::vector<std::string>{"move 0 10,5", "move 0 12,6", "enter", "down 1 1 12,6",
                                        "move 1 13,7", "up 1 13,7", "click", "move 0 14,8",
                                        "down 2 0 14,8", "up 2 14,8", "move 0 15,9",
                                        "down 4 0 15,9", "up 4 15,9"}));
}

TEST_F(ControlHostTest, ReleasingAwayFromTheControlGivesNoClick) {
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, At(5, 5));
    // The host covers 80 by 30 pixels, so 120,50 is outside it on both axes.
    QTest::mouseMove(window(), At(120, 50));
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, At(120, 50));
    EXPECT_EQ(std::count(control_.log.begin(), control_.log.end(), "click"), 0);
    // The press kept the moves and the release coming, in host coordinates outside it.
    EXPECT_NE(std::find(control_.log.begin(), control_.log.end(), "up 1 120,50"),
              control_.log.end());
}

TEST_F(ControlHostTest, TheCaptureIsQtsMouseGrab) {
    control_.take_capture_on_move = true;
    // No button is down here, so Qt's own grab during a press plays no part: what follows comes
    // from the capture that the control takes on this move.
    QTest::mouseMove(window(), At(10, 5));
    EXPECT_EQ(GetCapture(), control_.hWnd());
    EXPECT_EQ(QWidget::mouseGrabber(), host_);
    // Held capture: a move far outside still reaches the control, with outside coordinates.
    QTest::mouseMove(window(), At(150, 70));
    EXPECT_EQ(control_.log.back(), "move 0 150,70");
    QTest::mouseMove(window(), QPoint(2, 2));
    // The host begins at 20,10 in the window, so the window point 2,2 is -18,-8 to the control.
    EXPECT_EQ(control_.log.back(), "move 0 -18,-8");
    ReleaseCapture();
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    control_.log.clear();
    control_.take_capture_on_move = false;
    // This point lies left of and below the host, so without the capture the control hears nothing
    // of it.
    QTest::mouseMove(window(), QPoint(5, 95));
    EXPECT_TRUE(control_.log.empty());
}

TEST_F(ControlHostTest, FocusAndKeysReachTheControl) {
    host_->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClick(host_, Qt::Key_Space);
    QTest::keyClick(host_, Qt::Key_Return);
    // Shift is a key of its own: 16 goes down before the letter and up after it. The letter
    // arrives as 65 with shift state 1, while the release of Shift itself carries 0.
    QTest::keyClick(host_, Qt::Key_A, Qt::ShiftModifier);
    other_->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(control_.log, (std::vector<std::string>{"enter", "keydown 32", "keyup 32 0",
                                                      "keydown 13", "keyup 13 0", "keydown 16",
                                                      "keydown 65", "keyup 65 1", "keyup 16 0",
                                                      "exit"}));
}

TEST_F(ControlHostTest, AnAccessKeyFocusesTheControlAndRaisesAccessKeyPress) {
    control_.keys = std::u16string(1, u'K');
    // The keys were set after the host was built, so it has to read them again before Alt+K can
    // work.
    host_->UpdateAccessKeys();
    QTest::keyClick(top_.get(), Qt::Key_K, Qt::AltModifier);
    // Focus comes first, then the key as its upper-case code, 75 for "K".
    EXPECT_EQ(control_.log, (std::vector<std::string>{"enter", "access 75"}));
    control_.log.clear();
    QTest::keyClick(top_.get(), Qt::Key_J, Qt::AltModifier);
    EXPECT_TRUE(control_.log.empty());
}

TEST_F(ControlHostTest, ADisabledControlGetsNoInput) {
    control_.SetWindowEnabled(false);
    // Disabling the control's window also disables the Qt widget.
    EXPECT_FALSE(host_->isEnabled());
    QTest::mouseMove(window(), At(10, 5));
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, At(10, 5));
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, At(10, 5));
    host_->setFocus();
    QTest::keyClick(host_, Qt::Key_Space);
    EXPECT_TRUE(control_.log.empty());
}

TEST_F(ControlHostTest, TheQtPumpRunsPendingEvents) {
    InstallQtMessagePump();
    bool ran = false;
    // A queued call waits in the event queue even on the same thread, so ran turns true only if
    // the pump really handles events.
    QMetaObject::invokeMethod(host_, [&] { ran = true; }, Qt::QueuedConnection);
    ProcessPendingMessages();
    EXPECT_TRUE(ran);
    // The pump is shared state; clearing it keeps the Qt one from staying installed for later
    // tests.
    SetMessagePump(nullptr);
}

}  // namespace
}  // namespace qbx::ui
