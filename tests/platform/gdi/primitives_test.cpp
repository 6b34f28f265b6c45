// Pixel coverage of the rectangle, pixel, line and copy calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "tests/support/surface_art.h"

namespace {

using qbx::gdi::Brush;
using qbx::gdi::LineForm;
using qbx::gdi::ScaleMode;
using qbx::gdi::Surface;
using qbx::gdi::testing::Art;
using Rows = std::vector<std::string>;

// Three different channel values, so a mix-up of red and blue would not go unnoticed.
constexpr COLORREF kInk = RGB(10, 20, 30);
constexpr COLORREF kPaper = RGB(255, 255, 255);

// A surface cleared to white.
struct Canvas {
    Surface surface;
    // A new surface starts in the button face colour; setting the background repaints it white.
    Canvas(int w, int h) : surface(w, h) {
        surface.SetBackColor(static_cast<std::int32_t>(kPaper));
    }
};

TEST(SysColor, StandardSchemeAndOutsideTheTable) {
    struct Case {
        int index;
        COLORREF color;
    };
    // The last four indices have no colour and give 0. That is also the answer for black entries
    // such as COLOR_WINDOWTEXT, so the result alone does not tell an unknown index from black.
    for (const Case& c :
         {Case{COLOR_WINDOW, RGB(255, 255, 255)}, Case{COLOR_WINDOWTEXT, RGB(0, 0, 0)},
          Case{COLOR_BTNFACE, RGB(240, 240, 240)}, Case{COLOR_BTNSHADOW, RGB(160, 160, 160)},
          Case{COLOR_BTNTEXT, RGB(0, 0, 0)}, Case{COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)},
          Case{COLOR_3DDKSHADOW, RGB(105, 105, 105)}, Case{COLOR_HIGHLIGHT, RGB(0, 120, 215)},
          Case{COLOR_INFOBK, RGB(255, 255, 225)}, Case{COLOR_GRAYTEXT, RGB(109, 109, 109)},
          Case{COLOR_3DLIGHT, RGB(227, 227, 227)}, Case{COLOR_MENUBAR, RGB(240, 240, 240)},
          Case{25, 0}, Case{31, 0}, Case{-1, 0}, Case{1000, 0}})
        EXPECT_EQ(GetSysColor(c.index), c.color) << "index " << c.index;
}

// The named references are the scheme's indices with bit 31 set; the drawing calls get the
// referenced colour, and a plain colour loses only the bits above its 24.
TEST(SysColor, ReferencesResolveForDrawing) {
    using namespace qbx::gdi;
    // The value is signed, so a reference with bit 31 set is a negative number; the bits are
    // compared after a cast to unsigned.
    struct Case {
        std::int32_t value;
        std::uint32_t bits;
        COLORREF drawn;
    };
    for (const Case& c : {Case{kSysWindow, 0x80000005u, RGB(255, 255, 255)},
                          Case{kSysWindowText, 0x80000008u, RGB(0, 0, 0)},
                          Case{kSysButtonFace, 0x8000000Fu, RGB(240, 240, 240)},
                          Case{kSysButtonShadow, 0x80000010u, RGB(160, 160, 160)},
                          Case{kSysButtonText, 0x80000012u, RGB(0, 0, 0)},
                          Case{kSysButtonHighlight, 0x80000014u, RGB(255, 255, 255)},
                          Case{kSysDarkShadow, 0x80000015u, RGB(105, 105, 105)},
                          Case{0x12345678, 0x12345678u, 0x345678u}}) {
        EXPECT_EQ(static_cast<std::uint32_t>(c.value), c.bits) << std::hex << c.bits;
        // With bit 31 set the rest is an index: 0x8000000F is index 15, the button face. With it
        // clear, 0x12345678 merely loses its top byte and becomes 0x345678.
        EXPECT_EQ(ResolveColor(c.value), c.drawn) << std::hex << c.bits;
    }
    // Unlike ResolveColor, this call leaves a plain colour's top byte in place.
    EXPECT_EQ(TranslateColor(0x12345678), 0x12345678);
}

// Both pictures are rows from top to bottom on a 6 x 5 surface, '#' where the brush has painted.
struct RectCase {
    const char* name;
    RECT rect;
    Rows fill;
    Rows frame;
};

class RectCoverage : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectCoverage, FillRect) {
    Canvas c(6, 5);
    Brush brush(kInk);
    RECT r = GetParam().rect;
    // Right and bottom are exclusive: {1, 1, 5, 4} paints columns 1 to 4 and rows 1 to 3. The call
    // reports success for the empty and inverted rectangles too, although nothing is painted.
    EXPECT_NE(FillRect(c.surface.hdc(), &r, brush.get()), 0);
    EXPECT_EQ(Art(c.surface, kInk), GetParam().fill);
}

TEST_P(RectCoverage, FrameRect) {
    Canvas c(6, 5);
    Brush brush(kInk);
    RECT r = GetParam().rect;
    // The frame is one pixel thick and lies inside the rectangle. Its edges come from the
    // unclipped rectangle: for {-2, -2, 3, 9} just the right edge, column 2, falls on the surface,
    // and no new border is drawn where the surface cuts it.
    EXPECT_NE(FrameRect(c.surface.hdc(), &r, brush.get()), 0);
    EXPECT_EQ(Art(c.surface, kInk), GetParam().frame);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, RectCoverage,
    ::testing::Values(
        RectCase{"Inner",
                 {1, 1, 5, 4},
                 {"......", ".####.", ".####.", ".####.", "......"},
                 {"......", ".####.", ".#..#.", ".####.", "......"}},
        RectCase{"WholeSurface",
                 {0, 0, 6, 5},
                 {"######", "######", "######", "######", "######"},
                 {"######", "#....#", "#....#", "#....#", "######"}},
        RectCase{"TwoByTwo",
                 {2, 1, 4, 3},
                 {"......", "..##..", "..##..", "......", "......"},
                 {"......", "..##..", "..##..", "......", "......"}},
        RectCase{"OnePixel",
                 {3, 2, 4, 3},
                 {"......", "......", "...#..", "......", "......"},
                 {"......", "......", "...#..", "......", "......"}},
        RectCase{"OneColumn",
                 {1, 0, 2, 5},
                 {".#....", ".#....", ".#....", ".#....", ".#...."},
                 {".#....", ".#....", ".#....", ".#....", ".#...."}},
        RectCase{"EmptyWidth",
                 {2, 1, 2, 4},
                 {"......", "......", "......", "......", "......"},
                 {"......", "......", "......", "......", "......"}},
        RectCase{"Inverted",
                 {4, 3, 1, 1},
                 {"......", "......", "......", "......", "......"},
                 {"......", "......", "......", "......", "......"}},
        RectCase{"BeyondTheEdges",
                 {-2, -2, 3, 9},
                 {"###...", "###...", "###...", "###...", "###..."},
                 {"..#...", "..#...", "..#...", "..#...", "..#..."}},
        RectCase{"OffTheRightAndBottom",
                 {4, 3, 10, 10},
                 {"......", "......", "......", "....##", "....##"},
                 {"......", "......", "......", "....##", "....#."}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Brushes, DeleteObjectFreesOnceAndRefusesOtherHandles) {
    HBRUSH brush = CreateSolidBrush(kInk);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(DeleteObject(brush), TRUE);
    // The first call ended the handle, so a second delete reports FALSE instead of freeing twice.
    // Null gets the same answer.
    EXPECT_EQ(DeleteObject(brush), FALSE);
    EXPECT_EQ(DeleteObject(nullptr), FALSE);

    // A deleted brush draws nothing.
    Canvas c(3, 3);
    RECT r{0, 0, 3, 3};
    EXPECT_EQ(FillRect(c.surface.hdc(), &r, brush), 0);
    // Here '#' stands for the paper colour, so a full picture means that nothing was painted.
    EXPECT_EQ(Art(c.surface, kPaper), (Rows{"###", "###", "###"}));
}

TEST(Brushes, RaiiBrushIsDeletedAtTheEndOfItsScope) {
    // Keeps the bare handle beyond the scope, to check afterwards that the brush is gone.
    HBRUSH raw;
    {
        Brush brush(kInk);
        raw = brush.get();
        // The move hands over the handle and leaves the source with null. If both kept it, both
        // destructors would delete the same brush.
        Brush moved = std::move(brush);
        EXPECT_EQ(brush.get(), nullptr);
        EXPECT_EQ(moved.get(), raw);
    }
    // FALSE shows that the destructor has already deleted it.
    EXPECT_EQ(DeleteObject(raw), FALSE);
}

TEST(Brushes, SystemColourBrushIsIndexPlusOne) {
    Canvas c(2, 1);
    RECT r{0, 0, 2, 1};
    FillRect(c.surface.hdc(), &r,
             reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
    EXPECT_EQ(c.surface.Pixel(1, 0), RGB(240, 240, 240));
}

TEST(Calls, RefuseHandlesThatNameNoSurface) {
    Brush brush(kInk);
    RECT r{0, 0, 1, 1};
    // Taken from a surface that ends with the block below, so the loop tries a stale handle as
    // well as null.
    HDC dangling;
    {
        Surface gone(2, 2);
        dangling = gone.hdc();
    }
    for (HDC bad : {static_cast<HDC>(nullptr), dangling}) {
        EXPECT_EQ(FillRect(bad, &r, brush.get()), 0);
        EXPECT_EQ(FrameRect(bad, &r, brush.get()), 0);
        EXPECT_EQ(SetPixelV(bad, 0, 0, kInk), FALSE);
        // The failure value differs from call to call: 0 or FALSE for the drawing calls,
        // CLR_INVALID where a colour is returned, since 0 would be a valid black.
        EXPECT_EQ(GetPixel(bad, 0, 0), CLR_INVALID);
        EXPECT_EQ(SetTextColor(bad, kInk), CLR_INVALID);
    }
    Canvas c(1, 1);
    // A brush handle is no device context, and a device context is no brush.
    EXPECT_EQ(FillRect(reinterpret_cast<HDC>(brush.get()), &r, brush.get()), 0);
    // A live handle is not enough; its kind must match the parameter as well.
    EXPECT_EQ(FillRect(c.surface.hdc(), &r, reinterpret_cast<HBRUSH>(c.surface.hdc())), 0);
    // A missing rectangle is refused with 0 and not read.
    EXPECT_EQ(FillRect(c.surface.hdc(), nullptr, brush.get()), 0);
}

TEST(Pixels, SetPixelVInsideAndOutside) {
    Canvas c(3, 2);
    EXPECT_EQ(SetPixelV(c.surface.hdc(), 2, 1, kInk), TRUE);
    EXPECT_EQ(SetPixelV(c.surface.hdc(), 0, 0, kInk), TRUE);
    // The surface is 3 wide, so column 3 is the first one outside. FALSE tells the caller that no
    // pixel was set.
    EXPECT_EQ(SetPixelV(c.surface.hdc(), 3, 0, kInk), FALSE);
    EXPECT_EQ(SetPixelV(c.surface.hdc(), 0, 2, kInk), FALSE);
    EXPECT_EQ(SetPixelV(c.surface.hdc(), -1, 0, kInk), FALSE);
    EXPECT_EQ(Art(c.surface, kInk), (Rows{"#..", "..#"}));
    EXPECT_EQ(GetPixel(c.surface.hdc(), 2, 1), kInk);
    // CLR_INVALID has its top byte set, and stored pixels do not, so it cannot be confused with a
    // colour that was read.
    EXPECT_EQ(GetPixel(c.surface.hdc(), 3, 1), CLR_INVALID);
    // The top byte of a colour is not a pixel value.
    SetPixelV(c.surface.hdc(), 1, 0, 0x02000000u | kInk);
    // The top byte is dropped on writing; otherwise the stored pixel would not compare equal to
    // the plain colour.
    EXPECT_EQ(c.surface.Pixel(1, 0), kInk);
}

// The coordinates are in pixels, the scale a new surface starts with, and may lie outside the 6 x
// 4 surface.
struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    LineForm form;
    Rows expected;
};

class LineCoverage : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineCoverage, Pixels) {
    const LineCase& l = GetParam();
    Canvas c(6, 4);
    // Slanted lines pick the nearest pixel for each step along the longer axis. In "Shallow" y is
    // x / 3: columns 0 and 1 stay on row 0, columns 2 to 4 round to row 1, and column 5, at 1.67,
    // goes to row 2.
    c.surface.Line(l.x1, l.y1, l.x2, l.y2, static_cast<std::int32_t>(kInk), l.form);
    EXPECT_EQ(Art(c.surface, kInk), l.expected);
    // The position moves to the end point as it was given, even where that point is not drawn or
    // lies outside: "Clipped" leaves x at 9 on a surface 6 wide.
    EXPECT_EQ(c.surface.current_x(), l.x2);
    EXPECT_EQ(c.surface.current_y(), l.y2);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, LineCoverage,
    ::testing::Values(
        // Plain lines: the start drawn, the end not.
        LineCase{"Horizontal", 1, 1, 5, 1, LineForm::Plain, {"......", ".####.", "......", "......"}},
        LineCase{"HorizontalBackwards", 5, 1, 1, 1, LineForm::Plain,
                 {"......", "..####", "......", "......"}},
        LineCase{"Vertical", 2, 0, 2, 3, LineForm::Plain, {"..#...", "..#...", "..#...", "......"}},
        LineCase{"VerticalBackwards", 2, 3, 2, 0, LineForm::Plain,
                 {"......", "..#...", "..#...", "..#..."}},
        LineCase{"FullWidth", 0, 2, 6, 2, LineForm::Plain, {"......", "......", "######", "......"}},
        LineCase{"Clipped", -3, 3, 9, 3, LineForm::Plain, {"......", "......", "......", "######"}},
        LineCase{"ZeroLength", 2, 2, 2, 2, LineForm::Plain, {"......", "......", "......", "......"}},
        LineCase{"OnePixel", 2, 2, 3, 2, LineForm::Plain, {"......", "......", "..#...", "......"}},
        LineCase{"Diagonal", 0, 0, 3, 3, LineForm::Plain, {"#.....", ".#....", "..#...", "......"}},
        LineCase{"Shallow", 0, 0, 6, 2, LineForm::Plain, {"##....", "..###.", ".....#", "......"}},
        // Boxes: the outline, both corners included.
        LineCase{"BoxTwoByTwo", 0, 0, 1, 1, LineForm::Box, {"##....", "##....", "......", "......"}},
        LineCase{"BoxTwoWideAtTheBottom", 4, 2, 6, 4, LineForm::Box,
                 {"......", "......", "....##", "....#."}},
        LineCase{"BoxOutline", 1, 0, 4, 3, LineForm::Box, {".####.", ".#..#.", ".#..#.", ".####."}},
        LineCase{"BoxCornersSwapped", 4, 3, 1, 0, LineForm::Box,
                 {".####.", ".#..#.", ".#..#.", ".####."}},
        LineCase{"BoxOnePixel", 3, 1, 3, 1, LineForm::Box, {"......", "...#..", "......", "......"}},
        LineCase{"FilledBox", 1, 1, 3, 2, LineForm::FilledBox,
                 {"......", ".###..", ".###..", "......"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Lines, AClosedPixelLineAlsoDrawsItsEndPoint) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        Rows expected;
    };
    // With the end point drawn, direction no longer matters for straight lines: 1 to 5 and 5 to 1
    // cover the same pixels, while a plain line from 5 to 1 would leave out column 1. A line of
    // zero length becomes one pixel.
    const Case cases[] = {
        {"Horizontal", 1, 1, 5, 1, {".......", ".#####.", ".......", "......."}},
        {"HorizontalBackwards", 5, 1, 1, 1, {".......", ".#####.", ".......", "......."}},
        {"Vertical", 2, 0, 2, 3, {"..#....", "..#....", "..#....", "..#...."}},
        {"VerticalBackwards", 2, 3, 2, 0, {"..#....", "..#....", "..#....", "..#...."}},
        {"Point", 2, 2, 2, 2, {".......", ".......", "..#....", "......."}},
        {"Diagonal", 0, 0, 3, 3, {"#......", ".#.....", "..#....", "...#..."}},
        {"Shallow", 0, 0, 6, 2, {"##.....", "..###..", ".....##", "......."}},
        {"ClippedEnd", 4, 3, 9, 3, {".......", ".......", ".......", "....###"}},
    };
    for (const Case& l : cases) {
        // One column wider than in the plain-line cases, so that the end point of "Shallow" at x =
        // 6 is visible.
        Canvas c(7, 4);
        c.surface.LinePixels(l.x1, l.y1, l.x2, l.y2, kInk, qbx::gdi::LineEnd::Closed);
        EXPECT_EQ(Art(c.surface, kInk), l.expected) << l.name;
    }
}

TEST(Lines, ButtonCornerBlocksUseBoxesThatReachTheEdge) {
    // The corners of an owner-drawn button: boxes from (W - 2, H - 2) to (W, H) cover a 2 x 2
    // block on the surface, the rest falls outside.
    Canvas c(5, 4);
    // With both corners included the box is a 3 x 3 outline, and its centre (4, 3) stays blank.
    // That is why the last row ends in "#." and not in "##".
    c.surface.Line(3, 2, 5, 4, static_cast<std::int32_t>(kInk), LineForm::Box);
    // Two columns wide, this box has no inside, so both of its visible rows are full.
    c.surface.Line(0, 2, 1, 4, static_cast<std::int32_t>(kInk), LineForm::Box);
    EXPECT_EQ(Art(c.surface, kInk), (Rows{".....", ".....", "##.##", "##.#."}));
}

TEST(Lines, SystemColourReferenceAndForeColour) {
    Canvas c(3, 2);
    // The colour may be a reference: index 0x15 is 21, the dark shadow, RGB(105, 105, 105).
    c.surface.Line(0, 0, 3, 0, static_cast<std::int32_t>(0x80000015u));
    c.surface.SetForeColor(static_cast<std::int32_t>(kInk));
    // Without a colour argument the line takes the fore colour, so SetForeColor has to come first.
    c.surface.Line(0, 1, 2, 1);
    EXPECT_EQ(Art(c.surface, {{RGB(105, 105, 105), 'D'}, {kInk, 'i'}, {kPaper, '.'}}),
              (Rows{"DDD", "ii."}));
}

TEST(Lines, TwipsScaleMapsToTheNearestPixel) {
    // 15 twips to the pixel; a value between pixels goes to the nearest, a half to even.
    Canvas c(8, 3);
    c.surface.SetScaleMode(ScaleMode::Twips);
    // 90 twips are pixel 6, and the end is not drawn, so the line stops at pixel 5. Rounding is
    // applied to each end point before the line is drawn.
    c.surface.Line(0, 0, 90, 0, static_cast<std::int32_t>(kInk));     // pixels 0..5
    c.surface.Line(22, 15, 52, 15, static_cast<std::int32_t>(kInk));  // 1.47 → 1, 3.47 → 3
    c.surface.Line(23, 30, 53, 30, static_cast<std::int32_t>(kInk));  // 1.53 → 2, 3.53 → 4
    EXPECT_EQ(Art(c.surface, kInk), (Rows{"######..", ".##.....", "..##...."}));
    EXPECT_EQ(c.surface.ToPixelsX(22.5), 2);  // 1.5 → 2
    EXPECT_EQ(c.surface.ToPixelsX(37.5), 2);  // 2.5 → 2
    EXPECT_EQ(c.surface.ToPixelsX(-540), -36);
    // The way back is exact: 12 x 15 = 180.
    EXPECT_EQ(c.surface.FromPixels(12), 180);
}

TEST(Lines, GradientOfManyLinesPerRowKeepsTheLastOne) {
    // One line per twip: the last line drawn onto a pixel row sets its colour.
    Surface s(2, 3);
    s.SetScaleMode(ScaleMode::Twips);
    // The ascending order matters, since each line overwrites the one before it on the same row.
    // The x end of 30 twips is pixel 2, which is exclusive, so both columns are covered.
    for (int y = 0; y <= 45; ++y) s.Line(0, y, 30, y, RGB(y, 0, 0));
    // Row 0 takes twips 0..7 (7.5 rounds to 8, row 1), row 1 8..22, row 2 23..37, 38.. fall off.
    EXPECT_EQ(s.Pixel(0, 0), RGB(7, 0, 0));
    EXPECT_EQ(s.Pixel(1, 1), RGB(22, 0, 0));
    EXPECT_EQ(s.Pixel(0, 2), RGB(37, 0, 0));
}

TEST(Surface, BackgroundColourClearsAndKeepsTheReference) {
    Surface s(3, 2);
    // The getter returns the reference as it was set, here the default button face, while the
    // pixels hold the colour it resolves to.
    EXPECT_EQ(s.back_color(), static_cast<std::int32_t>(0x8000000Fu));
    EXPECT_EQ(s.Pixel(2, 1), RGB(240, 240, 240));
    s.SetPixel(1, 1, kInk);
    // Setting the background also erases what was drawn, so the pixel at (1, 1) is lost.
    s.SetBackColor(static_cast<std::int32_t>(0x80000005u));
    EXPECT_EQ(s.back_color(), static_cast<std::int32_t>(0x80000005u));
    EXPECT_EQ(Art(s, kPaper), (Rows{"###", "###"}));
    s.SetPixel(0, 0, kInk);
    s.SetCurrentX(5);
    s.SetCurrentY(7);
    // Clear repaints with the current background and also sends the text position back to (0, 0).
    s.Clear();
    EXPECT_EQ(Art(s, kPaper), (Rows{"###", "###"}));
    EXPECT_EQ(s.current_x(), 0);
    EXPECT_EQ(s.current_y(), 0);
}

TEST(Surface, ResizeKeepsTheImageAndFillsNewPixels) {
    Canvas c(2, 2);
    c.surface.SetPixel(1, 1, kInk);
    // The old image stays at the top left, and the added row and column take the background
    // colour.
    c.surface.Resize(3, 3);
    EXPECT_EQ(Art(c.surface, {{kInk, '#'}, {kPaper, '.'}}), (Rows{"...", ".#.", "..."}));
    // One dimension shrinks while the other grows; the buffer must match the new size, 1 x 4 = 4
    // pixels.
    c.surface.Resize(1, 4);
    EXPECT_EQ(c.surface.width(), 1);
    EXPECT_EQ(c.surface.pixels().size(), 4u);
    // A negative width counts as 0, which leaves a surface without pixels, where even (0, 0) is
    // outside.
    c.surface.Resize(-5, 2);
    EXPECT_EQ(c.surface.width(), 0);
    EXPECT_EQ(c.surface.Pixel(0, 0), CLR_INVALID);
}

TEST(Surface, ForeColourSetsTheTextColour) {
    Surface s(1, 1);
    EXPECT_EQ(s.text_color(), RGB(0, 0, 0));
    s.SetForeColor(static_cast<std::int32_t>(0x80000010u));
    EXPECT_EQ(s.fore_color(), static_cast<std::int32_t>(0x80000010u));
    EXPECT_EQ(s.text_color(), RGB(160, 160, 160));
    // SetTextColor returns the colour it replaces, which lets a caller put it back later.
    EXPECT_EQ(SetTextColor(s.hdc(), kInk), RGB(160, 160, 160));
    EXPECT_EQ(GetTextColor(s.hdc()), kInk);
    // The link goes one way: the fore colour sets the text colour, but a new text colour leaves
    // the fore colour alone.
    EXPECT_EQ(s.fore_color(), static_cast<std::int32_t>(0x80000010u));
}

TEST(Surface, PresentHandlerRunsOnRefreshAndWhenAutoRedrawEnds) {
    Surface s(1, 1);
    int shown = 0;
    s.SetPresentHandler([&] { ++shown; });
    s.SetAutoRedraw(true);
    EXPECT_EQ(shown, 0);
    // The handler runs on the change from on to off. Switching it on does not run it, nor does
    // setting it off a second time.
    s.SetAutoRedraw(false);
    EXPECT_EQ(shown, 1);
    s.SetAutoRedraw(false);
    EXPECT_EQ(shown, 1);
    // Refresh runs the handler although auto redraw is off at this point.
    s.Refresh();
    EXPECT_EQ(shown, 2);
}

// A 4 x 3 source: W = white, r = red, g = green.
Surface& Source() {
    // Built on first use, shared by the copy tests and not deleted. They pass it as the source
    // only; drawing on it would change the result of later tests. Its rows are "rWWW", "WrgW" and
    // "WWWg".
    static Surface* s = [] {
        auto* src = new Surface(4, 3);
        src->SetBackColor(static_cast<std::int32_t>(kPaper));
        src->SetPixel(0, 0, RGB(255, 0, 0));
        src->SetPixel(1, 1, RGB(255, 0, 0));
        src->SetPixel(2, 1, RGB(0, 255, 0));
        src->SetPixel(3, 2, RGB(0, 255, 0));
        return src;
    }();
    return *s;
}

// '.' is the destination's own background, so it marks the pixels that a copy left untouched.
const std::map<COLORREF, char> kCopyLegend = {
    {RGB(255, 0, 0), 'r'}, {RGB(0, 255, 0), 'g'}, {kPaper, 'W'}, {kInk, '.'}};

TEST(Copies, TransparentBltLeavesOutTheTransparentColour) {
    Surface dst(5, 4);
    dst.SetBackColor(static_cast<std::int32_t>(kInk));
    // White is the transparent colour here, so just the four coloured pixels arrive, each moved by
    // (1, 1).
    EXPECT_EQ(TransparentBlt(dst.hdc(), 1, 1, 4, 3, Source().hdc(), 0, 0, 4, 3, 0xFFFFFF), TRUE);
    EXPECT_EQ(Art(dst, kCopyLegend), (Rows{".....", ".r...", "..rg.", "....g"}));
}

TEST(Copies, TransparentBltClipsToSourceAndDestination) {
    Surface dst(3, 3);
    dst.SetBackColor(static_cast<std::int32_t>(kInk));
    // The source rectangle reaches one column and one row beyond the source; the destination
    // rectangle starts above and left of the surface.
    EXPECT_EQ(TransparentBlt(dst.hdc(), -1, -1, 5, 4, Source().hdc(), 0, 0, 5, 4, RGB(255, 0, 0)),
              TRUE);
    // Red is left out this time. Source pixel (x, y) lands on (x - 1, y - 1), so row 0 shows
    // source row 1 from its second column: red skipped, green, white. Row 2 would need source row
    // 3, which does not exist, so it stays as it was.
    EXPECT_EQ(Art(dst, kCopyLegend), (Rows{".gW", "WWg", "..."}));
}

TEST(Copies, TransparentBltOfDifferentSizesTakesTheNearestSourcePixel) {
    // Source row 1, columns 1..2 (red, green), doubled in both directions.
    Surface dst(5, 3);
    dst.SetBackColor(static_cast<std::int32_t>(kInk));
    // Each source pixel covers 2 x 2 destination pixels: columns 0 and 1 take the red one, columns
    // 2 and 3 the green one.
    EXPECT_EQ(TransparentBlt(dst.hdc(), 0, 0, 4, 2, Source().hdc(), 1, 1, 2, 1, 0xFFFFFF), TRUE);
    EXPECT_EQ(Art(dst, kCopyLegend), (Rows{"rrgg.", "rrgg.", "....."}));
    // A negative width is refused; it does not mirror the image.
    EXPECT_EQ(TransparentBlt(dst.hdc(), 0, 0, -1, 2, Source().hdc(), 1, 1, 2, 1, 0xFFFFFF), FALSE);
}

TEST(Copies, BitBltIsAPlainCopy) {
    Surface dst(3, 2);
    dst.SetBackColor(static_cast<std::int32_t>(kInk));
    EXPECT_EQ(BitBlt(dst.hdc(), 0, 0, 3, 2, Source().hdc(), 1, 1, SRCCOPY), TRUE);
    // No colour is left out here, so the white pixels overwrite the destination as well.
    EXPECT_EQ(Art(dst, kCopyLegend), (Rows{"rgW", "WWg"}));
    // This raster operation is not SRCCOPY, and the call refuses it rather than making a plain
    // copy.
    EXPECT_EQ(BitBlt(dst.hdc(), 0, 0, 3, 2, Source().hdc(), 1, 1, 0x00EE0086u), FALSE);
}

TEST(Copies, BitBltOntoItselfReadsTheOriginal) {
    Canvas c(4, 1);
    c.surface.SetPixel(0, 0, kInk);
    c.surface.SetPixel(1, 0, RGB(255, 0, 0));
    // Source and destination overlap by two pixels. Copying in place from left to right would read
    // pixels already overwritten and spread the first one over the whole row, giving "....".
    EXPECT_EQ(BitBlt(c.surface.hdc(), 1, 0, 3, 1, c.surface.hdc(), 0, 0, SRCCOPY), TRUE);
    EXPECT_EQ(Art(c.surface, kCopyLegend), (Rows{"..rW"}));
}

TEST(Copies, SpriteCellCopy) {
    // The check box copies one 2 x 2 cell of a two-cell sprite.
    Surface sprite(4, 2);
    sprite.SetBackColor(static_cast<std::int32_t>(kPaper));
    sprite.FillPixels(2, 0, 4, 2, RGB(255, 0, 0));
    Surface dst(3, 2);
    dst.SetBackColor(static_cast<std::int32_t>(kInk));
    // The source x picks the cell: 0 for the white one, 2 for the red one. The size of 2 x 2 keeps
    // the neighbouring cell out.
    BitBlt(dst.hdc(), 0, 0, 2, 2, sprite.hdc(), 2, 0, SRCCOPY);
    EXPECT_EQ(Art(dst, kCopyLegend), (Rows{"rr.", "rr."}));
    // Copying the other cell over it replaces the block completely, so no clearing is needed
    // between two states.
    BitBlt(dst.hdc(), 0, 0, 2, 2, sprite.hdc(), 0, 0, SRCCOPY);
    EXPECT_EQ(Art(dst, kCopyLegend), (Rows{"WW.", "WW."}));
}

TEST(Print, DrawsAtTheTextPositionAndMovesIt) {
    // Fixed cells of 3 x 5: glyph boxes 2 x 3, the underline on row 4.
    Canvas c(12, 10);
    c.surface.SetTextEngine(std::make_shared<qbx::gdi::FixedCellTextEngine>(3, 5));
    c.surface.SetForeColor(static_cast<std::int32_t>(kInk));
    c.surface.SetCurrentX(2);
    // False keeps the position on the line: x goes on by three cells, 2 + 3 x 3 = 11, and y stays.
    // The blank draws nothing but takes its full cell.
    c.surface.Print(u"a b", false);
    EXPECT_EQ(c.surface.current_x(), 11);
    EXPECT_EQ(c.surface.current_y(), 0);
    c.surface.SetFontUnderline(true);
    // The first Print left x at 11, so it has to be set back before the second line.
    c.surface.SetCurrentX(1);
    c.surface.SetCurrentY(5);
    // By default the position moves to the start of the next line: x becomes 0 and y 5 + 5 = 10.
    // The underline lies on row 5 + 4 = 9 and spans both whole cells, gaps included.
    c.surface.Print(u"cd");
    EXPECT_EQ(c.surface.current_x(), 0);
    EXPECT_EQ(c.surface.current_y(), 10);
    EXPECT_EQ(
        Art(c.surface, kInk),
        (Rows{"..##....##..", "..##....##..", "..##....##..", "............", "............",
              ".##.##......", ".##.##......", ".##.##......", "............", ".######....."}));
}

TEST(Print, TwipsPositionAndMeasures) {
    Surface s(20, 10);
    s.SetTextEngine(std::make_shared<qbx::gdi::FixedCellTextEngine>(3, 5));
    s.SetScaleMode(ScaleMode::Twips);
    EXPECT_EQ(s.TextWidth(u"abcd"), 12 * 15);
    // The widest line counts, "abcd" with 4 x 3 = 12 pixels, not the sum of the lines.
    EXPECT_EQ(s.TextWidth(u"ab\r\nabcd\rx"), 12 * 15);
    EXPECT_EQ(s.TextHeight(u"ab"), 5 * 15);
    // CR LF is one break and a lone CR another, so there are three lines: 3 x 5 = 15 pixels, each
    // 15 twips.
    EXPECT_EQ(s.TextHeight(u"ab\r\nabcd\rx"), 15 * 15);
    // 45 twips are pixel 3, so the first glyph starts in column 3 and column 2 keeps the
    // background. The position afterwards is again in twips: two cells are 6 pixels, or 90.
    s.SetCurrentX(45);
    s.Print(u"ab", false);
    EXPECT_EQ(s.current_x(), 45 + 6 * 15);
    EXPECT_EQ(s.Pixel(3, 0), RGB(0, 0, 0));
    EXPECT_EQ(s.Pixel(2, 0), RGB(240, 240, 240));
}

}  // namespace
