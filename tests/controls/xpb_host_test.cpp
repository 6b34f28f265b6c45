// A push-button on a Qt form, driven by synthesised mouse and keyboard input as a user drives it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <memory>

#include "controls/checkboxx.h"
#include "controls/xpb.h"
#include "platform/gdi/units.h"
#include "platform/ui/qt/control_host.h"
#include "platform/ui/message_pump.h"
#include "platform/ui/window.h"
#include "tests/controls/xpb_test_support.h"
#include "tests/support/qt/test_application.h"

namespace qbx::controls {
namespace {

using testing::Face;

// Drives a push-button and a check box through real Qt windows and checks the control's own state
// and the pixels its widget renders. Mouse events enter at the top-level window, so Qt's routing
// and mouse grab decide which widget hears them; the host widget passes them to the control, whose
// Click handler records what was shown at that moment. The base fixture builds the form, the
// button and a second widget that starts with the focus; the check box fixture adds its control to
// that form. Focus changes are followed by a run of the event loop before their effects are read.
constexpr QRgb kHover = qRgb(225, 153, 71);
// The same red, green and blue as the paint tests' band colours, but as QRgb: COLORREF keeps its
// bytes in another order, so the constants cannot be shared between the two files.
constexpr QRgb kFocus = qRgb(140, 170, 230);

class XpBHostTest : public ::testing::Test {
protected:
    // Runs once for each suite, and the check box suite inherits it, so both calls must bear being
    // repeated in one process.
    static void SetUpTestSuite() {
        qbx::testing::StartTestApplication();
        ui::InstallQtMessagePump();
    }

    void SetUp() override {
        form_ = std::make_unique<QWidget>();
        form_->resize(240, 120);
        ui::PropertyBag stored;  // as a form stores a text-only button
        stored.Set(u"caption", std::u16string(u"&Encode"));
        stored.Set(u"picturewidth", 0);
        stored.Set(u"pictureheight", 0);
        button_.NotifyReadProperties(stored);
        // The button is 90 x 26 pixels; placed at (30, 20) it covers x 30 to 119 and y 20 to 45 of
        // the form.
        button_.SetSize(90 * gdi::kTwipsPerPixel, 26 * gdi::kTwipsPerPixel);
        host_ = new ui::ControlHost(button_, form_.get());
        host_->move(30, 20);
        // The form owns this widget and the host through Qt's parent links, so the raw pointers
        // are good only until form_ is reset.
        other_ = new QWidget(form_.get());
        other_->setFocusPolicy(Qt::StrongFocus);
        other_->setGeometry(200, 90, 20, 20);
        button_.Connect(u"Click", [this] {
            ++clicks_;
            // What the user sees when the handler runs (a modal window would open here).
            face_at_click_ = testing::FaceOf(button_.surface());
            shown_at_click_ = host_->grab().toImage();
        });
        form_->show();
        // A fatal failure in SetUp keeps the test body from running, so no test sends input to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        // With the focus parked here, the button starts without its blue band and a later focus
        // change is a real one.
        other_->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override {
        // Deletes the hosts while their controls still exist. Left to the destructors, box_ of the
        // derived fixture would die before form_, and its host would outlive it.
        form_.reset();
        // The capture is not part of the fixture; one left by a failed test would reach into the
        // next.
        ReleaseCapture();
    }

    // Null until the form has a native window, so it is for use after show().
    QWindow* window() { return form_->windowHandle(); }
    // Turns button coordinates into form coordinates: On(40, 13) is (70, 33). The numbers repeat
    // the host's position in SetUp and must change with it.
    QPoint On(int x, int y) { return QPoint(30 + x, 20 + y); }
    // Column 1 at row 13 is the probe used below: it lies on the band's left edge, clear of the
    // corners and the caption.
    QRgb Shown(int x, int y) { return host_->grab().toImage().pixel(x, y); }

    XpB button_;
    std::unique_ptr<QWidget> form_;
    ui::ControlHost* host_ = nullptr;
    QWidget* other_ = nullptr;
    int clicks_ = 0;
    Face face_at_click_ = Face::Blank;
    QImage shown_at_click_;
};

TEST_F(XpBHostTest, HoverShowsTheOrangeBandAndLeavingRemovesIt) {
    EXPECT_NE(Shown(1, 13), kHover);
    QTest::mouseMove(window(), On(40, 13));
    EXPECT_TRUE(button_.IsHot());
    // The hovered button holds the capture, which is how it hears the later move that lands
    // outside its widget.
    EXPECT_EQ(GetCapture(), button_.hWnd());
    EXPECT_EQ(Shown(1, 13), kHover);
    QTest::mouseMove(window(), On(45, 14));  // still over it: nothing changes
    EXPECT_TRUE(button_.IsHot());
    QTest::mouseMove(window(), On(120, 60));  // off the button, outside its widget
    EXPECT_FALSE(button_.IsHot());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_NE(Shown(1, 13), kHover);
    EXPECT_EQ(clicks_, 0);
}

TEST_F(XpBHostTest, AClickIsRaisedWithTheReleasedFaceOnScreen) {
    QTest::mouseMove(window(), On(40, 13));
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, On(40, 13));
    EXPECT_TRUE(button_.IsPressed());
    EXPECT_EQ(testing::FaceOf(button_.surface()), Face::Pressed);
    // One pixel from the press: a release anywhere over the button still counts.
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, On(41, 13));
    EXPECT_EQ(clicks_, 1);
    EXPECT_EQ(face_at_click_, Face::Raised);
    // The widget itself showed the raised face: its top rows are lighter than its bottom rows.
    ASSERT_FALSE(shown_at_click_.isNull());
    // By the paint tests' formulas for a face 26 high, the raised red is 247 at row 4 and 215 at
    // row 21; the pressed face runs the other way, 202 and 218, and would fail here.
    EXPECT_GT(qRed(shown_at_click_.pixel(45, 4)), qRed(shown_at_click_.pixel(45, 21)));
}

TEST_F(XpBHostTest, DraggingOffAndReleasingThereRaisesNothing) {
    QTest::mouseMove(window(), On(40, 13));
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, On(40, 13));
    // Form point (180, 100): past the button and short of the other widget, which starts at x 200.
    QTest::mouseMove(window(), On(150, 80));
    EXPECT_FALSE(button_.IsPressed());
    EXPECT_EQ(testing::FaceOf(button_.surface()), Face::Raised);
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, On(150, 80));
    EXPECT_EQ(clicks_, 0);
}

TEST_F(XpBHostTest, DraggingBackOnWithTheButtonHeldPressesAgainAndClicks) {
    QTest::mouseMove(window(), On(40, 13));
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, On(40, 13));
    QTest::mouseMove(window(), On(150, 80));
    QTest::mouseMove(window(), On(50, 10));
    EXPECT_TRUE(button_.IsPressed());
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, On(50, 10));
    EXPECT_EQ(clicks_, 1);
}

TEST_F(XpBHostTest, TheRightButtonNeverPressesOrClicks) {
    QTest::mouseMove(window(), On(40, 13));
    QTest::mousePress(window(), Qt::RightButton, Qt::NoModifier, On(40, 13));
    EXPECT_FALSE(button_.IsPressed());
    EXPECT_EQ(Shown(1, 13), kHover);
    QTest::mouseRelease(window(), Qt::RightButton, Qt::NoModifier, On(40, 13));
    EXPECT_EQ(clicks_, 0);
    // The pointer has not moved; the release of the right button itself ended the hover.
    EXPECT_FALSE(button_.IsHot());
}

TEST_F(XpBHostTest, FocusShowsTheBlueBandAndTheAccessKeyClicks) {
    host_->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(button_.HasFocus());
    // Holds only with the pointer elsewhere: when hot and focused, the band takes the hover
    // colour.
    EXPECT_EQ(Shown(1, 13), kFocus);
    other_->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(button_.HasFocus());
    EXPECT_NE(Shown(1, 13), kFocus);
    // Alt+E, from the caption "&Encode", while another widget has the focus.
    QTest::keyClick(form_.get(), Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(clicks_, 1);
    EXPECT_TRUE(button_.HasFocus());
}

TEST_F(XpBHostTest, DisablingAHoveredButtonLetsThePointerGo) {
    QTest::mouseMove(window(), On(37, 11));  // a new place: Qt drops moves to where it was
    // Without a grab to begin with, the checks after disabling would prove nothing.
    ASSERT_EQ(QWidget::mouseGrabber(), host_);
    button_.SetEnabled(false);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    // The rest of the form hears the pointer again.
    struct Watch : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            // The comparison adds 1 for a press and 0 for any other event; returning false lets
            // the event go on to the widget.
            presses += e->type() == QEvent::MouseButtonPress;
            return false;
        }
    } watch;
    other_->installEventFilter(&watch);
    // Inside the other widget, at its own (5, 5). A grab left on the host would take this press
    // instead.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, QPoint(205, 95));
    EXPECT_EQ(watch.presses, 1);
    other_->removeEventFilter(&watch);
}

TEST_F(XpBHostTest, HidingTheFormUnderThePointerDropsTheHover) {
    QTest::mouseMove(window(), On(38, 12));
    ASSERT_TRUE(button_.IsHot());
    form_->hide();
    EXPECT_FALSE(button_.IsHot());
    EXPECT_EQ(GetCapture(), nullptr);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    // The pointer has not moved since the form was hidden, yet showing it again must not bring the
    // band back.
    EXPECT_NE(Shown(1, 13), kHover);
}

TEST_F(XpBHostTest, ADisabledButtonIgnoresTheUser) {
    button_.SetEnabled(false);
    // Disabling the control reaches its widget too, so Qt itself holds input back from it.
    EXPECT_FALSE(host_->isEnabled());
    EXPECT_EQ(testing::FaceOf(button_.surface()), Face::Disabled);
    QTest::mouseMove(window(), On(40, 13));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, On(40, 13));
    QTest::keyClick(form_.get(), Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(clicks_, 0);
    EXPECT_FALSE(button_.IsHot());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(XpBHostTest, EventsQueuedDuringARepaintRunInsideIt) {
    // The picture step processes pending messages: a queued call runs within the repaint.
    bool ran_inside = false;
    // True just around Refresh(), so the queued call records true only if it runs during the
    // repaint; run later, it would record false.
    bool repainting = false;
    QMetaObject::invokeMethod(
        host_, [&] { ran_inside = repainting; }, Qt::QueuedConnection);
    repainting = true;
    button_.Refresh();
    repainting = false;
    EXPECT_TRUE(ran_inside);
}

// What a screen reader finds: a push-button named by its caption (without the "&") unless its
// container names it, with the widget's focus and enabled states, whose press clicks as Space
// does, from the event loop (the reader's call returns first).
TEST_F(XpBHostTest, AScreenReaderFindsAPushButtonThatItsPressClicks) {
    // Qt keeps and owns this interface, so the test does not delete it.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(host_);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::PushButton);
    EXPECT_EQ(a->text(QAccessible::Name), "Encode");
    host_->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(a->state().focusable);
    EXPECT_TRUE(a->state().focused);
    EXPECT_FALSE(a->state().disabled);
    QAccessibleActionInterface* action = a->actionInterface();
    ASSERT_NE(action, nullptr);
    const QString press = QAccessibleActionInterface::pressAction();
    ASSERT_TRUE(action->actionNames().contains(press));
    action->doAction(press);
    // Still 0, since the press waits for the event loop; the count changes after the events are
    // processed.
    EXPECT_EQ(clicks_, 0);
    QApplication::processEvents();
    EXPECT_EQ(clicks_, 1);
    EXPECT_FALSE(button_.IsPressed());
    // A name set on the widget wins over the caption.
    host_->setAccessibleName(QString::fromUtf16(u"Зашифровать ссылку"));
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf16(u"Зашифровать ссылку"));
    // Disabled: shown so, and no press to offer; a press asked for all the same does nothing.
    button_.SetEnabled(false);
    EXPECT_TRUE(a->state().disabled);
    EXPECT_FALSE(action->actionNames().contains(press));
    action->doAction(press);
    QApplication::processEvents();
    EXPECT_EQ(clicks_, 1);
}

TEST_F(XpBHostTest, ThePointerOverTheButtonIsItsOwn) {
    EXPECT_EQ(host_->cursor().shape(), Qt::PointingHandCursor);
}

// The check box on the same kind of form: a click, Space and Enter flip it.
class CheckBoxxHostTest : public XpBHostTest {
protected:
    // The base part comes first, since the host needs form_ as its parent.
    void SetUp() override {
        XpBHostTest::SetUp();
        ui::PropertyBag stored;
        stored.Set(u"caption", std::u16string(u"Java"));
        box_.NotifyReadProperties(stored);
        box_host_ = new ui::ControlHost(box_, form_.get());
        box_host_->move(30, 70);
        // A child added to a form already on screen stays hidden until shown; the button's host
        // was added earlier and appeared with the form.
        box_host_->show();
        QApplication::processEvents();
    }
    CheckBoxx box_;
    ui::ControlHost* box_host_ = nullptr;
};

TEST_F(CheckBoxxHostTest, ClickSpaceAndEnterToggle) {
    EXPECT_EQ(box_host_->size(), QSize(box_.surface().width(), 12));
    // The box's own (5, 5), as its host stands at (30, 70). The value then goes true, false with
    // Space, true with Enter, and stays true for the X key and the right button.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, QPoint(35, 75));
    EXPECT_TRUE(box_.Value());
    EXPECT_TRUE(box_.FocusUnderline());  // the click focused it
    QTest::keyClick(box_host_, Qt::Key_Space);
    EXPECT_FALSE(box_.Value());
    QTest::keyClick(box_host_, Qt::Key_Return);
    EXPECT_TRUE(box_.Value());
    QTest::keyClick(box_host_, Qt::Key_X);
    EXPECT_TRUE(box_.Value());
    // A right click is no click.
    QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier, QPoint(35, 75));
    EXPECT_TRUE(box_.Value());
    // What the widget shows is the checked cell.
    EXPECT_EQ(box_host_->grab().toImage().pixel(5, 7), qRgb(0, 0, 0));
    other_->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(box_.FocusUnderline());
}

TEST_F(CheckBoxxHostTest, AScreenReaderFindsACheckBoxThatItsToggleFlips) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box_host_);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::CheckBox);
    EXPECT_EQ(a->text(QAccessible::Name), "Java");
    EXPECT_TRUE(a->state().checkable);
    EXPECT_FALSE(a->state().checked);
    const QString toggle = QAccessibleActionInterface::toggleAction();
    ASSERT_NE(a->actionInterface(), nullptr);
    ASSERT_TRUE(a->actionInterface()->actionNames().contains(toggle));
    a->actionInterface()->doAction(toggle);
    // The value is read after the event loop has run, so the test holds whether the toggle acts at
    // once or is queued.
    QApplication::processEvents();
    EXPECT_TRUE(box_.Value());
    EXPECT_TRUE(a->state().checked);
}

}  // namespace
}  // namespace qbx::controls
