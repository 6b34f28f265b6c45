// DrawStateA: normal and embossed bitmaps, icons and text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"
#include "tests/support/surface_art.h"

namespace {

using qbx::gdi::Opaque;
using qbx::gdi::Picture;
using qbx::gdi::PictureType;
using qbx::gdi::Surface;
using qbx::gdi::testing::Art;
using Rows = std::vector<std::string>;

constexpr COLORREF kFace = RGB(200, 200, 200);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// The emboss colours are asked from GetSysColor rather than fixed, so the expected pictures hold
// for whatever shades the platform returns.
const std::map<COLORREF, char> kLegend = {{kFace, '.'},
                                          {GetSysColor(COLOR_BTNHIGHLIGHT), 'h'},
                                          {GetSysColor(COLOR_BTNSHADOW), 's'},
                                          {kRed, 'r'},
                                          {kGreen, 'g'},
                                          {RGB(0, 0, 0), 'k'}};

// A fresh 6 x 5 surface whose background is the face colour, which the legend shows as '.'. Making
// one per case keeps drawings from mixing.
struct Canvas {
    Surface surface{6, 5};
    Canvas() { surface.SetBackColor(static_cast<std::int32_t>(kFace)); }
};

// 3 x 2: red, white, green / transparent, green, red.
std::shared_ptr<const Picture> Sample(PictureType type) {
    // Pixels run row by row from the top left. The value 0 is the transparent one; Opaque marks
    // the others as solid.
    return Picture::FromPixels(
        3, 2, {Opaque(kRed), Opaque(kWhite), Opaque(kGreen), 0, Opaque(kGreen), Opaque(kRed)},
        type);
}

// The handle does not keep the picture alive, so the caller must hold the Picture until the
// drawing is done.
LPARAM HandleOf(const Picture& p) { return static_cast<LPARAM>(p.Handle()); }

// Each case draws the 3 x 2 sample at (x, y) on a 6 x 5 face, cut to cx x cy unless 0 x 0.
struct DrawStateCase {
    const char* name;
    PictureType type;
    int x, y, cx, cy;
    UINT flags;
    bool normal_colours;  // read with the sample's own colours rather than the emboss legend
    Rows art;
};

// In the disabled bitmap the shape is "x.x" over ".xx". Drawn at (1, 1), its shadow copy covers
// (1,1), (3,1), (2,2) and (3,2). The highlight copy, one pixel further, would cover (2,2), (4,2),
// (3,3) and (4,3), but loses (2,2) to the shadow painted after it. In the cut case the size limits
// the source to its first column, not the result: the highlight still lands at (1,1).
TEST(DrawState, ImagesAtTheirOwnSize) {
    // Adds white, which the emboss legend lacks, to read the icon drawn in its own colours.
    const std::map<COLORREF, char> own = {{kFace, '.'}, {kRed, 'r'}, {kGreen, 'g'}, {kWhite, 'w'}};
    // Disabled: the shape (opaque, not white) in the highlight colour one pixel right and down,
    // then in the shadow colour in place; an icon's transparent pixels are no part of it.
    const DrawStateCase cases[] = {
        {"disabled bitmap", PictureType::Bitmap, 1, 1, 0, 0, DSS_DISABLED | DST_BITMAP, false,
         {"......", ".s.s..", "..ssh.", "...hh.", "......"}},
        {"disabled icon", PictureType::Icon, 0, 0, 0, 0, DSS_DISABLED | DST_ICON, false,
         {"s.s...", ".ssh..", "..hh..", "......", "......"}},
        {"normal icon", PictureType::Icon, 2, 2, 0, 0, DSS_NORMAL | DST_ICON, true,
         {"......", "......", "..rwg.", "...gr.", "......"}},
        {"given size cuts the image", PictureType::Bitmap, 0, 0, 1, 2,
         DSS_DISABLED | DST_BITMAP, false, {"s.....", ".h....", "......", "......", "......"}},
    };
    for (const DrawStateCase& k : cases) {
        Canvas c;
        auto p = Sample(k.type);
        EXPECT_EQ(DrawStateA(c.surface.hdc(), nullptr, nullptr, HandleOf(*p), 0, k.x, k.y, k.cx,
                             k.cy, k.flags),
                  TRUE)
            << k.name;
        EXPECT_EQ(Art(c.surface, k.normal_colours ? own : kLegend), k.art) << k.name;
    }
}

// All the refused calls share one canvas, so a single comparison at the end shows that none of
// them painted anything.
TEST(DrawState, WrongOrStaleHandlesDrawNothing) {
    Canvas c;
    auto bitmap = Sample(PictureType::Bitmap);
    LPARAM stale;
    {
        // The picture dies at the end of this block and leaves its number in stale.
        auto gone = Sample(PictureType::Icon);
        stale = HandleOf(*gone);
    }
    const Rows blank(5, "......");
    // A live handle of the wrong kind: a bitmap where the flags announce an icon.
    EXPECT_EQ(DrawStateA(c.surface.hdc(), nullptr, nullptr, HandleOf(*bitmap), 0, 0, 0, 0, 0,
                         DSS_DISABLED | DST_ICON),
              FALSE);
    // The kind matches here, so the refusal comes from the picture being gone.
    EXPECT_EQ(DrawStateA(c.surface.hdc(), nullptr, nullptr, stale, 0, 0, 0, 0, 0,
                         DSS_DISABLED | DST_ICON),
              FALSE);
    // The empty picture has handle 0.
    EXPECT_EQ(DrawStateA(c.surface.hdc(), nullptr, nullptr, HandleOf(*Picture::Empty()), 0, 0, 0, 0,
                         0, DSS_DISABLED | DST_ICON),
              FALSE);
    EXPECT_EQ(DrawStateA(nullptr, nullptr, nullptr, HandleOf(*bitmap), 0, 0, 0, 0, 0, DST_BITMAP),
              FALSE);
    EXPECT_EQ(Art(c.surface, kLegend), blank);
}

// The shape is painted once, in place, with no shifted highlight. The white and transparent pixels
// stay face-coloured, as in the disabled case.
TEST(DrawState, MonoPaintsTheShapeInTheBrushColour) {
    Canvas c;
    auto p = Sample(PictureType::Bitmap);
    qbx::gdi::Brush brush(RGB(0, 0, 0));
    DrawStateA(c.surface.hdc(), brush.get(), nullptr, HandleOf(*p), 0, 0, 0, 0, 0,
               DSS_MONO | DST_BITMAP);
    EXPECT_EQ(Art(c.surface, kLegend), (Rows{"k.k...", ".kk...", "......", "......", "......"}));
}

TEST(DrawState, DisabledTextWithTheFixedCellEngine) {
    Surface s(8, 12);
    s.SetBackColor(static_cast<std::int32_t>(kFace));
    s.SetTextEngine(std::make_shared<qbx::gdi::FixedCellTextEngine>(3, 5));
    char text[] = "ab";
    // The text travels as a pointer in the LPARAM, and a length of 0 means it ends at its zero.
    // Starting at (1, 1), the glyph boxes cover columns 1-2 and 4-5 in rows 1-3; their highlight
    // shows one pixel right and down, in columns 3 and 6 and in row 4.
    EXPECT_EQ(DrawStateA(s.hdc(), nullptr, nullptr, reinterpret_cast<LPARAM>(text), 0, 1, 1, 0, 0,
                         DSS_DISABLED | DST_TEXT),
              TRUE);
    // Cells of 3 x 5: glyph boxes of 2 x 3.
    EXPECT_EQ(Art(s, kLegend),
              (Rows{"........", ".ss.ss..", ".sshssh.", ".sshssh.", "..hh.hh.", "........",
                    "........", "........", "........", "........", "........", "........"}));
}

// Draws relative to the image's own origin and ignores the size it is given. With the image placed
// at (1, 1), the pixels land at (1,1) and (3,2).
BOOL PaintTwoPixels(HDC hdc, LPARAM, WPARAM, int, int) {
    SetPixelV(hdc, 0, 0, RGB(0, 0, 0));
    SetPixelV(hdc, 2, 1, RGB(0, 0, 0));
    return TRUE;
}

TEST(DrawState, ComplexDrawsThroughTheCallback) {
    Canvas normal;
    EXPECT_EQ(
        DrawStateA(normal.surface.hdc(), nullptr, PaintTwoPixels, 0, 0, 1, 1, 3, 2, DST_COMPLEX),
        TRUE);
    EXPECT_EQ(Art(normal.surface, kLegend),
              (Rows{"......", ".k....", "...k..", "......", "......"}));
    Canvas disabled;
    // The callback's black does not appear: its pixels only give the shape. The shadow falls on
    // (1,1) and (3,2), the highlight on (2,2) and (4,3).
    DrawStateA(disabled.surface.hdc(), nullptr, PaintTwoPixels, 0, 0, 1, 1, 3, 2,
               DSS_DISABLED | DST_COMPLEX);
    EXPECT_EQ(Art(disabled.surface, kLegend),
              (Rows{"......", ".s....", "..hs..", "....h.", "......"}));
}

TEST(DrawState, HugeComplexSizesDrawOnlyWhatReachesTheSurface) {
    Canvas c;
    // An origin of 1 plus INT32_MAX exceeds a 32-bit int, and an image of that size could not be
    // held in memory. The result must equal the 3 x 2 disabled drawing above.
    EXPECT_EQ(DrawStateA(c.surface.hdc(), nullptr, PaintTwoPixels, 0, 0, 1, 1, INT32_MAX, INT32_MAX,
                         DSS_DISABLED | DST_COMPLEX),
              TRUE);
    EXPECT_EQ(Art(c.surface, kLegend), (Rows{"......", ".s....", "..hs..", "....h.", "......"}));
}

}  // namespace
