// The push-button's flags, capture and Click, row by row of its state table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "controls/checkboxx.h"
#include "controls/color.h"
#include "controls/user_controls.h"
#include "platform/gdi/units.h"
#include "platform/ui/message_pump.h"
#include "tests/controls/xpb_test_support.h"

namespace qbx::controls {
namespace {

using testing::Face;
using testing::RecordingSite;

// Drives a push-button by calling its Notify methods directly and checks the focus, pressed and
// hot flags, the mouse capture, the painted face and Click. A recording site attached to the
// button logs paints, capture changes and clicks in order, so tests can check sequence as well as
// state. Most tests share a fixture and clear that log just before the step they examine, which
// makes counts and first or last entries refer to that step alone. The later tests use plain
// buttons for sizing, pictures, stored properties, access keys and handlers that run in the middle
// of a repaint.
constexpr COLORREF kHover = RGB(225, 153, 71);
constexpr COLORREF kFocus = RGB(140, 170, 230);

// Holds a 60 x 24 pixel button with its recorder. Notifications are called synchronously, so each
// expectation sees the finished result of the call before it.
class XpBStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        button_.SetSize(60 * gdi::kTwipsPerPixel, 24 * gdi::kTwipsPerPixel);  // Resize paints the face
        // Drops the entries logged by the initial sizing, so a test can expect zero paints or
        // compare the whole log without clearing it first.
        site_.Clear();
    }
    // The capture belongs to the thread and not to the fixture, and several tests end while the
    // button holds it. GoogleTest runs TearDown before it destroys the members, so the button and
    // the site still exist when the release is reported.
    void TearDown() override { ReleaseCapture(); }

    // GetCapture returns the capture window of the calling thread, so a capture held by another
    // window of this thread counts as false here.
    bool HasCapture() const { return GetCapture() == button_.hWnd(); }
    // Brings the pointer over the button with the given buttons held.
    void Enter(std::int16_t mask = 0) { button_.NotifyMouseMove(mask, 0, 30, 12); }
    // Arguments are in the order focus, pressed, hot. EXPECT rather than ASSERT lets one call
    // report every flag that is wrong.
    void Flags(bool focus, bool pressed, bool hot) {
        EXPECT_EQ(button_.HasFocus(), focus);
        EXPECT_EQ(button_.IsPressed(), pressed);
        EXPECT_EQ(button_.IsHot(), hot);
    }

    // Must stay declared before site_. Members are built in declaration order and destroyed in
    // reverse, so the site can attach to a finished button and detach itself while the button
    // still exists.
    XpB button_;
    RecordingSite site_{button_};
};

TEST_F(XpBStateTest, EnterFocusClearsHotKeepsPressedAndCapture) {
    Enter(ui::kLeftButton);  // hot, pressed, capture taken
    site_.Clear();
    button_.NotifyEnterFocus();
    Flags(true, true, false);
    EXPECT_TRUE(HasCapture());
    EXPECT_GT(site_.Paints(), 0);
    EXPECT_EQ(site_.Clicks(), 0);
    // Until the pointer leaves and comes back, the focused button shows the focus band.
    button_.NotifyMouseUp(ui::kRightButton, 0, 30, 12);  // clear pressed without Click
    // The right-button release above repaints nothing, so this second focus notification supplies
    // the paint whose band is read next.
    button_.NotifyEnterFocus();
    // The band is sampled at x = 1 and half the height, which is (1, 12) on this 24 pixel high
    // surface.
    EXPECT_EQ(site_.shown.back().band_pixel, kFocus);
}

TEST_F(XpBStateTest, ExitFocusClearsAllFlagsButKeepsTheCapture) {
    // Focus comes before the pointer on purpose: gaining focus clears the hot flag, so the other
    // order would leave nothing hot for the focus loss to clear.
    button_.NotifyEnterFocus();
    Enter(ui::kLeftButton);
    site_.Clear();
    button_.NotifyExitFocus();
    Flags(false, false, false);
    EXPECT_TRUE(HasCapture());
    EXPECT_GT(site_.Paints(), 0);
    EXPECT_EQ(site_.shown.back().face, Face::Raised);
    EXPECT_EQ(site_.Clicks(), 0);
}

TEST_F(XpBStateTest, EnabledLetClearsTheFlagsAndRepaints) {
    button_.NotifyEnterFocus();
    Enter(ui::kLeftButton);
    site_.Clear();
    button_.SetEnabled(false);
    Flags(false, false, false);
    EXPECT_FALSE(button_.Enabled());
    EXPECT_EQ(IsWindowEnabled(button_.hWnd()), FALSE);
    // The button does not release the capture; disabling its window cancels it, once, before
    // the repaint.
    EXPECT_FALSE(HasCapture());
    // Calling front() on an empty vector is undefined, so an empty log has to stop the test here.
    ASSERT_FALSE(site_.log.empty());
    EXPECT_EQ(site_.log.front(), "release");
    EXPECT_EQ(std::count(site_.log.begin(), site_.log.end(), "release"), 1);
    EXPECT_EQ(site_.shown.back().face, Face::Disabled);
    // Back to enabled: the focus stays lost until the control gets it again.
    button_.SetEnabled(true);
    // Enabling restores none of the flags cleared by disabling, and the focus flag comes back only
    // with the next focus notification below.
    Flags(false, false, false);
    EXPECT_EQ(site_.shown.back().face, Face::Raised);
    button_.NotifyEnterFocus();
    EXPECT_TRUE(button_.HasFocus());
    EXPECT_EQ(site_.Clicks(), 0);
}

TEST_F(XpBStateTest, LeftButtonDownPressesOtherButtonsDoNothing) {
    button_.NotifyMouseDown(ui::kRightButton, 0, 30, 12);
    button_.NotifyMouseDown(ui::kMiddleButton, 0, 30, 12);
    Flags(false, false, false);
    EXPECT_EQ(site_.Paints(), 0);
    button_.NotifyMouseDown(ui::kLeftButton, 0, 30, 12);
    Flags(false, true, false);
    EXPECT_GT(site_.Paints(), 0);
    EXPECT_EQ(site_.shown.back().face, Face::Pressed);
    EXPECT_FALSE(HasCapture());  // the press itself takes no capture
}

// One row of the pointer-over table: the mask held while the pointer arrives, whether a left press
// came first, and the pressed flag expected afterwards.
struct EnterCase {
    const char* name;
    std::int16_t mask;
    bool pressed_before;
    bool pressed_after;
};

// Adds only the parameter interface, because the fixture already derives from Test. TestWithParam
// would bring in a second Test base.
class XpBEnterTest : public XpBStateTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(XpBEnterTest, ThePointerComingOverTakesTheCaptureAndSetsHot) {
    // A press takes no capture, so the move that follows is still handled as the pointer arriving
    // and not as a move under capture.
    if (GetParam().pressed_before) button_.NotifyMouseDown(ui::kLeftButton, 0, 30, 12);
    site_.Clear();
    Enter(GetParam().mask);
    Flags(false, GetParam().pressed_after, true);
    EXPECT_TRUE(HasCapture());
    // Painted before the capture is taken.
    ASSERT_GE(site_.log.size(), 2u);
    EXPECT_EQ(site_.log.front(), "paint");
    EXPECT_EQ(site_.log.back(), "capture");
    EXPECT_EQ(site_.Clicks(), 0);
}

// The mask has to be the left button alone to press: left and right together give pressed = false.
// A press that is already set survives a mask without the left button, as the last two rows show.
// The lambda turns each row's name into the test suffix, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Masks, XpBEnterTest,
    ::testing::Values(EnterCase{"NoButton", 0, false, false},
                      EnterCase{"Left", ui::kLeftButton, false, true},
                      EnterCase{"Right", ui::kRightButton, false, false},
                      EnterCase{"Middle", ui::kMiddleButton, false, false},
                      EnterCase{"LeftAndRight", ui::kLeftButton | ui::kRightButton, false, false},
                      EnterCase{"RightAfterALeftPress", ui::kRightButton, true, true},
                      EnterCase{"NoButtonAfterALeftPress", 0, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XpBStateTest, ThePointerComingOverTakesTheCaptureFromAnotherWindow) {
    ui::Window other;
    // Another window owns the capture first, so the button has to take it over and cannot merely
    // claim a free one.
    SetCapture(other.handle());
    Enter();
    EXPECT_TRUE(HasCapture());
    EXPECT_TRUE(button_.IsHot());
}

// A pointer position in pixels and whether it counts as over the button. Coordinates are floats so
// that points a fraction past an edge can be tried.
struct PointCase {
    float x;
    float y;
    bool inside;
};

// "X59_5Y3", "XMinus1Y5": the point's coordinates as a test name.
std::string PointName(const PointCase& c) {
    // GoogleTest allows no minus sign or dot in a parameter name, so both are spelled out: -0.5
    // becomes Minus0_5 and 24.25 becomes 24_25.
    const auto number = [](float v) {
        std::ostringstream out;
        out << v;
        std::string text = out.str();
        std::string name = text[0] == '-' ? "Minus" : "";
        // Starts after the sign when there is one, since it has already become the word Minus.
        for (char ch : text.substr(text[0] == '-' ? 1 : 0)) name += ch == '.' ? '_' : ch;
        return name;
    };
    return "X" + number(c.x) + "Y" + number(c.y);
}

class XpBMoveTest : public XpBStateTest, public ::testing::WithParamInterface<PointCase> {};

TEST_P(XpBMoveTest, WithTheCaptureHeldOnlyLeavingCounts) {
    // Puts the button in the state under test: hot, pressed and holding the capture. The move
    // below keeps the same mask, so only the position differs between rows.
    Enter(ui::kLeftButton);
    site_.Clear();
    button_.NotifyMouseMove(ui::kLeftButton, 0, GetParam().x, GetParam().y);
    if (GetParam().inside) {
        Flags(false, true, true);
        EXPECT_TRUE(HasCapture());
        EXPECT_TRUE(site_.log.empty());  // no repaint
    } else {
        Flags(false, false, false);
        EXPECT_FALSE(HasCapture());
        ASSERT_FALSE(site_.log.empty());
        EXPECT_EQ(site_.log.front(), "release");  // released, then repainted
        EXPECT_EQ(site_.log.back(), "paint");
        EXPECT_EQ(site_.shown.back().face, Face::Raised);
    }
    EXPECT_EQ(site_.Clicks(), 0);
}

// The surface is 60 x 24: a position equal to the scale width or height is inside.
INSTANTIATE_TEST_SUITE_P(
    Points, XpBMoveTest,
    ::testing::Values(PointCase{0, 0, true}, PointCase{60, 24, true}, PointCase{59.5f, 3, true},
                      PointCase{-1, 5, false}, PointCase{-0.5f, 5, false},
                      PointCase{61, 5, false}, PointCase{60.5f, 5, false},
                      PointCase{5, -1, false}, PointCase{5, 25, false},
                      PointCase{5, 24.25f, false}),
    [](const auto& info) { return PointName(info.param); });

TEST_F(XpBStateTest, LeftReleaseOverTheButtonRepaintsThenClicks) {
    Enter();
    button_.NotifyMouseDown(ui::kLeftButton, 0, 30, 12);
    site_.Clear();
    // The point (60, 24) equals the surface size, the furthest position that still counts as over.
    button_.NotifyMouseUp(ui::kLeftButton, 0, 60, 24);  // the edge counts as over
    Flags(false, false, false);
    EXPECT_FALSE(HasCapture());
    ASSERT_EQ(site_.Clicks(), 1);
    EXPECT_EQ(site_.log.back(), "click");
    // The face on screen when Click runs is the released one.
    ASSERT_FALSE(site_.shown.empty());
    // The index cannot wrap below zero: one click and at least one paint are already established,
    // so the log has two or more entries. Paint directly before click shows that the handler runs
    // after the redraw.
    EXPECT_EQ(site_.log[site_.log.size() - 2], "paint");
    EXPECT_FALSE(site_.shown.back().pressed);
    EXPECT_EQ(site_.shown.back().face, Face::Raised);
}

TEST_F(XpBStateTest, LeftReleaseAwayFromTheButtonRepaintsWithoutClick) {
    button_.NotifyMouseDown(ui::kLeftButton, 0, 30, 12);
    site_.Clear();
    // One pixel past the width of 60. The pressed flag was set, so it is the position alone that
    // withholds Click.
    button_.NotifyMouseUp(ui::kLeftButton, 0, 61, 12);
    Flags(false, false, false);
    EXPECT_GT(site_.Paints(), 0);
    EXPECT_EQ(site_.Clicks(), 0);
}

TEST_F(XpBStateTest, OtherButtonReleaseClearsFlagsWithoutRepaintOrClick) {
    // With the right button held the pointer makes the button hot and gives it the capture but
    // does not press it. The left press on the next line adds the pressed face.
    Enter(ui::kRightButton);
    button_.NotifyMouseDown(ui::kLeftButton, 0, 30, 12);
    site_.Clear();
    button_.NotifyMouseUp(ui::kRightButton, 0, 30, 12);
    Flags(false, false, false);
    EXPECT_FALSE(HasCapture());
    // Comparing the whole log proves that the release of the capture was the one recorded event,
    // with no paint or click beside it.
    EXPECT_EQ(site_.log, (std::vector<std::string>{"release"}));
    // The face still shows what it showed before: nothing repainted it.
    EXPECT_EQ(testing::FaceOf(button_.surface()), Face::Pressed);
}

TEST_F(XpBStateTest, AccessKeyClicksWithoutRepaintOnlyWhenEnabled) {
    button_.NotifyAccessKeyPress('O');
    EXPECT_EQ(site_.log, (std::vector<std::string>{"click"}));
    button_.SetEnabled(false);
    // Disabling repaints, so that entry must go before the log can be expected to stay empty.
    site_.Clear();
    button_.NotifyAccessKeyPress('O');
    EXPECT_TRUE(site_.log.empty());
}

// The keyboard on the focused button: Space presses on key down and clicks on key up, after
// the released face is painted; Enter clicks at once; other keys do nothing.
TEST_F(XpBStateTest, SpacePressesOnKeyDownAndClicksOnKeyUp) {
    button_.NotifyEnterFocus();
    site_.Clear();
    button_.NotifyKeyDown(32, 0);
    Flags(true, true, false);
    EXPECT_EQ(site_.Clicks(), 0);
    ASSERT_FALSE(site_.shown.empty());
    EXPECT_EQ(site_.shown.back().face, Face::Pressed);
    // A repeated key down must neither click nor drop the press; the key up below still finds it
    // and raises one Click.
    button_.NotifyKeyDown(32, 0);  // held: the key repeats
    EXPECT_EQ(site_.Clicks(), 0);
    site_.Clear();
    button_.NotifyKeyUp(32, 0);
    Flags(true, false, false);
    ASSERT_EQ(site_.Clicks(), 1);
    EXPECT_EQ(site_.log.back(), "click");
    EXPECT_EQ(site_.log[site_.log.size() - 2], "paint");
    EXPECT_EQ(site_.shown.back().face, Face::Raised);
    // The first key up cleared the pressed flag, so this one finds no press to complete and the
    // count stays at 1.
    button_.NotifyKeyUp(32, 0);  // a release without its press
    EXPECT_EQ(site_.Clicks(), 1);
}

// Gives the clicks expected from each half of a keystroke separately, so a key that clicks on the
// wrong half fails even when its total is right.
struct KeyCase {
    const char* name;
    std::int16_t key;
    int clicks_on_down;
    int clicks_on_up;
};

class XpBKeyTest : public XpBStateTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(XpBKeyTest, KeysClickAsAPushButtonsDo) {
    const KeyCase& c = GetParam();
    button_.NotifyEnterFocus();
    site_.Clear();
    button_.NotifyKeyDown(c.key, 0);
    EXPECT_EQ(site_.Clicks(), c.clicks_on_down);
    button_.NotifyKeyUp(c.key, 0);
    // The count runs on from the key down: Space goes from 0 to 0 + 1, Enter stays at 1 + 0, and
    // the other keys stay at 0.
    EXPECT_EQ(site_.Clicks(), c.clicks_on_down + c.clicks_on_up);
    EXPECT_FALSE(button_.IsPressed());
    EXPECT_FALSE(HasCapture());
}

INSTANTIATE_TEST_SUITE_P(Keys, XpBKeyTest,
                         ::testing::Values(KeyCase{"Space", 32, 0, 1}, KeyCase{"Enter", 13, 1, 0},
                                           KeyCase{"Letter", 'A', 0, 0}, KeyCase{"Escape", 27, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Focus lost with Space held: no Click on its release, and the face is released.
TEST_F(XpBStateTest, SpaceHeldWhenTheFocusGoesClicksNothing) {
    button_.NotifyEnterFocus();
    button_.NotifyKeyDown(32, 0);
    button_.NotifyExitFocus();
    // Focus is given back before the key up, so the missing Click is due to the lost press and not
    // to the button being without focus.
    button_.NotifyEnterFocus();
    site_.Clear();
    button_.NotifyKeyUp(32, 0);
    EXPECT_EQ(site_.Clicks(), 0);
    EXPECT_FALSE(button_.IsPressed());
}

// The keys leave the mouse's hover and capture alone.
TEST_F(XpBStateTest, KeysKeepTheMouseCapture) {
    Enter();
    button_.NotifyEnterFocus();
    ASSERT_TRUE(HasCapture());
    button_.NotifyKeyDown(32, 0);
    button_.NotifyKeyUp(32, 0);
    button_.NotifyKeyDown(13, 0);
    EXPECT_TRUE(HasCapture());
    // One click comes from releasing Space and one from pressing Enter. Neither gives up the
    // capture, unlike a left mouse release.
    EXPECT_EQ(site_.Clicks(), 2);
}

TEST_F(XpBStateTest, ADisabledButtonHearsNoMouseOrFocus) {
    button_.SetEnabled(false);
    site_.Clear();
    button_.NotifyEnterFocus();
    Enter(ui::kLeftButton);
    button_.NotifyMouseDown(ui::kLeftButton, 0, 30, 12);
    button_.NotifyMouseUp(ui::kLeftButton, 0, 30, 12);
    Flags(false, false, false);
    EXPECT_FALSE(HasCapture());
    EXPECT_TRUE(site_.log.empty());
}

// ---- whole gestures ---------------------------------------------------------------------------

TEST_F(XpBStateTest, PressMoveOffReleaseOffGivesNoClick) {
    Enter();
    button_.NotifyMouseDown(ui::kLeftButton, 0, 30, 12);
    // 70 is beyond the width of 60, so this move drops the capture, the hover and the press in one
    // step.
    button_.NotifyMouseMove(ui::kLeftButton, 0, 70, 12);
    // The face is back to normal as soon as the pointer is off.
    EXPECT_EQ(site_.shown.back().face, Face::Raised);
    EXPECT_FALSE(site_.shown.back().hot);
    button_.NotifyMouseUp(ui::kLeftButton, 0, 70, 12);
    EXPECT_EQ(site_.Clicks(), 0);
}

TEST_F(XpBStateTest, PressMoveOffAndBackWithTheLeftButtonHeldClicks) {
    Enter();
    button_.NotifyMouseDown(ui::kLeftButton, 0, 30, 12);
    button_.NotifyMouseMove(ui::kLeftButton, 0, 70, 12);
    // Leaving gave up the capture, so coming back counts as a new arrival, and the left-only mask
    // presses the button again.
    button_.NotifyMouseMove(ui::kLeftButton, 0, 30, 12);
    EXPECT_TRUE(button_.IsPressed());
    EXPECT_EQ(site_.shown.back().face, Face::Pressed);
    button_.NotifyMouseUp(ui::kLeftButton, 0, 30, 12);
    EXPECT_EQ(site_.Clicks(), 1);
    // Afterwards the next movement over the button takes the capture and the hover again.
    EXPECT_FALSE(HasCapture());
    Enter();
    EXPECT_TRUE(HasCapture());
    EXPECT_TRUE(button_.IsHot());
}

TEST_F(XpBStateTest, HoverWithTheRightButtonHeldNeverShowsThePressedFace) {
    Enter(ui::kRightButton);
    button_.NotifyMouseDown(ui::kRightButton, 0, 30, 12);
    button_.NotifyMouseMove(ui::kRightButton, 0, 31, 12);
    // Goes through every paint since the set-up, not just the last, so a pressed face shown for a
    // moment would be caught too.
    for (const auto& shown : site_.shown) {
        EXPECT_NE(shown.face, Face::Pressed);
        EXPECT_EQ(shown.band_pixel, kHover);
    }
    // The log is not cleared here; the count is kept so that the release can be shown to add no
    // paint.
    const int paints = site_.Paints();
    button_.NotifyMouseUp(ui::kRightButton, 0, 30, 12);
    Flags(false, false, false);
    EXPECT_EQ(site_.Paints(), paints);
    EXPECT_EQ(site_.Clicks(), 0);
}

TEST_F(XpBStateTest, AClickHandlerFindsTheButtonDrawnReleased) {
    // Both variables start with values the test rejects, so it also fails if the handler never
    // runs.
    Face face_in_handler = Face::Blank;
    bool pressed_in_handler = true;
    // The recorder connects to the same event as "Click", so the name has to match whatever its
    // letter case.
    button_.Connect(u"click", [&] {
        face_in_handler = testing::FaceOf(button_.surface());
        pressed_in_handler = button_.IsPressed();
    });
    Enter(ui::kLeftButton);
    button_.NotifyMouseUp(ui::kLeftButton, 0, 30, 12);
    EXPECT_EQ(face_in_handler, Face::Raised);
    EXPECT_FALSE(pressed_in_handler);
}

// ---- metrics ----------------------------------------------------------------------------------

class ResizeProbe : public XpB {
public:
    std::vector<std::string> log;
    // Number of OnResize calls now active: 1 for the outer call, 2 or more for calls made inside
    // it.
    int depth = 0;

protected:
    // Logs before calling the base class, since the base call is where the button grows and
    // triggers the nested resize. Outer entries therefore come first, and the depth falls only
    // once the nested calls have returned.
    void OnResize() override {
        ++depth;
        log.push_back("resize " + std::to_string(depth) + " " + std::to_string(Width()) + "x" +
                      std::to_string(Height()));
        XpB::OnResize();
        --depth;
    }
};

TEST(XpBMetricsTest, ASmallButtonGrowsToTenPixelsInsideItsOwnResize) {
    ResizeProbe button;
    // At 15 twips per pixel 75 twips is 5 pixels, below the minimum of 10, so the height becomes
    // 150 twips. The width of 60 pixels is left as it is.
    button.SetSize(900, 75);  // 60 x 5 pixels
    EXPECT_EQ(button.Height(), 150);
    EXPECT_EQ(button.Width(), 900);
    EXPECT_EQ(button.SurfaceHeight(), 10);
    EXPECT_EQ(button.SurfaceWidth(), 60);
    EXPECT_EQ(button.surface().height(), 10);
    // The second Resize ran inside the first.
    EXPECT_EQ(button.log, (std::vector<std::string>{"resize 1 900x75", "resize 2 900x150"}));
    // Both directions at once: width first, each nested.
    ResizeProbe tiny;
    // 30 twips is 2 pixels each way. The first call widens to 150, the resize inside it raises the
    // height to 150, and the third finds nothing left to grow.
    tiny.SetSize(30, 30);
    EXPECT_EQ(tiny.log, (std::vector<std::string>{"resize 1 30x30", "resize 2 150x30",
                                                  "resize 3 150x150"}));
    EXPECT_EQ(tiny.SurfaceWidth(), 10);
    EXPECT_EQ(tiny.SurfaceHeight(), 10);
    EXPECT_EQ(testing::FaceOf(tiny.surface()), Face::Raised);
}

TEST(XpBMetricsTest, SurfaceSizeRoundsHalfToEven) {
    XpB button;
    // The sizes are 607 and 308 twips. Divided by 15 they give 40.47, which goes down to 40, and
    // 20.53, which goes up to 21.
    button.SetSize(15 * 40 + 7, 15 * 20 + 8);  // 40.47 and 20.53 pixels
    EXPECT_EQ(button.SurfaceWidth(), 40);
    EXPECT_EQ(button.SurfaceHeight(), 21);
}

TEST(XpBMetricsTest, AnAmbientChangeRepaintsTheCornersInTheNewColour) {
    XpB button;
    button.SetSize(600, 300);
    EXPECT_EQ(button.surface().Pixel(0, 0), RGB(240, 240, 240));  // ambient default: button face
    // A COLORREF holds blue, green and red from high to low byte, so this is red 0x99, green 0x66
    // and blue 0x33.
    button.SetAmbientBackColor(0x00336699);
    EXPECT_EQ(button.surface().Pixel(0, 0), 0x00336699u);
    // 600 x 300 twips is 40 x 20 pixels, so (39, 19) is the corner opposite (0, 0).
    EXPECT_EQ(button.surface().Pixel(39, 19), 0x00336699u);
}

// ---- pictures and persisted values ------------------------------------------------------------

ui::PicturePtr SolidPicture(int w, int h, COLORREF color) {
    return gdi::Picture::FromPixels(
        w, h, std::vector<gdi::PixelA>(static_cast<std::size_t>(w * h), gdi::Opaque(color)));
}

TEST(XpBPictureTest, AssignmentSizesFromHimetricAndEmptyGivesZero) {
    XpB button;
    button.SetSize(600, 300);
    EXPECT_EQ(button.PictureWidth(), 32);  // designed default
    button.SetPicture(SolidPicture(16, 16, RGB(1, 2, 3)));
    EXPECT_EQ(button.PictureWidth(), 16);
    EXPECT_EQ(button.PictureHeight(), 16);
    // A picture that is not square shows up swapped dimensions, and a height of 1 shows whether a
    // small size is lost in conversion.
    button.SetPicture(SolidPicture(83, 1, RGB(1, 2, 3)));
    EXPECT_EQ(button.PictureWidth(), 83);
    EXPECT_EQ(button.PictureHeight(), 1);
    button.SetPicture(gdi::Picture::Empty());
    EXPECT_EQ(button.PictureWidth(), 0);
    EXPECT_EQ(button.PictureHeight(), 0);
    // Null is accepted and replaced by a picture of type None, so a caller can use the result of
    // Picture() without a null check.
    button.SetPicture(nullptr);
    ASSERT_NE(button.Picture(), nullptr);  // the slot always holds a picture
    EXPECT_EQ(button.Picture()->type(), gdi::PictureType::None);
}

TEST(XpBPropertiesTest, ReadingTakesStoredValuesAndDefaults) {
    XpB button;
    // The ambient name serves as the default caption, which the empty bag then has to produce.
    button.SetAmbientDisplayName(u"cmdCrypt");
    ui::PropertyBag empty;
    button.NotifyReadProperties(empty);
    EXPECT_EQ(button.Caption(), u"cmdCrypt");
    EXPECT_EQ(button.PictureWidth(), 32);
    EXPECT_EQ(button.PictureHeight(), 32);
    EXPECT_EQ(button.Picture()->type(), gdi::PictureType::None);
    EXPECT_TRUE(button.Enabled());
    // Reading ends with UpdateMetrics: a button with no size yet grows to 10 x 10 pixels.
    EXPECT_EQ(button.SurfaceWidth(), 10);
    EXPECT_EQ(button.SurfaceHeight(), 10);

    // The forms store their keys in lower case; stored sizes stand beside the picture's own.
    ui::PropertyBag stored;
    stored.Set(u"caption", std::u16string(u"Закодировать"));
    // Stored sizes win over the measured ones: the 16 x 16 picture below is loaded, yet both sizes
    // stay 0. Assigning a picture through SetPicture would have set them to 16.
    stored.Set(u"picturewidth", 0);
    stored.Set(u"pictureheight", 0);
    stored.Set(u"picture", SolidPicture(16, 16, RGB(9, 9, 9)));
    stored.Set(u"enabled", false);
    XpB loaded;
    loaded.SetSize(900, 360);
    loaded.NotifyReadProperties(stored);
    EXPECT_EQ(loaded.Caption(), u"Закодировать");
    EXPECT_EQ(loaded.PictureWidth(), 0);
    EXPECT_EQ(loaded.PictureHeight(), 0);
    EXPECT_EQ(loaded.Picture()->pixel_width(), 16);
    EXPECT_FALSE(loaded.Enabled());
    EXPECT_EQ(testing::FaceOf(loaded.surface()), Face::Disabled);
}

// Reading a stored Enabled value must not have the side effect of SetEnabled, which clears the
// focus, pressed and hot flags.
TEST(XpBPropertiesTest, ReadingEnabledLeavesTheFlagsAlone) {
    XpB button;
    button.SetSize(600, 300);
    button.NotifyEnterFocus();
    ui::PropertyBag stored;
    stored.Set(u"Enabled", true);
    button.NotifyReadProperties(stored);
    EXPECT_TRUE(button.HasFocus());
    ReleaseCapture();
}

TEST(XpBPropertiesTest, WritingStoresOnlyWhatDiffersInItsOrder) {
    XpB button;
    button.SetAmbientDisplayName(u"cmdClose");
    button.SetSize(600, 300);
    ui::PropertyBag bag;
    button.NotifyReadProperties(bag);
    // The caption read from the empty bag equals the ambient name, so it counts as a default and
    // is not written either.
    button.NotifyWriteProperties(bag);
    EXPECT_TRUE(bag.empty());  // everything at its default

    auto picture = SolidPicture(16, 16, RGB(9, 9, 9));
    button.SetCaption(u"Закрыть");
    // Assigning the picture also changes both sizes from 32 to 16. With the caption, the picture
    // and Enabled that makes the five entries expected below.
    button.SetPicture(picture);
    button.SetEnabled(false);
    ui::PropertyBag out;
    button.NotifyWriteProperties(out);
    ASSERT_EQ(out.entries().size(), 5u);
    EXPECT_EQ(out.entries()[0].key, u"Caption");
    EXPECT_EQ(out.entries()[1].key, u"Picture");
    EXPECT_EQ(out.entries()[2].key, u"PictureWidth");
    EXPECT_EQ(out.entries()[3].key, u"PictureHeight");
    EXPECT_EQ(out.entries()[4].key, u"Enabled");
    EXPECT_EQ(out.ReadString(u"caption", u""), u"Закрыть");
    EXPECT_EQ(out.ReadPicture(u"picture"), picture);
    // The fallback of 32 differs from the expected 16, so a missing key cannot pass unnoticed. The
    // fallback of true on the next line works the same way.
    EXPECT_EQ(out.ReadInt32(u"picturewidth", 32), 16);
    EXPECT_FALSE(out.ReadBool(u"enabled", true));

    // And it reads back to the same button.
    XpB copy;
    copy.SetAmbientDisplayName(u"cmdClose");
    copy.NotifyReadProperties(out);
    EXPECT_EQ(copy.Caption(), u"Закрыть");
    EXPECT_EQ(copy.PictureWidth(), 16);
    EXPECT_FALSE(copy.Enabled());
}

// Changes made through the setters are not reported as changes to the stored values, even though a
// later write would store them.
TEST(XpBPropertiesTest, SettingMembersDoesNotMarkStoredValuesChanged) {
    XpB button;
    button.SetSize(600, 300);
    button.SetCaption(u"OK");
    button.SetPicture(SolidPicture(4, 4, RGB(0, 0, 0)));
    button.SetEnabled(false);
    EXPECT_FALSE(button.StoredValuesChanged());
}

TEST(XpBAccessKeyTest, TheCharacterAfterASingleAmpersand) {
    XpB button;
    button.SetCaption(u"&Копировать");
    EXPECT_EQ(button.AccessKeys(), u"К");
    // The doubled ampersand stands for a literal one and is skipped, so the key comes from "&j"
    // and is returned in upper case.
    button.SetCaption(u"Tom && &jerry");
    EXPECT_EQ(button.AccessKeys(), u"J");
    // An ampersand at the very end has no character after it, so there is no access key.
    button.SetCaption(u"no key&");
    EXPECT_EQ(button.AccessKeys(), u"");
}

TEST(UserControlsTest, ClassesAreMadeByTheirProgrammaticIdentifiers) {
    // Only whether the cast yields null is compared. The temporary owner lives to the end of the
    // full expression, so the raw pointer is still valid during the cast.
    EXPECT_NE(dynamic_cast<XpB*>(CreateUserControl(u"glyvel.XpB").get()), nullptr);
    EXPECT_NE(dynamic_cast<XpB*>(CreateUserControl(u"GLYVEL.xpb").get()), nullptr);
    EXPECT_NE(dynamic_cast<CheckBoxx*>(CreateUserControl(u"glyvel.CheckBoxx").get()), nullptr);
    EXPECT_EQ(CreateUserControl(u"glyvel.Data"), nullptr);
    EXPECT_EQ(CreateUserControl(u""), nullptr);
}

// ---- handlers nested in a repaint -------------------------------------------------------------

TEST(XpBNestingTest, HandlersRunInsideTheRepaintsMessagePump) {
    XpB button;
    button.SetSize(600, 300);
    button.SetCaption(u"OK");
    int pumped = 0;
    bool nested_done = false;
    ui::ScopedMessagePump pump([&] {
        ++pumped;
        if (!nested_done) {
            // Set before the nested call. The press repaints and so pumps again, and with the flag
            // still false each pump would start another press without end.
            nested_done = true;
            button.NotifyMouseDown(ui::kLeftButton, 0, 5, 5);  // nested repaint, pressed
        }
    });
    // The outer repaint pumps once, the handler presses the button, and the repaint from that
    // press pumps again, which gives the minimum of 2.
    button.SetPicture(SolidPicture(8, 8, RGB(200, 0, 0)));
    EXPECT_GE(pumped, 2);  // every enabled repaint pumps, the nested one too
    EXPECT_TRUE(button.IsPressed());
    // The outcome is exactly a fresh repaint of the final state: no stale picture on the face.
    std::vector<COLORREF> after_nesting = button.surface().pixels();
    const RECT layout = button.PictureRect();
    // Keeps the pump handler from pressing again during Refresh, so the two images differ only if
    // the nested repaint left something behind.
    nested_done = true;
    button.Refresh();
    EXPECT_EQ(button.surface().pixels(), after_nesting);
    EXPECT_EQ(button.PictureRect().left, layout.left);
    EXPECT_EQ(button.PictureRect().top, layout.top);
    // The pressed picture sits one pixel right and down of its layout rectangle.
    EXPECT_EQ(button.surface().Pixel(layout.left + 1, layout.top + 1), RGB(200, 0, 0));
    // The layout rectangle itself does not move when the button is pressed; only the drawing is
    // shifted, so its own top left pixel must not show the picture's colour.
    EXPECT_NE(button.surface().Pixel(layout.left, layout.top), RGB(200, 0, 0));
}

}  // namespace
}  // namespace qbx::controls
