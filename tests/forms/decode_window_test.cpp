// The encoder window through its form model: layout, start-up and unload steps, every event,
// the gradient's pixels, the close sprite, and faults met while it is shown.
#include "forms/decode_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/color.h"
#include "platform/gdi/surface.h"
#include "platform/runtime_error.h"
#include "platform/text/rounding.h"
#include "platform/ui/message_pump.h"
#include "resources/pictures.h"
#include "tests/support/form_fixture.h"

namespace qbx::forms {
namespace {

using testing::ButtonDesign;
using testing::DesignOf;
using testing::Edges;
using testing::FormsTest;
using testing::Press;
using testing::U8;

// The link for address "a@b" and text "Hi". Each character becomes a decimal reference to its
// code: a is 97, @ is 64, b is 98, H is 72 and i is 105.
const std::u16string kLinkABHi = u"<A HREF=\"mailto:&#97;&#64;&#98;\">&#72;&#105;</A>";

class DeCodeTest : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        ui::EnsureApplication();  // before the buttons' surfaces, as the module does
        window_ = std::make_unique<FrmDeCode>();
    }
    void TearDown() override {
        window_.reset();
        FormsTest::TearDown();
    }
    // Loads the window (running its start-up step) and returns it.
    FrmDeCode& Loaded() {
        window_->form().Load();
        return *window_;
    }
    bool WindowLoaded() const { return window_->form().Loaded(); }
    // Shows the window modally; `step` runs while it is shown.
    std::optional<std::u16string> Show(std::function<void(FrmDeCode&)> step) {
        presenter_->Then([this, step](ui::Form&) { step(*window_); });
        return window_->ShowModal();
    }

    std::unique_ptr<FrmDeCode> window_;
};

// ---- layout -----------------------------------------------------------------------------------

TEST_F(DeCodeTest, AFramelessWindowOfTheDesignedSize) {
    ui::Form& form = Loaded().form();
    EXPECT_EQ(form.GetBorderStyle(), ui::BorderStyle::FixedDialog);
    EXPECT_EQ(form.Caption(), u"");
    EXPECT_FALSE(form.ShowInTaskbar());
    EXPECT_EQ(form.ClientWidthPixels(), 250);
    // At 15 twips to the pixel this is 176 x 15 = 2640 twips, the height used in the gradient
    // tests; the width is 250 x 15 = 3750.
    EXPECT_EQ(form.ClientHeightPixels(), 176);
    EXPECT_EQ(form.GetStartUpPosition(), ui::StartUpPosition::CenterOwner);
}

TEST_F(DeCodeTest, ControlsSitAtTheirDesignedPixels) {
    FrmDeCode& w = Loaded();
    struct Case {
        const ui::Control* control;
        std::vector<LONG> expected;  // client pixels: left, top, right, bottom
    };
    // The XpB buttons are user controls and have no rectangle of their own on the form. Their host
    // control has it, so the table stores the host.
    auto host = [&](const ui::UserControl& c) -> const ui::Control* { return &w.form().HostOf(c); };
    // Right and bottom are exclusive: P0 spans 247 - 230 = 17 by 15 - 2 = 13 pixels, the size of
    // the surface in the sprite test.
    const Case cases[] = {
        {&w.txtAddr, {44, 21, 246, 40}},    {&w.txtText, {44, 41, 246, 60}},
        {&w.txtResult, {44, 83, 245, 152}}, {&w.P0, {230, 2, 247, 15}},
        {host(w.cmdClose), {45, 155, 108, 174}}, {host(w.cmdPast), {112, 155, 245, 174}},
        {host(w.cmdCrypt), {145, 62, 246, 81}},  {host(w.cmdCopy), {6, 118, 41, 151}},
        {host(w.cmdHelp), {6, 155, 41, 174}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Edges(w.form().ClientRectOf(*c.control)), c.expected) << U8(c.control->Name());
    }
}

TEST_F(DeCodeTest, ButtonsCaptionsAndPictures) {
    FrmDeCode& w = Loaded();
    struct Case {
        const controls::XpB& button;
        ButtonDesign design;
        bool enabled;
    };
    // cmdPast and cmdCopy start disabled because the result box is empty and there is nothing to
    // insert or copy yet.
    const Case cases[] = {
        {w.cmdClose, {"Закрыть", 0, 0}, true},
        {w.cmdPast, {"Вставить в Quillbox", 0, 0}, false},
        {w.cmdCrypt, {"Зашифровать", 0, 0}, true},
        {w.cmdCopy, {"", 16, 16}, false},
        {w.cmdHelp, {"?", 0, 0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesignOf(c.button), c.design);
        EXPECT_EQ(c.button.Enabled(), c.enabled) << c.design.caption;
        // The button and its host each have an Enabled state, and the two must agree, or a button
        // could look disabled and still take part in the tab order.
        EXPECT_EQ(w.form().HostOf(c.button).Enabled(), c.enabled) << c.design.caption;
    }
    EXPECT_EQ(w.Header.Caption(), u" Glyphveil");
    EXPECT_EQ(w.L0.ToolTipText(), kDecimalToolTip);
    EXPECT_EQ(w.L1.ToolTipText(), kDecimalToolTip);
    EXPECT_FALSE(w.form().HostOf(w.chJava).Visible());
    EXPECT_EQ(w.chJava.Caption(), u"Java-скрипты");
}

TEST_F(DeCodeTest, TabOrderStartsAtTheAddressAndPassesOverDisabledButtons) {
    FrmDeCode& w = Loaded();
    ui::Form& form = w.form();
    ASSERT_EQ(form.InitialFocus(), &w.txtAddr);
    form.FocusControl(w.txtAddr);
    std::vector<std::string> order;
    // Six steps lead back to txtAddr. cmdPast and cmdCopy are passed over while they are disabled,
    // so cmdClose follows txtResult here; with a result in the box cmdPast comes between them.
    for (int i = 0; i < 6; ++i) order.push_back(U8(form.FocusNext()->Name()));
    EXPECT_EQ(order, (std::vector<std::string>{"txtResult", "cmdClose", "cmdCrypt", "cmdHelp",
                                               "txtText", "txtAddr"}));
    w.txtResult.SetText(u"x");  // enables cmdPast (3) and cmdCopy (6)
    form.FocusControl(w.txtResult);
    EXPECT_EQ(U8(form.FocusNext()->Name()), "cmdPast");
}

// ---- start-up -----------------------------------------------------------------------------------

struct StartUpCase {
    const char* name;
    // nullopt leaves the store without a record, which turns the gradient on; a record of one
    // space turns it off.
    std::optional<std::u16string> stored;
    std::u16string address;
    bool gradient;
};

class DeCodeStartUpTest : public DeCodeTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(DeCodeStartUpTest, TheRecordGivesTheAddressAndTheGradient) {
    const StartUpCase& c = GetParam();
    if (c.stored) StoreOptions(*c.stored);
    FrmDeCode& w = Loaded();
    // Compared as UTF-8 so that a failure prints readable text.
    EXPECT_EQ(U8(w.txtAddr.Text()), U8(c.address));
    EXPECT_EQ(w.txtText.Text(), u"");
    EXPECT_EQ(w.txtResult.Text(), u"");
    // Row 100 at x = 2 px (its last line is y = 1507, amount -29): the gradient, or the face.
    const COLORREF expected = c.gradient ? RGB(226, 226, 217) : RGB(240, 240, 240);
    EXPECT_EQ(w.form().surface().Pixel(2, 100), expected);
}

const StartUpCase kStartUpCases[] = {
    {"NothingStored", std::nullopt, u"", true},
    {"BothWithAddress", u"+FILL,+ADR=me@example.org", u"me@example.org", true},
    {"AddressOnly", u",+ADR=me@example.org", u"me@example.org", false},
    {"GradientOnly", u"+FILL", u"", true},
    {"Neither", u" ", u"", false},
};

INSTANTIATE_TEST_SUITE_P(Records, DeCodeStartUpTest, ::testing::ValuesIn(kStartUpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GradientAmount, SinglePrecisionStepDecidesTheRounding) {
    struct Case {
        std::int32_t y;
        std::int32_t amount;
    };
    // 660 is a quarter of 2640, so the exact amount is -12.5, a tie that half-even rounding would
    // take to -12. The float nearest to 50 / 2640 is slightly too large and pushes the product
    // past the tie, hence -13. A step kept in double precision could change this row. The pairs
    // 237 and 238, and 659 and 660, stand on the two sides of a change.
    const Case cases[] = {{210, -4}, {237, -4}, {238, -5}, {659, -12}, {660, -13},
                          {1320, -25}, {2639, -50}, {2640, -50}};
    for (const Case& c : cases) EXPECT_EQ(GradientAmount(c.y, 2640.0f), c.amount) << c.y;
}

TEST_F(DeCodeTest, GradientRowsAtTwoPixels) {
    FrmDeCode& w = Loaded();
    const gdi::Surface& background = w.form().surface();
    struct Case {
        int row;
        COLORREF color;
    };
    // A pixel row takes the colour of its last twip line: row 14 of lines 210 to 217 (-4), row
    // 44 of lines 653 to 667 (-13), row 60 ends at 907 (-17), row 88 at 1327 (-25), row 120 at
    // 1807 (-34), row 150 at 2257 (-43), row 175 at 2632 (-50). Blue moves by blue x amount / 192.
    const Case cases[] = {{13, RGB(240, 240, 240)},  {14, RGB(251, 251, 250)},
                          {44, RGB(242, 242, 238)},  {60, RGB(238, 238, 233)},
                          {88, RGB(230, 230, 222)},  {120, RGB(221, 221, 210)},
                          {150, RGB(212, 212, 198)}, {175, RGB(205, 205, 189)}};
    // Row 60 traced: the amount -17 takes red and green from 255 to 238. Blue loses 17 x 255 / 192
    // = 22.6, of which the fraction is dropped, so it ends at 255 - 22 = 233. Row 13 lies above
    // twip 210 (14 x 15), where the gradient starts, and keeps the face colour.
    for (const Case& c : cases) EXPECT_EQ(background.Pixel(2, c.row), c.color) << c.row;
}

TEST(PaintGradient, ShowsWhatALineForEveryTwipShows) {
    // The heights cover a whole number of pixel rows, a last row that is cut short, and a fraction
    // that has to be rounded: 3000.5 goes to the even 3000.
    for (const float height : {2640.0f, 2647.0f, 3000.5f}) {
        // The spare rows below the height show any painting beyond the last line: 2640 gives 176 +
        // 2 = 178 rows.
        const int rows = static_cast<int>(height / 15) + 2;
        gdi::Surface painted(250, rows), every_twip(250, rows);
        painted.SetScaleMode(gdi::ScaleMode::Twips);
        every_twip.SetScaleMode(gdi::ScaleMode::Twips);
        PaintGradient(painted, 3750, height);
        // The reference draws a line for each twip. About fifteen of them fall on one pixel row
        // and the last one wins, so PaintGradient has to pick the colour of that last line to
        // match.
        for (std::int32_t y = 210; y <= static_cast<std::int32_t>(text::RoundHalfEven(height)); ++y)
            every_twip.Line(0, y, 3750, y, controls::ShiftColor(0xFFFFFF, GradientAmount(y, height)));
        EXPECT_EQ(painted.pixels(), every_twip.pixels()) << height;
    }
}

TEST_F(DeCodeTest, TheHeaderAndItsLinesCoverTheTopOfTheGradient) {
    FrmDeCode& w = Loaded();
    gdi::Surface client(250, 176);
    // This paints the controls over the background, while form().surface() holds the background
    // alone. Where a control is transparent the two must agree.
    w.form().PaintClient(client);
    EXPECT_EQ(client.Pixel(2, 0), RGB(0, 0, 128));    // Line(1)
    EXPECT_EQ(client.Pixel(0, 5), RGB(0, 0, 128));    // Line(3)
    EXPECT_EQ(client.Pixel(5, 16), RGB(0, 0, 64));    // Line(2), the header's lower edge
    EXPECT_EQ(client.Pixel(227, 5), RGB(0, 0, 64));   // Line(0)
    EXPECT_EQ(client.Pixel(200, 8), RGB(212, 212, 212));  // the header's face
    EXPECT_EQ(client.Pixel(3, 44), w.form().surface().Pixel(3, 44));  // L(1) is transparent
    EXPECT_EQ(client.Pixel(50, 63), RGB(224, 224, 224));  // Label1 inside Shape1
    EXPECT_EQ(client.Pixel(44, 61), RGB(0, 0, 0));        // Shape1's outline
}

// ---- events -------------------------------------------------------------------------------------

TEST_F(DeCodeTest, EncodeFillsTheResultAndEnablesCopyAndInsert) {
    FrmDeCode& w = Loaded();
    w.txtAddr.SetText(u"a@b");
    w.txtText.SetText(u"Hi");
    // Repaints pump too; the encoder pumps once per character, while the busy text shows.
    int busy = 0;
    // Installed after both boxes are filled. The comparison adds 1 for each pump that finds the
    // busy text in the box.
    ui::ScopedMessagePump pump([&] { busy += w.txtResult.Text() == u"Идет шифрование..."; });
    Press(w.cmdCrypt);
    EXPECT_EQ(U8(w.txtResult.Text()), U8(kLinkABHi));
    // "a@b" and "Hi" make five characters and so five pumps. Repaints can add more, which is why
    // this is a lower bound.
    EXPECT_GE(busy, 5);
    EXPECT_TRUE(w.cmdCopy.Enabled());
    EXPECT_TRUE(w.cmdPast.Enabled());
    // The buttons follow the box's text through its change event, so clearing it by hand disables
    // them just as a new result enables them.
    w.txtResult.SetText(u"");  // the user deletes it all
    EXPECT_FALSE(w.cmdCopy.Enabled());
    EXPECT_FALSE(w.cmdPast.Enabled());
}

TEST_F(DeCodeTest, EncodeWithAnEmptyAddressChangesNothing) {
    FrmDeCode& w = Loaded();
    w.txtText.SetText(u"text");
    w.txtResult.SetText(u"kept");
    Press(w.cmdCrypt);
    EXPECT_EQ(w.txtResult.Text(), u"kept");
}

TEST_F(DeCodeTest, CopyPutsExactlyTheResultOnTheClipboard) {
    FrmDeCode& w = Loaded();
    w.txtResult.SetText(u"x");
    Press(w.cmdCopy);
    // The clipboard is cleared before the text is set, and the order of the recorded calls is part
    // of the check.
    EXPECT_EQ(clipboard_->calls, (std::vector<std::string>{"clear", "set"}));
    EXPECT_EQ(clipboard_->text, u"x");
}

TEST_F(DeCodeTest, CopyWithAClipboardThatRefusesLeavesTheWindowAsItWas) {
    FrmDeCode& w = Loaded();
    w.txtResult.SetText(u"x");
    clipboard_->fails = true;
    Press(w.cmdCopy);
    // The refusal comes at the clear, so no "set" follows, and the failure does not leave the
    // click handler.
    EXPECT_EQ(clipboard_->calls, (std::vector<std::string>{"clear"}));
    EXPECT_EQ(w.txtResult.Text(), u"x");
    EXPECT_TRUE(w.form().Loaded());
}

TEST_F(DeCodeTest, HelpShowsTheMessageAndLeavesTheWindowUnchanged) {
    FrmDeCode& w = Loaded();
    w.txtAddr.SetText(u"a@b");
    Press(w.cmdHelp);
    ASSERT_EQ(boxes_->shown.size(), 1u);
    const ui::MsgBoxRequest& box = boxes_->shown[0];
    EXPECT_EQ(U8(box.text), U8(kDeCodeHelpText));
    EXPECT_EQ(box.title, u"Glyphveil");
    EXPECT_EQ(box.icon, ui::MsgBoxRequest::Icon::Information);
    EXPECT_FALSE(box.ok_cancel);
    EXPECT_EQ(w.txtAddr.Text(), u"a@b");
    EXPECT_TRUE(w.form().Loaded());
    // Two line breaks at the end, an empty line after the third.
    EXPECT_TRUE(box.text.ends_with(u"HTML код.\r\n\r\n"));
    EXPECT_NE(box.text.find(u"подписывались).\r\n\r\nПростое"), std::u16string::npos);
}

TEST_F(DeCodeTest, InsertHandsTheResultOverAndHides) {
    const auto inserted = Show([](FrmDeCode& w) {
        w.txtResult.SetText(u"any text");
        Press(w.cmdPast);
    });
    EXPECT_EQ(inserted, u"any text");
    ASSERT_TRUE(WindowLoaded());
    EXPECT_FALSE(window_->form().Visible());
}

TEST_F(DeCodeTest, HiddenAndShownAgainKeepsEverythingAndSkipsTheStartUp) {
    StoreOptions(u"+FILL,+ADR=first@x");
    // cmdClose hides the window without unloading it, so the boxes keep their texts for the second
    // showing, though no text is returned.
    EXPECT_EQ(Show([](FrmDeCode& w) {
                  w.txtText.SetText(u"Hi");
                  w.txtAddr.SetText(u"a@b");
                  Press(w.cmdCrypt);
                  Press(w.cmdClose);
              }),
              std::nullopt);
    StoreOptions(u",+ADR=changed@x");  // not read again while the window stays loaded
    EXPECT_EQ(StoredOptions(), ",+ADR=changed@x");
    // If the start-up step ran again, the address would be "changed@x" and the other two boxes
    // would be empty.
    const auto second = Show([](FrmDeCode& w) {
        EXPECT_EQ(w.txtAddr.Text(), u"a@b");
        EXPECT_EQ(w.txtText.Text(), u"Hi");
        EXPECT_EQ(U8(w.txtResult.Text()), U8(kLinkABHi));
        EXPECT_TRUE(w.cmdPast.Enabled());
        Press(w.cmdPast);
    });
    EXPECT_EQ(second, kLinkABHi);
    EXPECT_EQ(StoredOptions(), ",+ADR=changed@x");  // hiding writes nothing
}

// Escape hides the window as "Закрыть" does, from any control; Enter keeps its meaning (it
// presses the focused button, here the encode button).
TEST_F(DeCodeTest, EscapeClosesAsTheCloseButtonDoesAndEnterPressesTheFocusedButton) {
    StoreOptions(u"+FILL,+ADR=");
    EXPECT_EQ(Show([](FrmDeCode& w) {
                  w.txtAddr.SetText(u"a@b");
                  w.txtText.SetText(u"Hi");
                  w.form().FocusControl(w.form().HostOf(w.cmdCrypt));
                  w.form().KeyDown(13);
                  EXPECT_EQ(U8(w.txtResult.Text()), U8(kLinkABHi));
                  EXPECT_TRUE(w.form().Visible());
                  w.form().FocusControl(w.txtResult);
                  w.form().KeyDown(27);
                  EXPECT_FALSE(w.form().Visible());
              }),
              std::nullopt);
    ASSERT_TRUE(WindowLoaded());                    // hidden, not unloaded
    EXPECT_EQ(StoredOptions(), "+FILL,+ADR=");        // so the unload step did not run
    EXPECT_EQ(U8(window_->txtResult.Text()), U8(kLinkABHi));
}

// The focus is on the address each time the window is shown, wherever it was when the window
// was hidden.
TEST_F(DeCodeTest, EveryShowingStartsWithTheFocusOnTheAddress) {
    ui::Control* first = nullptr;
    Show([&](FrmDeCode& w) {
        first = w.form().FocusedControl();
        w.txtResult.SetText(u"x");
        ASSERT_TRUE(w.form().FocusControl(w.form().HostOf(w.cmdPast)));
        Press(w.cmdPast);
    });
    EXPECT_EQ(first, &window_->txtAddr);
    ui::Control* second = nullptr;
    Show([&](FrmDeCode& w) {
        second = w.form().FocusedControl();
        ASSERT_TRUE(w.form().FocusControl(w.form().HostOf(w.cmdClose)));
        Press(w.cmdClose);
    });
    EXPECT_EQ(second, &window_->txtAddr);
    Show([&](FrmDeCode& w) {
        EXPECT_EQ(w.form().FocusedControl(), &w.txtAddr);
        Press(w.cmdClose);
    });
}

struct UnloadCase {
    const char* name;
    std::u16string stored;
    std::string expected;
};

class DeCodeUnloadTest : public DeCodeTest, public ::testing::WithParamInterface<UnloadCase> {};

TEST_P(DeCodeUnloadTest, TheRightClickOnTheHeaderUnloadsAndWritesTheAddressBack) {
    const UnloadCase& c = GetParam();
    StoreOptions(c.stored);
    const auto result = Show([](FrmDeCode& w) {
        w.txtAddr.SetText(u"new@x");
        w.form().MouseDown(100, 8, ui::kRightButton);  // on the header
        w.form().MouseUp(100, 8, ui::kRightButton);
    });
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(WindowLoaded());
    EXPECT_EQ(StoredOptions(), c.expected);
    EXPECT_EQ(presenter_->UnfinishedShowings(), 0);
}

// The address is written back when the stored record has the address part; without it the record
// stays as it was. In the last row the old address itself holds "+ADR=". Everything after the
// first marker is replaced, which gives "+FILL,+ADR=new@x" and not "+FILL,+ADR=a+ADR=new@x".
const UnloadCase kUnloadCases[] = {
    {"Both", u"+FILL,+ADR=old@x", "+FILL,+ADR=new@x"},
    {"AddressOnly", u",+ADR=old@x", ",+ADR=new@x"},
    {"GradientOnlyWritesNothing", u"+FILL", "+FILL"},
    {"NeitherWritesNothing", u" ", " "},
    {"AddressHoldingTheMarker", u"+FILL,+ADR=a+ADR=b", "+FILL,+ADR=new@x"},
};

INSTANTIATE_TEST_SUITE_P(Records, DeCodeUnloadTest, ::testing::ValuesIn(kUnloadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeCodeTest, ARightPressOnTheHeaderDoesNotMoveTheWindowALeftPressDoes) {
    Show([](FrmDeCode& w) {
        w.form().MouseDown(100, 8, ui::kRightButton);
        w.form().MouseDown(100, 8, ui::kLeftButton);
        w.form().MouseUp(100, 8, ui::kLeftButton);
        w.form().MouseUp(100, 8, ui::kRightButton);  // unloads
    });
    int moves = 0;
    // The comparison counts as 0 or 1. One move is expected for the left press and none for the
    // right ones.
    for (const std::string& line : presenter_->Log()) moves += line == "move frmDeCode";
    EXPECT_EQ(moves, 1);
}

TEST_F(DeCodeTest, TheCloseSpriteFlipsAndItsClickUnloads) {
    FrmDeCode& w = Loaded();
    // Stored after the load, so the window started without a record. The unload reads the store
    // afresh, finds the address part and writes the address into it.
    StoreOptions(u"+FILL,+ADR=");
    ui::PictureBox& box = w.P0;
    box.MouseDown(8, 6, ui::kLeftButton);
    // The sprite holds two frames 18 pixels apart, and moving it left by 18 brings the pressed one
    // into view.
    EXPECT_EQ(w.SpriteLeft(), -18);
    box.MouseMove(40, 40, ui::kLeftButton);
    box.MouseUp(40, 40, ui::kLeftButton);  // released outside: no click
    EXPECT_EQ(w.SpriteLeft(), 0);
    box.MouseDown(8, 6, ui::kRightButton);
    // A full right click moves the sprite to -18 and back to 0, but it is no click for the box, so
    // the window stays loaded.
    box.MouseUp(8, 6, ui::kRightButton);   // flips twice
    EXPECT_EQ(w.SpriteLeft(), 0);
    EXPECT_TRUE(w.form().Loaded());
    w.txtAddr.SetText(u"kept@x");
    box.Click(8, 6);
    EXPECT_FALSE(w.form().Loaded());
    EXPECT_EQ(StoredOptions(), "+FILL,+ADR=kept@x");
}

TEST_F(DeCodeTest, ADoubleClickOnTheSpriteUnloadsToo) {
    FrmDeCode& w = Loaded();
    w.P0.DblClick(8, 6);
    EXPECT_FALSE(w.form().Loaded());
}

TEST_F(DeCodeTest, TheCloseBoxShowsAWindowOntoTheSprite) {
    FrmDeCode& w = Loaded();
    const auto sprite = gdi::Picture::LoadFromMemory(resources::CloseSpriteGif());
    // The box measures 17 by 13 pixels, one less across than the distance between the frames.
    gdi::Surface shown(17, 13);
    for (int frame : {0, 1}) {
        SCOPED_TRACE(frame);
        w.P0.PaintBox(shown);
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 17; ++x) {
                // Frame 1 starts at column 18, so x = 15 there is column 33, already past the
                // sprite's right edge. That column and the next show the box's own grey. The
                // sprite sits one pixel higher than the box, hence y + 1 below.
                const int sx = x + 18 * frame;
                const COLORREF expected = sx < 33 ? gdi::ColorOf(sprite->PixelAt(sx, y + 1))
                                                  : RGB(224, 224, 224);
                // An ASSERT, so that a wrong offset stops at its first pixel and does not report
                // up to 221 of them.
                ASSERT_EQ(shown.Pixel(x, y), expected) << x << "," << y;
            }
        }
        w.P0.MouseDown(8, 6, ui::kLeftButton);  // shows the pressed frame
    }
}

// ---- faults -----------------------------------------------------------------------------------

TEST_F(DeCodeTest, AFailedStartUpLeavesNothingLoadedAndTheNextLoadStartsAgain) {
    StoreOptions(u"+FILL,+ADR=me@x");
    SetSwitch(u"yes");
    try {
        window_->form().Load();
        ADD_FAILURE() << "loaded";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 13);
    }
    EXPECT_FALSE(WindowLoaded());
    SetSwitch(u"0");
    EXPECT_EQ(Loaded().txtAddr.Text(), u"me@x");
}

TEST_F(DeCodeTest, UnloadingWithAFailingStoreClosesAndWritesNothing) {
    StoreOptions(u"+FILL,+ADR=old@x");
    Show([](FrmDeCode& w) {
        w.txtAddr.SetText(u"new@x");
        SetSwitch(u"");  // unreadable now
        w.form().MouseDown(100, 8, ui::kRightButton);
        w.form().MouseUp(100, 8, ui::kRightButton);
    });
    EXPECT_FALSE(WindowLoaded());
    EXPECT_EQ(StoredOptions(), "+FILL,+ADR=old@x");
}

TEST_F(DeCodeTest, ClosedByTheWindowManagerWhileAnEncodeRuns) {
    StoreOptions(u"+FILL,+ADR=");
    // The window manager's close arrives while the encoder pumps.
    ui::ScopedMessagePump pump([&] {
        FrmDeCode* w = window_.get();
        if (w->form().Loaded() && w->txtResult.Text() == u"Идет шифрование...") w->form().RequestClose();
    });
    const auto result = Show([](FrmDeCode& w) {
        w.txtAddr.SetText(u"abcdef");
        Press(w.cmdCrypt);
        // The encode ran to its end inside the unloaded window.
        EXPECT_EQ(w.txtResult.Text().substr(0, 8), u"<A HREF=");
    });
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(WindowLoaded());
    EXPECT_EQ(StoredOptions(), "+FILL,+ADR=abcdef");
    EXPECT_EQ(presenter_->UnfinishedShowings(), 0);
}

// While the encoder runs the result box shows the busy text, which is no result: copy and
// insert stay disabled until the link is in the box, so neither can take the busy text.
TEST_F(DeCodeTest, CopyAndInsertWaitForTheLinkWhileAnEncodeRuns) {
    int busyPumps = 0;
    bool enabledWhileBusy = false;
    const auto result = Show([&](FrmDeCode& w) {
        ui::ScopedMessagePump pump([&] {
            if (w.txtResult.Text() != u"Идет шифрование...") return;
            ++busyPumps;
            enabledWhileBusy = enabledWhileBusy || w.cmdCopy.Enabled() || w.cmdPast.Enabled();
            // The buttons are pressed at the first busy pump alone; the later ones just watch the
            // enabled states.
            if (busyPumps != 1) return;
            Press(w.cmdCopy);
            Press(w.cmdPast);
        });
        w.txtAddr.SetText(u"abc");
        Press(w.cmdCrypt);
        if (!w.form().Visible()) return;  // insert ran while the encoder did
        EXPECT_TRUE(w.cmdCopy.Enabled());
        EXPECT_TRUE(w.cmdPast.Enabled());
        Press(w.cmdPast);
    });
    // Without this the test would pass even if the pump had never met the busy text.
    EXPECT_GT(busyPumps, 0);
    EXPECT_FALSE(enabledWhileBusy);
    EXPECT_EQ(clipboard_->calls, std::vector<std::string>{});
    // With no link text the link is still complete: the element is there with nothing between its
    // tags.
    EXPECT_EQ(result, u"<A HREF=\"mailto:&#97;&#98;&#99;\"></A>");
}

// A second encode disables them again until its own link is in.
TEST_F(DeCodeTest, ASecondEncodeDisablesCopyAndInsertUntilItsLink) {
    FrmDeCode& w = Loaded();
    w.txtAddr.SetText(u"a@b");
    w.txtText.SetText(u"Hi");
    Press(w.cmdCrypt);
    // The buttons must be enabled beforehand, or the second encode would have nothing to disable
    // and the check below would prove nothing.
    ASSERT_TRUE(w.cmdCopy.Enabled());
    bool enabledWhileBusy = false;
    ui::ScopedMessagePump pump([&] {
        if (w.txtResult.Text() == u"Идет шифрование...")
            enabledWhileBusy = enabledWhileBusy || w.cmdCopy.Enabled() || w.cmdPast.Enabled();
    });
    Press(w.cmdCrypt);
    EXPECT_FALSE(enabledWhileBusy);
    EXPECT_EQ(U8(w.txtResult.Text()), U8(kLinkABHi));
    EXPECT_TRUE(w.cmdCopy.Enabled());
    EXPECT_TRUE(w.cmdPast.Enabled());
}

TEST_F(DeCodeTest, LongAndMalformedTextsEncode) {
    FrmDeCode& w = Loaded();
    // A 100k-character address and a link text with lone surrogate halves.
    w.txtAddr.SetText(std::u16string(100000, u'a'));
    w.txtText.SetText(std::u16string(u"x\xD800y\xDC00", 4));
    Press(w.cmdCrypt);
    const std::u16string& link = w.txtResult.Text();
    EXPECT_EQ(link.size(), 16u + 100000 * 5 + 2 + (6 + 8 + 6 + 8) + 4);
    EXPECT_TRUE(link.ends_with(u">&#120;&#55296;&#121;&#56320;</A>"));
    // A megabyte selection's text goes into the box whole.
    const std::u16string big(1 << 20, u'z');
    w.txtText.SetText(big);
    EXPECT_EQ(w.txtText.Text().size(), big.size());
}

}  // namespace
}  // namespace qbx::forms
