// The push-button's pixels: faces, frame, bands, corners, caption and picture layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/xpb.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text_engine.h"
#include "platform/gdi/units.h"
#include "platform/ui/window.h"
#include "tests/support/surface_art.h"

namespace qbx::controls {
namespace {

using gdi::testing::FirstColumnOf;
using gdi::testing::FirstRowOf;
using gdi::testing::LastRowOf;

constexpr COLORREF kDarkShadow = RGB(105, 105, 105);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kHover = RGB(225, 153, 71);
constexpr COLORREF kFocus = RGB(140, 170, 230);
constexpr COLORREF kHover90 = RGB(255, 243, 104), kHover35 = RGB(255, 188, 83),
                   kHover20 = RGB(245, 173, 78), kHoverMinus40 = RGB(185, 113, 57);
constexpr COLORREF kFocus90 = RGB(230, 255, 255), kFocus35 = RGB(175, 205, 255),
                   kFocus20 = RGB(160, 190, 253), kFocusMinus40 = RGB(100, 130, 183);
constexpr std::int32_t kContainer = RGB(10, 120, 30);

// A button of W x H pixels on a container of a distinctive colour, without picture area.
class XpBPaintTest : public ::testing::Test {
protected:
    void Make(int w, int h) {
        button_ = std::make_unique<XpB>();
        button_->SetAmbientBackColor(kContainer);
        button_->SetSize(w * gdi::kTwipsPerPixel, h * gdi::kTwipsPerPixel);
    }
    void TearDown() override { ReleaseCapture(); }
    COLORREF At(int x, int y) const { return button_->surface().Pixel(x, y); }
    void Hover() { button_->NotifyMouseMove(0, 0, 5, 5); }

    void ExpectFrame(COLORREF color) {
        const int w = button_->SurfaceWidth(), h = button_->SurfaceHeight();
        for (int x = 2; x < w - 2; ++x) {
            EXPECT_EQ(At(x, 0), color) << x;
            EXPECT_EQ(At(x, h - 1), color) << x;
        }
        for (int y = 2; y < h - 2; ++y) {
            EXPECT_EQ(At(0, y), color) << y;
            EXPECT_EQ(At(w - 1, y), color) << y;
        }
    }
    void ExpectCorners(COLORREF inner) {
        const int w = button_->SurfaceWidth(), h = button_->SurfaceHeight();
        const COLORREF bg = static_cast<COLORREF>(kContainer);
        struct Block {
            int x0, y0, ix, iy;
        };
        for (Block b : {Block{0, 0, 1, 1}, Block{w - 2, 0, w - 2, 1}, Block{0, h - 2, 1, h - 2},
                        Block{w - 2, h - 2, w - 2, h - 2}}) {
            for (int y = b.y0; y < b.y0 + 2; ++y) {
                for (int x = b.x0; x < b.x0 + 2; ++x) {
                    EXPECT_EQ(At(x, y), (x == b.ix && y == b.iy) ? inner : bg)
                        << "corner pixel " << x << "," << y;
                }
            }
        }
    }
    void ExpectNoBand() {
        const int h = button_->SurfaceHeight();
        for (int y = 3; y < h - 3; ++y) {
            EXPECT_NE(At(1, y), kHover);
            EXPECT_NE(At(1, y), kFocus);
        }
    }

    std::unique_ptr<XpB> button_;
};

struct GradientRow {
    int height;
    int row;
    COLORREF color;
};

class XpBGradientTest : public XpBPaintTest, public ::testing::WithParamInterface<GradientRow> {};

// Rows of the raised face: white darkened by rounded(-50 / H x row), a half to even.
TEST_P(XpBGradientTest, RaisedRowsHaveTheirExactColour) {
    Make(40, GetParam().height);
    for (int x = 2; x < 38; ++x) EXPECT_EQ(At(x, GetParam().row), GetParam().color) << x;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, XpBGradientTest,
    ::testing::Values(GradientRow{20, 1, RGB(253, 253, 253)},   // -2.5 rounds to -2
                      GradientRow{20, 2, RGB(250, 250, 249)},   // -5
                      GradientRow{20, 3, RGB(247, 247, 245)},   // -7.5 to -8
                      GradientRow{20, 5, RGB(243, 243, 240)},   // -12.5 to -12
                      GradientRow{20, 18, RGB(210, 210, 196)},  // -45, the last row inside
                      GradientRow{19, 1, RGB(252, 252, 252)},   // -2.63 to -3
                      GradientRow{19, 17, RGB(210, 210, 196)},
                      // The step 50 / 24 held in single precision is a little below 25 / 12,
                      // so row 18 gets -37.499999 and rounds to -37; a step kept in double
                      // precision (or a product taken in single precision) gives -37.5 and -38.
                      GradientRow{24, 18, RGB(218, 218, 206)},
                      GradientRow{12, 9, RGB(218, 218, 206)}),
    [](const auto& info) {
        return "Height" + std::to_string(info.param.height) + "Row" +
               std::to_string(info.param.row);
    });

TEST_F(XpBPaintTest, RaisedFaceHasTheDarkFrameAndCornersAndNoBand) {
    Make(40, 20);
    ExpectFrame(kDarkShadow);
    ExpectCorners(kDarkShadow);
    ExpectNoBand();
    // The gradient darkens downward row by row, never lighter.
    for (int y = 2; y < 19; ++y) EXPECT_LE(GetRValue(At(20, y)), GetRValue(At(20, y - 1)));
}

TEST_F(XpBPaintTest, PressedFaceIsDarkAtTheTopWithoutBandEvenWhenHot) {
    Make(40, 20);
    Hover();
    button_->NotifyEnterFocus();
    button_->NotifyMouseMove(ui::kLeftButton, 0, 5, 5);  // still holding the capture: no change
    button_->NotifyMouseDown(ui::kLeftButton, 0, 5, 5);
    ASSERT_TRUE(button_->IsPressed());
    // Pressed base: white darkened by 32 = (223, 223, 213); row H - i by rounded(-25 / H x i).
    EXPECT_EQ(At(20, 18), RGB(221, 221, 211));  // i = 2: -2.5 to -2
    EXPECT_EQ(At(20, 1), RGB(199, 199, 187));   // i = 19: -23.75 to -24
    EXPECT_EQ(At(20, 10), RGB(211, 211, 200));  // i = 10: -12.5 to -12
    ExpectFrame(kDarkShadow);
    ExpectCorners(kDarkShadow);
    ExpectNoBand();
}

TEST_F(XpBPaintTest, PressedStepIsHeldInSinglePrecision) {
    // 30 pixels: the step 25 / 30 in single precision is a little below 5 / 6, so i = 9 (row
    // 21) gets -7.4999999 and rounds to -7, where a double-precision step would give -8.
    Make(40, 30);
    button_->NotifyMouseDown(ui::kLeftButton, 0, 5, 5);
    ASSERT_TRUE(button_->IsPressed());
    // The pressed base (223, 223, 213) darkened by 7 and by 17.
    for (int x = 2; x < 38; ++x) {
        EXPECT_EQ(At(x, 21), RGB(216, 216, 206)) << x;
        EXPECT_EQ(At(x, 9), RGB(206, 206, 195)) << x;  // i = 21: -17.4999997 to -17
    }
}

TEST_F(XpBPaintTest, DisabledFaceIsFlatWithItsOwnFrameAndCorners) {
    Make(40, 20);
    button_->SetEnabled(false);
    // Face base is the button face lightened by 48: white.
    const COLORREF fill = RGB(231, 231, 224);    // white - 24
    const COLORREF frame = RGB(171, 171, 144);   // white - 84
    const COLORREF corner = RGB(183, 183, 160);  // white - 72
    for (int y = 1; y < 19; ++y) EXPECT_EQ(At(20, y), fill) << y;
    ExpectFrame(frame);
    ExpectCorners(corner);
}

// The band's colour c and its shades: lightened by 90, 35 and 20, darkened by 40.
struct BandCase {
    const char* name;
    bool hot;
    bool focused;
    COLORREF c, plus90, plus35, plus20, minus40;
};

class XpBBandTest : public XpBPaintTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(XpBBandTest, TheBandHasEveryPixelOfItsTable) {
    Make(40, 20);
    // Focus first: EnterFocus clears the hover, which the pointer then brings back.
    if (GetParam().focused) button_->NotifyEnterFocus();
    if (GetParam().hot) Hover();
    const int W = 40, H = 20;
    const BandCase& b = GetParam();
    const COLORREF c = b.c;
    auto expect = [&](int x, int y, COLORREF color) {
        EXPECT_EQ(At(x, y), color) << GetParam().name << " at " << x << "," << y;
    };
    for (int x = 2; x <= W - 3; ++x) expect(x, 1, b.plus90);
    for (int x = 2; x <= W - 3; ++x) expect(x, H - 2, b.minus40);
    for (int x = 1; x <= W - 2; ++x) {
        if (x == 3 || x == W - 4) continue;
        expect(x, 2, b.plus35);
    }
    for (int x = 1; x <= W - 2; ++x) expect(x, H - 3, c);
    for (int y = 3; y <= H - 3; ++y) {
        expect(1, y, c);
        expect(W - 2, y, c);
    }
    for (int y = 3; y <= H - 4; ++y) {
        expect(2, y, b.plus20);
        expect(W - 3, y, b.plus20);
    }
    expect(3, 3, b.plus35);
    expect(W - 4, 3, b.plus35);
    expect(3, H - 4, c);
    expect(W - 4, H - 4, c);
    // Inside the band the gradient goes on: row 10 is white darkened by 25.
    expect(20, 10, RGB(230, 230, 222));
    ExpectFrame(kDarkShadow);
    ExpectCorners(kDarkShadow);
}

INSTANTIATE_TEST_SUITE_P(States, XpBBandTest,
                         ::testing::Values(BandCase{"hot", true, false, kHover, kHover90,
                                                    kHover35, kHover20, kHoverMinus40},
                                           BandCase{"focused", false, true, kFocus, kFocus90,
                                                    kFocus35, kFocus20, kFocusMinus40},
                                           BandCase{"hot and focused", true, true, kHover,
                                                    kHover90, kHover35, kHover20,
                                                    kHoverMinus40}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n) ch = ch == ' ' ? '_' : ch;
                             return n;
                         });

TEST(XpBZeroHeightTest, AnEnabledFaceDrawsNothingADisabledOneItsCorners) {
    // Painted before any Resize: the metrics still say 0 x 0 on a 12 x 12 surface.
    XpB enabled(12, 12);
    enabled.Refresh();
    for (COLORREF p : enabled.surface().pixels()) ASSERT_EQ(p, kWhite);  // only the clearing
    XpB disabled(12, 12);
    disabled.window().SetEnabled(false);
    disabled.Refresh();
    // The fill and frame of the empty area draw nothing; the corner blocks land around the
    // origin: inner pixel (1, 1) in white - 72, the others in the container's button face.
    EXPECT_EQ(disabled.surface().Pixel(1, 1), RGB(183, 183, 160));
    EXPECT_EQ(disabled.surface().Pixel(0, 0), RGB(240, 240, 240));
    EXPECT_EQ(disabled.surface().Pixel(1, 0), RGB(240, 240, 240));
    EXPECT_EQ(disabled.surface().Pixel(5, 5), kWhite);
}

// ---- layout -----------------------------------------------------------------------------------

// Stored values of a button with a caption and no picture area.
ui::PropertyBag TextOnly(std::u16string caption) {
    ui::PropertyBag bag;
    bag.Set(u"Caption", std::move(caption));
    bag.Set(u"PictureWidth", 0);
    bag.Set(u"PictureHeight", 0);
    return bag;
}

// A test text engine whose cells are 17 x 10: a two-letter caption measures 34 + 1 + 5 = 40.
std::shared_ptr<gdi::TextEngine> WideCells() {
    return std::make_shared<gdi::FixedCellTextEngine>(17, 10);
}

TEST(XpBLayoutTest, CaptionAndZeroPictureCentreTogetherWithHalfToEven) {
    XpB button(63, 24);
    button.surface().SetTextEngine(WideCells());
    button.NotifyReadProperties(TextOnly(u"AB"));
    EXPECT_EQ(button.ContentBox().left, 4);
    EXPECT_EQ(button.ContentBox().right, 59);  // 55 wide
    EXPECT_EQ(button.ContentBox().bottom, 20);
    EXPECT_EQ(button.PictureRect().left, 10);  // rounded(5.5 + 4)
    EXPECT_EQ(button.PictureRect().right, 10);
    EXPECT_EQ(button.CaptionRect().left, 14);
    EXPECT_EQ(button.CaptionRect().right, 54);
    // Vertically: content 16 high, one line of 10: top rounded(3 + 4) = 7.
    EXPECT_EQ(button.CaptionRect().top, 7);
    EXPECT_EQ(button.CaptionRect().bottom, 17);
    EXPECT_EQ(button.PictureRect().top, 12);  // rounded(8 + 4)
}

TEST(XpBLayoutTest, AOneLineCaptionLandsWithinAPixelOfTheCentre) {
    for (int width : {40, 41, 60, 75, 90}) {
        XpB button(width, 23);
        button.NotifyReadProperties(TextOnly(u"OK go"));
        // Text pixels are the glyph boxes in button-text black.
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < 23; ++y) {
                if (button.surface().Pixel(x, y) == RGB(0, 0, 0)) {
                    if (first < 0) first = x;
                    last = x;
                }
            }
        }
        ASSERT_GE(first, 0) << width;
        const double text_centre = (first + last + 1) / 2.0;
        const double content_centre = (4 + (width - 4)) / 2.0;
        EXPECT_LE(std::abs(text_centre - content_centre), 1.0) << width;
    }
}

TEST(XpBLayoutTest, APictureAloneIsCentredInTheContentBox) {
    XpB button;
    button.SetSize(900, 600);
    button.SetPicture(gdi::Picture::FromPixels(
        16, 16, std::vector<gdi::PixelA>(256, gdi::Opaque(RGB(200, 0, 0)))));
    EXPECT_EQ(button.PictureRect().left, 22);  // rounded((52 - 16) x 0.5 + 4)
    EXPECT_EQ(button.PictureRect().top, 12);   // rounded((32 - 16) x 0.5 + 4)
    EXPECT_EQ(button.PictureRect().right, 38);
    EXPECT_EQ(button.PictureRect().bottom, 28);
    EXPECT_EQ(button.surface().Pixel(22, 12), RGB(200, 0, 0));
    EXPECT_EQ(button.surface().Pixel(37, 27), RGB(200, 0, 0));
    EXPECT_NE(button.surface().Pixel(21, 12), RGB(200, 0, 0));
    EXPECT_NE(button.surface().Pixel(38, 27), RGB(200, 0, 0));
}

TEST(XpBLayoutTest, StoredPictureSizesAtTheEndsOfTheirRangeCentreExactly) {
    // Any 32-bit size may come from stored values; the centring works on the exact differences.
    XpB alone(60, 24);  // content box 52 x 16
    ui::PropertyBag bag;
    bag.Set(u"Caption", std::u16string());
    bag.Set(u"PictureWidth", INT32_MIN);
    bag.Set(u"PictureHeight", INT32_MAX);
    alone.NotifyReadProperties(bag);
    EXPECT_EQ(alone.PictureRect().left, 1073741854);    // (52 + 2^31) x 0.5 + 4
    EXPECT_EQ(alone.PictureRect().right, -1073741794);  // left + width
    EXPECT_EQ(alone.PictureRect().top, -1073741812);  // (16 - (2^31 - 1)) x 0.5 + 4 = -...811.5
    EXPECT_EQ(alone.PictureRect().bottom, 1073741835);

    XpB beside(60, 24);
    beside.surface().SetTextEngine(std::make_shared<gdi::FixedCellTextEngine>(6, 10));
    ui::PropertyBag stored;
    stored.Set(u"Caption", std::u16string(u"AB"));  // measures 12 + 1 + 5 = 18
    stored.Set(u"PictureWidth", INT32_MAX);
    stored.Set(u"PictureHeight", 0);
    beside.NotifyReadProperties(stored);
    // The row is 2^31 - 1 + 4 + 18 wide: (52 - 2147483669) x 0.5 + 4 = -1073741804.5, to even.
    EXPECT_EQ(beside.PictureRect().left, -1073741804);
    EXPECT_EQ(beside.PictureRect().right, 1073741843);
    EXPECT_EQ(beside.CaptionRect().left, 1073741847);
    EXPECT_EQ(beside.CaptionRect().right, 1073741865);
}

TEST(XpBLayoutTest, PictureGapAndCaptionFormOneRow) {
    XpB button;
    button.surface().SetTextEngine(WideCells());
    button.SetSize(1500, 450);
    button.SetCaption(u"AB");  // 40 wide measured
    button.SetPicture(gdi::Picture::FromPixels(
        10, 8, std::vector<gdi::PixelA>(80, gdi::Opaque(RGB(0, 0, 200)))));
    // Content 92 wide: the row is 10 + 4 + 40 = 54, starting at rounded(19 + 4) = 23.
    EXPECT_EQ(button.PictureRect().left, 23);
    EXPECT_EQ(button.PictureRect().top, 11);  // rounded((22 - 8) x 0.5 + 4)
    EXPECT_EQ(button.CaptionRect().left, 37);
    EXPECT_EQ(button.CaptionRect().right, 77);
}

// ---- caption and picture drawing ----------------------------------------------------------------

TEST(XpBCaptionTest, PressedCaptionMovesOneRightAndDownLayoutUnchanged) {
    XpB button(60, 24);
    button.NotifyReadProperties(TextOnly(u"AB"));
    const RECT before = button.CaptionRect();
    const int x0 = FirstColumnOf(button.surface(), RGB(0, 0, 0));
    const int y0 = FirstRowOf(button.surface(), RGB(0, 0, 0));
    ASSERT_GE(x0, 0);
    button.NotifyMouseDown(ui::kLeftButton, 0, 5, 5);
    EXPECT_EQ(FirstColumnOf(button.surface(), RGB(0, 0, 0)), x0 + 1);
    EXPECT_EQ(FirstRowOf(button.surface(), RGB(0, 0, 0)), y0 + 1);
    EXPECT_EQ(button.CaptionRect().left, before.left);
    EXPECT_EQ(button.CaptionRect().top, before.top);
    EXPECT_EQ(button.CaptionRect().right, before.right);
    EXPECT_EQ(button.CaptionRect().bottom, before.bottom);
}

TEST(XpBCaptionTest, DisabledCaptionIsEmbossedWithAClippedHighlight) {
    // "&A": the underline of the test engine is the last row of the line, which is the caption
    // rectangle's last row.
    XpB button(60, 24);
    button.NotifyReadProperties(TextOnly(u"&AB"));
    const RECT r = button.CaptionRect();
    const int x0 = FirstColumnOf(button.surface(), RGB(0, 0, 0));
    const int y0 = FirstRowOf(button.surface(), RGB(0, 0, 0));
    ASSERT_EQ(LastRowOf(button.surface(), RGB(0, 0, 0)), r.bottom - 1);
    button.SetEnabled(false);
    const gdi::Surface& s = button.surface();
    const COLORREF shadow = RGB(160, 160, 160), highlight = kWhite;
    const COLORREF face = RGB(231, 231, 224);
    EXPECT_EQ(FirstColumnOf(s, RGB(0, 0, 0)), -1);
    // The shadow copy sits where the enabled caption was.
    EXPECT_EQ(FirstColumnOf(s, shadow), x0);
    EXPECT_EQ(FirstRowOf(s, shadow), y0);
    EXPECT_EQ(LastRowOf(s, shadow), r.bottom - 1);
    // The highlight copy shows one pixel right of and below the shadow copy...
    EXPECT_EQ(FirstRowOf(s, highlight), y0 + 1);
    EXPECT_EQ(s.Pixel(x0 + 5, y0 + 1), highlight);  // column 5 of a cell is the glyphs' gap
    // ...but the rectangle's bottom is kept, so its underline one row lower is clipped away.
    EXPECT_EQ(LastRowOf(s, highlight), r.bottom - 2);
    for (int x = x0; x < x0 + 6; ++x) EXPECT_EQ(s.Pixel(x, r.bottom), face) << x;
    // The fore colour is put back after the emboss.
    EXPECT_EQ(s.text_color(), kDarkShadow);
}

TEST(XpBCaptionTest, AnAmpersandUnderlinesAndADoubleOneShows) {
    XpB plain(80, 24), marked(80, 24);
    plain.NotifyReadProperties(TextOnly(u"AB"));
    marked.NotifyReadProperties(TextOnly(u"&AB"));
    // Same layout, plus the underline row under "A" in the marked one.
    EXPECT_EQ(plain.CaptionRect().left, marked.CaptionRect().left);
    int differing = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x)
            differing += plain.surface().Pixel(x, y) != marked.surface().Pixel(x, y);
    EXPECT_GT(differing, 0);
    XpB doubled(80, 24);
    doubled.NotifyReadProperties(TextOnly(u"A&&B"));
    EXPECT_EQ(doubled.CaptionRect().right - doubled.CaptionRect().left, 3 * 6 + 6);
}

ui::PicturePtr PatternPicture() {
    // 4 x 4: red, with a white pixel at (1, 0) and a transparent one at (2, 0).
    std::vector<gdi::PixelA> px(16, gdi::Opaque(RGB(200, 0, 0)));
    px[1] = gdi::Opaque(kWhite);
    px[2] = 0;
    return gdi::Picture::FromPixels(4, 4, std::move(px));
}

TEST(XpBPictureDrawTest, WhiteAndTransparentPixelsShowTheFace) {
    XpB button;
    button.SetSize(600, 360);
    button.SetPicture(PatternPicture());
    const RECT r = button.PictureRect();
    ASSERT_EQ(r.top, 10);
    const gdi::Surface& s = button.surface();
    EXPECT_EQ(s.Pixel(r.left, r.top), RGB(200, 0, 0));
    // Row 10 of a face 24 high: white darkened by rounded(50 / 24 x 10) = 21.
    const COLORREF face_row = RGB(234, 234, 228);
    EXPECT_EQ(s.Pixel(r.left + 1, r.top), face_row);
    EXPECT_EQ(s.Pixel(r.left + 2, r.top), face_row);
    EXPECT_EQ(s.Pixel(r.left + 3, r.top + 3), RGB(200, 0, 0));
}

TEST(XpBPictureDrawTest, PressedPictureMovesOneRightAndDown) {
    XpB button;
    button.SetSize(600, 360);
    button.SetPicture(PatternPicture());
    const RECT r = button.PictureRect();
    button.NotifyMouseDown(ui::kLeftButton, 0, 5, 5);
    EXPECT_EQ(button.surface().Pixel(r.left + 4, r.top + 4), RGB(200, 0, 0));
    EXPECT_NE(button.surface().Pixel(r.left, r.top), RGB(200, 0, 0));
    EXPECT_EQ(button.PictureRect().left, r.left);
    EXPECT_EQ(button.PictureRect().top, r.top);
}

TEST(XpBPictureDrawTest, AnAreaBeyondTheHolderCopiesNothingFromOutsideIt) {
    // Stored sizes larger than the 83 x 55 holder: the copy stops at the holder's edge.
    XpB button(120, 80);
    ui::PropertyBag bag;
    bag.Set(u"PictureWidth", 100);
    bag.Set(u"PictureHeight", 70);
    bag.Set(u"Picture", PatternPicture());
    button.NotifyReadProperties(bag);
    EXPECT_EQ(button.PictureHolder().surface().width(), 83);
    EXPECT_EQ(button.PictureHolder().surface().height(), 55);
    const RECT r = button.PictureRect();
    EXPECT_EQ(button.surface().Pixel(r.left, r.top), RGB(200, 0, 0));
    ASSERT_EQ(r.top, 5);
    // Row 65 of a face 80 high: white darkened by rounded(50 / 80 x 65) = 41.
    const COLORREF face_row = RGB(214, 214, 201);
    EXPECT_EQ(button.surface().Pixel(r.left + 90, r.top + 60), face_row);
}

TEST(XpBPictureDrawTest, DisabledPictureIsEmbossed) {
    XpB button;
    button.SetSize(600, 360);
    button.SetPicture(PatternPicture());
    const RECT r = button.PictureRect();
    button.SetEnabled(false);
    const gdi::Surface& s = button.surface();
    // No red pixel stays; the shape shows in the button shadow and highlight colours.
    int shadow = 0;
    for (int y = r.top; y < r.top + 5; ++y)
        for (int x = r.left; x < r.left + 5; ++x) {
            EXPECT_NE(s.Pixel(x, y), RGB(200, 0, 0));
            shadow += s.Pixel(x, y) == RGB(160, 160, 160);
        }
    EXPECT_GT(shadow, 0);
}

}  // namespace
}  // namespace qbx::controls
