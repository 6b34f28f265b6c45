// Windowless elements on a form and in a picture box: what they paint, pixel by pixel, and which
// element the mouse reaches. No display: text is drawn by the fixed-cell engine (6 x 10 cells).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"
#include "platform/ui/form.h"
#include "platform/ui/picture_box.h"

namespace qbx::ui {
namespace {

// Builds small forms and picture boxes, adds labels, images, lines and shapes, and checks the
// painted pixels, the hit element and the events raised. The fixture owns one form and one
// surface. Each look at the form repaints it into that surface, so a test changes an element and
// then simply looks again. The order in which elements are added is their stacking order, for
// painting as for the mouse. Form positions are given in twips, 15 to a pixel, while pixels and
// mouse points are counted in pixels; the picture box tests use pixels throughout.
constexpr COLORREF kFormColor = RGB(10, 20, 30);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kInk = RGB(1, 2, 3);

// The colour setters take a signed 32-bit value. An RGB value fills only the low 24 bits, so the
// cast never makes it negative.
std::int32_t Rgb(COLORREF c) { return static_cast<std::int32_t>(c); }

// A 20 x 10 pixel form (300 x 150 twips).
class ElementsTest : public ::testing::Test {
protected:
    ElementsTest() {
        form.SetClientSize(300, 150);
        form.SetBackColor(Rgb(kFormColor));
    }
    // What the client area shows.
    const gdi::Surface& Shown() {
        // Paints afresh on each call, so changes made since the last look are included. The
        // returned reference is to the fixture's own surface, and a later call overwrites what an
        // earlier reference shows.
        form.PaintClient(shown);
        return shown;
    }
    // The columns of row y that show `color`.
    std::vector<int> ColumnsOf(int y, COLORREF color) {
        std::vector<int> xs;
        // One paint serves the whole row. Calling Shown() inside the loop would repaint the form
        // for each pixel.
        const gdi::Surface& s = Shown();
        for (int x = 0; x < s.width(); ++x)
            if (s.Pixel(x, y) == color) xs.push_back(x);
        return xs;
    }

    Form form;
    // Starts empty; painting gives it the size of the client area, which is why the loops can rely
    // on its width.
    gdi::Surface shown{0, 0};
};

TEST_F(ElementsTest, LaterElementsPaintOverEarlierOnes) {
    auto& bottom = form.Add<Label>(u"bottom");
    bottom.SetBounds(0, 0, 150, 150);  // x 0..9
    bottom.SetBackColor(Rgb(kRed));
    auto& top = form.Add<Label>(u"top");
    top.SetBounds(75, 0, 150, 150);  // x 5..14
    top.SetBackColor(Rgb(kGreen));
    auto& line = form.Add<Line>(u"line");
    line.SetPoints(105, 0, 105, 150);  // x 7, rows 0..10 (the last one outside)
    line.SetBorderColor(Rgb(kBlue));

    // Row 3 is crossed by all three elements. x 4 has only the red label, x 5 is in both labels
    // and shows the later one, x 7 has the line over both, x 14 is the green label's last column,
    // and x 15 is bare form.
    const gdi::Surface& s = Shown();
    EXPECT_EQ(s.Pixel(4, 3), kRed);
    EXPECT_EQ(s.Pixel(5, 3), kGreen);
    EXPECT_EQ(s.Pixel(7, 3), kBlue);
    EXPECT_EQ(s.Pixel(14, 3), kGreen);
    EXPECT_EQ(s.Pixel(15, 3), kFormColor);
}

TEST_F(ElementsTest, TheTopmostElementThatTakesTheMouseIsHit) {
    auto& under = form.Add<Label>(u"under");
    under.SetBounds(0, 0, 150, 150);
    // No picture is set, so it is the image's bounds that take the mouse, not any painted pixel.
    auto& over = form.Add<Image>(u"over");
    over.SetBounds(75, 0, 150, 150);
    auto& shape = form.Add<Shape>(u"shape");  // on top of both, but lets the mouse through
    shape.SetBounds(0, 0, 300, 150);
    auto& line = form.Add<Line>(u"line");
    // 45 twips is row 3, the row of each point tested below, so the line, too, has to let the
    // mouse through.
    line.SetPoints(0, 45, 300, 45);

    EXPECT_EQ(form.HitTest(2, 3), &under);
    EXPECT_EQ(form.HitTest(6, 3), &over);
    EXPECT_EQ(form.HitTest(6, 3), &over);
    // Only the shape and the line are here, and neither takes the mouse.
    EXPECT_EQ(form.HitTest(17, 3), nullptr);
    // A hidden element no longer covers the one below it, so the same point now reaches the label.
    over.SetVisible(false);
    EXPECT_EQ(form.HitTest(6, 3), &under);
    // The image is still hidden, so with the label disabled nothing at this point takes the mouse.
    under.SetEnabled(false);
    EXPECT_EQ(form.HitTest(6, 3), nullptr);
}

TEST_F(ElementsTest, TransparentLabelsLetTheBackgroundShowAndOpaqueOnesFillTheirBox) {
    auto& label = form.Add<Label>(u"L");
    label.SetBounds(0, 0, 300, 150);
    label.SetBackColor(Rgb(kRed));
    label.SetForeColor(Rgb(kInk));
    label.SetCaption(u"a");
    EXPECT_EQ(Shown().Pixel(0, 0), kInk);   // the glyph's box
    EXPECT_EQ(Shown().Pixel(10, 5), kRed);  // behind no glyph
    // The red back colour stays set but is no longer painted; the glyph keeps its ink.
    label.SetBackStyle(BackStyle::Transparent);
    EXPECT_EQ(Shown().Pixel(0, 0), kInk);
    EXPECT_EQ(Shown().Pixel(10, 5), kFormColor);
}

TEST_F(ElementsTest, LabelCaptionsAlignWithinTheirBox) {
    // Two glyph cells of 6 pixels (5 inked) in a box 14 pixels wide starting at x 3.
    struct Case {
        Alignment alignment;
        std::vector<int> ink;
    };
    // The box covers x 3 to 16 and the text is 12 pixels wide, which leaves 2 spare. Left starts
    // at 3, right at 3 + 2 = 5, and centred at 3 + 1 = 4. The gap in each list, such as x 8 for
    // left, is the sixth, uninked column of the first cell.
    const Case cases[] = {
        {Alignment::Left, {3, 4, 5, 6, 7, 9, 10, 11, 12, 13}},
        {Alignment::Right, {5, 6, 7, 8, 9, 11, 12, 13, 14, 15}},
        {Alignment::Center, {4, 5, 6, 7, 8, 10, 11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        // Each case needs its own form. The labels are transparent, so on a shared form the ink of
        // earlier cases would still show through.
        Form f;
        f.SetClientSize(300, 150);
        f.SetBackColor(Rgb(kFormColor));
        auto& label = f.Add<Label>(u"L");
        label.SetBounds(45, 0, 210, 150);
        label.SetBackStyle(BackStyle::Transparent);
        label.SetForeColor(Rgb(kInk));
        label.SetAlignment(c.alignment);
        label.SetCaption(u"ab");
        f.PaintClient(shown);
        std::vector<int> ink;
        // Row 2 lies inside the 10-pixel cell at the top of the box, so it crosses both glyphs.
        for (int x = 0; x < shown.width(); ++x)
            if (shown.Pixel(x, 2) == kInk) ink.push_back(x);
        EXPECT_EQ(ink, c.ink) << "alignment " << static_cast<int>(c.alignment);
    }
}

TEST_F(ElementsTest, LinesDrawBothEndsAndAreClippedToTheClientArea) {
    auto& across = form.Add<Line>(u"across");
    // The ends are at about x -36 and x 563 on a form 20 pixels wide, so both must be cut off
    // without shifting the part between them.
    across.SetPoints(-540, 60, 8453, 60);  // far beyond both sides, row 4
    across.SetBorderColor(Rgb(kBlue));
    auto& down = form.Add<Line>(u"down");
    down.SetPoints(30, 150, 30, -15);  // x 2 from row 10 (outside) up to row -1 (outside)
    down.SetBorderColor(Rgb(kGreen));
    auto& shortLine = form.Add<Line>(u"short");
    shortLine.SetPoints(150, 120, 225, 120);  // row 8, x 10 to 15, both ends
    shortLine.SetBorderColor(Rgb(kRed));

    std::vector<int> all;
    for (int x = 0; x < 20; ++x) all.push_back(x);
    std::vector<int> across_row = all;
    across_row.erase(across_row.begin() + 2);  // x 2 is the later vertical line's
    EXPECT_EQ(ColumnsOf(4, kBlue), across_row);
    // 150 / 15 = 10 and 225 / 15 = 15. Six pixels show that the end point is drawn as well as the
    // start.
    EXPECT_EQ(ColumnsOf(8, kRed), (std::vector<int>{10, 11, 12, 13, 14, 15}));
    for (int y = 0; y < 10; ++y) EXPECT_EQ(Shown().Pixel(2, y), kGreen) << "row " << y;
    // The row above has no blue, so the line is one pixel thick.
    EXPECT_EQ(ColumnsOf(3, kBlue), std::vector<int>{});
}

TEST_F(ElementsTest, LinesWithEndsBeyondAnyPixelOrNotANumberStillDraw) {
    // Ends far beyond the int range are pinned, so the line still crosses the form; an end that
    // is not a number counts as 0.
    auto& across = form.Add<Line>(u"across");
    across.SetPoints(-1e300, 60, 1e300, 60);  // row 4
    across.SetBorderColor(Rgb(kBlue));
    auto& down = form.Add<Line>(u"down");
    // Both x values count as 0 and the lower end is pinned, which gives a vertical line down the
    // whole first column.
    down.SetPoints(std::nan(""), 0, std::nan(""), 1e20);  // column 0
    down.SetBorderColor(Rgb(kGreen));

    // Holds 1 to 19. Column 0 is left out because the green line was added later and covers the
    // blue one there.
    std::vector<int> row(19);
    for (int x = 1; x < 20; ++x) row[static_cast<std::size_t>(x - 1)] = x;
    EXPECT_EQ(ColumnsOf(4, kBlue), row);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(Shown().Pixel(0, y), kGreen) << "row " << y;
}

TEST_F(ElementsTest, AShapeIsAOnePixelOutlineInsideItsBounds) {
    auto& panel = form.Add<Label>(u"panel");
    panel.SetBounds(15, 15, 150, 90);  // x 1..10, y 1..6
    panel.SetBackColor(Rgb(kRed));
    auto& shape = form.Add<Shape>(u"frame");
    shape.SetBounds(0, 0, 180, 120);  // x 0..11, y 0..7
    shape.SetBorderColor(Rgb(kInk));
    // The panel exactly fills the inside of the frame, 10 x 6 pixels, so an outline thicker than
    // one pixel or a filled shape would hide the red at (1, 1).
    const gdi::Surface& s = Shown();
    for (int x = 0; x <= 11; ++x) {
        EXPECT_EQ(s.Pixel(x, 0), kInk) << x;
        EXPECT_EQ(s.Pixel(x, 7), kInk) << x;
    }
    for (int y = 0; y <= 7; ++y) {
        EXPECT_EQ(s.Pixel(0, y), kInk) << y;
        EXPECT_EQ(s.Pixel(11, y), kInk) << y;
    }
    EXPECT_EQ(s.Pixel(1, 1), kRed);  // not filled: the panel shows inside
    EXPECT_EQ(s.Pixel(12, 3), kFormColor);
    EXPECT_EQ(s.Pixel(3, 8), kFormColor);
}

TEST_F(ElementsTest, TheBackgroundImageKeepsWhatWasDrawnOnIt) {
    // Drawn on the form's own surface, not added as an element. It lies below the label although
    // the label comes later, and it survives the repaint that each Shown() makes.
    form.surface().Line(0, 30, 300, 30, Rgb(kGreen));  // twips, row 2
    auto& label = form.Add<Label>(u"L");
    label.SetBounds(0, 0, 45, 150);  // x 0..2, over the line
    label.SetBackColor(Rgb(kRed));
    EXPECT_EQ(Shown().Pixel(2, 2), kRed);
    EXPECT_EQ(Shown().Pixel(3, 2), kGreen);
    EXPECT_EQ(Shown().Pixel(3, 3), kFormColor);
}

// A sprite whose every pixel tells where it came from.
PicturePtr Sprite(int w, int h) {
    std::vector<gdi::PixelA> pixels;
    // The picture takes its pixels row by row, so y must be the outer loop. Red holds the column
    // and green the row; for example, the pixel at column 18, row 1 is RGB(18, 1, 200).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(gdi::Opaque(RGB(x, y, 200)));
    return gdi::Picture::FromPixels(w, h, std::move(pixels));
}

TEST(PictureBoxElementsTest, AnImageIsPlacedInTheBoxsPixelsAndClippedToIt) {
    // Its blue part is 224 while the sprite's is 200 throughout, so background can't be mistaken
    // for a sprite pixel.
    constexpr COLORREF kGrey = RGB(224, 224, 224);
    PictureBox box(u"P", 17, 13);
    box.SetBackColor(Rgb(kGrey));
    auto& image = box.Add<Image>(u"img1");
    // Setting the picture gives the image its size, which the loop below reads back and passes on
    // when it moves the image.
    image.SetPicture(Sprite(33, 15));
    EXPECT_EQ(image.Width(), 33);  // natural size, in the box's pixels
    EXPECT_EQ(image.Height(), 15);
    gdi::Surface shown(0, 0);

    struct Case {
        std::int32_t left;
        int box_x;
        COLORREF expected;
    };
    // The sprite column is box_x - left, so with left -18 box column 14 shows column 32, the last
    // one. The top of -1 makes box row 0 show sprite row 1.
    const Case cases[] = {
        {0, 0, RGB(0, 1, 200)},    // the sprite's row 1 at the box's row 0
        {0, 16, RGB(16, 1, 200)},
        {-18, 0, RGB(18, 1, 200)},
        {-18, 14, RGB(32, 1, 200)},
        {-18, 15, kGrey},  // sprite columns 33 and 34 do not exist: the background shows
        {-18, 16, kGrey},
    };
    for (const Case& c : cases) {
        image.SetBounds(c.left, -1, image.Width(), image.Height());
        box.PaintBox(shown);
        ASSERT_EQ(shown.width(), 17);
        ASSERT_EQ(shown.height(), 13);
        EXPECT_EQ(shown.Pixel(c.box_x, 0), c.expected) << "left " << c.left << " x " << c.box_x;
        // The mask keeps the green part, where the sprite stores its row: box row 12 plus 1 gives
        // 13. Where the sprite has run out, the grey's green part is expected instead.
        EXPECT_EQ(shown.Pixel(c.box_x, 12) & 0xFF00, c.expected == kGrey ? kGrey & 0xFF00 : 13u << 8)
            << "the box's last row shows sprite row 13";
    }
}

TEST(PictureBoxElementsTest, TheMouseReachesImagesInPixelsRelativeToThem) {
    PictureBox box(u"P", 17, 13);
    auto& image = box.Add<Image>(u"img1");
    image.SetPicture(Sprite(33, 15));
    // The top is one pixel above the box, so box row 5 is 5 - (-1) = 6 in the image, the y
    // expected in the log.
    image.SetBounds(0, -1, 33, 15);
    std::vector<std::string> log;
    image.on_mouse_down = [&](std::int16_t b, std::int16_t, float x, float y) {
        log.push_back("down " + std::to_string(b) + " " + std::to_string(static_cast<int>(x)) + "," +
                      std::to_string(static_cast<int>(y)));
    };
    box.MouseDown(4, 5, kRightButton);
    // The image has no handler for the release, which must do no harm and adds nothing to the log.
    box.MouseUp(4, 5, kRightButton);
    EXPECT_EQ(log, std::vector<std::string>{"down 2 4,6"});
}

// Presses, releases, clicks and double clicks on an element.
class MouseRoutingTest : public ElementsTest {
protected:
    MouseRoutingTest() {
        image.SetBounds(0, 0, 150, 150);  // x 0..9
        // Coordinates reach an element on a form in twips, so pixel 2 is logged as x30, unlike in
        // a picture box, where they stay pixels.
        image.on_mouse_down = [this](std::int16_t b, std::int16_t, float x, float) {
            log.push_back("down " + std::to_string(b) + " x" + std::to_string(static_cast<int>(x)));
        };
        image.on_mouse_up = [this](std::int16_t b, std::int16_t, float x, float) {
            log.push_back("up " + std::to_string(b) + " x" + std::to_string(static_cast<int>(x)));
        };
        image.on_click = [this] { log.push_back("click"); };
        image.on_dbl_click = [this] { log.push_back("dblclick"); };
    }
    // Bound before the constructor body runs and after the base class has built the form it is
    // added to. The handlers above depend on that order.
    Image& image = form.Add<Image>(u"img");
    std::vector<std::string> log;
};

TEST_F(MouseRoutingTest, ALeftPressAndReleaseOnTheElementIsAClick) {
    form.MouseDown(2, 2, kLeftButton);
    // The release is one pixel away from the press but still on the element, and that is enough
    // for a click, which comes after the up event.
    form.MouseUp(3, 2, kLeftButton);
    EXPECT_EQ(log, (std::vector<std::string>{"down 1 x30", "up 1 x45", "click"}));
}

TEST_F(MouseRoutingTest, AReleaseAwayFromThePressedElementStillReachesItButIsNoClick) {
    form.MouseDown(2, 2, kLeftButton);
    // Pixel 15 is past the image's last column, 9. The pressed element still gets the release,
    // with x 15 * 15 = 225, beyond its own width of 150.
    form.MouseUp(15, 2, kLeftButton);
    EXPECT_EQ(log, (std::vector<std::string>{"down 1 x30", "up 1 x225"}));
}

TEST_F(MouseRoutingTest, TheRightButtonGivesNoClick) {
    form.MouseDown(2, 2, kRightButton);
    form.MouseUp(2, 2, kRightButton);
    EXPECT_EQ(log, (std::vector<std::string>{"down 2 x30", "up 2 x30"}));
}

TEST_F(MouseRoutingTest, ADoubleClickIsDownUpClickDblClickUp) {
    form.MouseDown(2, 2, kLeftButton);
    form.MouseUp(2, 2, kLeftButton);
    // Takes the place of the second press, so no second "down" is logged, and the release that
    // follows gives "up" without another click.
    form.DblClick(2, 2, kLeftButton);
    form.MouseUp(2, 2, kLeftButton);
    EXPECT_EQ(log, (std::vector<std::string>{"down 1 x30", "up 1 x30", "click", "dblclick", "up 1 x30"}));
}

TEST_F(MouseRoutingTest, AReleaseWhosePressWentElsewhereIsIgnored) {
    // No element took this press, so the left release has no receiver even though it happens over
    // the image.
    form.MouseDown(15, 2, kLeftButton);  // on nothing
    form.MouseUp(2, 2, kLeftButton);
    form.MouseUp(2, 2, kRightButton);  // never pressed
    EXPECT_TRUE(log.empty());
}

TEST_F(ElementsTest, TooltipsComeFromTheLabelUnderThePointer) {
    auto& label = form.Add<Label>(u"L");
    label.SetBounds(0, 0, 150, 150);
    label.SetToolTipText(u"tip");
    // The label is 150 / 15 = 10 pixels wide, so column 9 is its last and column 10 is already
    // outside.
    EXPECT_EQ(form.ToolTipAt(9, 9), u"tip");
    EXPECT_EQ(form.ToolTipAt(10, 9), u"");
}

}  // namespace
}  // namespace qbx::ui
