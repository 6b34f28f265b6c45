// Picture objects: sizes in HIMETRIC, handles, and the image files the forms use.
#include "platform/gdi/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gdi/png_dump.h"
#include "platform/gdi/qt/qt_text_engine.h"
#include "platform/gdi/qt/surface_image.h"
#include "platform/gdi/surface.h"
#include "platform/runtime_error.h"
#include "tests/support/temp_dir.h"

namespace {

using qbx::gdi::AlphaOf;
using qbx::gdi::ColorOf;
using qbx::gdi::Opaque;
using qbx::gdi::Picture;
using qbx::gdi::PictureType;
using qbx::gdi::PixelA;
using qbx::gdi::PixelsToHimetric;

// File names are appended directly to this string, so the slash at its end is needed.
const std::string kDir = std::string(QBX_FIXTURES) + "/gdi/";

// HIMETRIC has 2540 units to the inch and the screen 96 pixels. One pixel is 26.46 units and gives
// 26; 83 pixels are 2196.04 and give 2196. Negative sizes follow the same rule, so -317.5 becomes
// -318.
TEST(Himetric, PixelsTimes2540Over96RoundedHalfToEven) {
    struct Case {
        int pixels;
        int himetric;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 26}, Case{12, 318}, Case{16, 423}, Case{24, 635},
                          Case{33, 873}, Case{55, 1455}, Case{83, 2196}, Case{96, 2540},
                          // 2540 * 36 / 96 = 952.5 and 2540 * 12 / 96 = 317.5: halves go to even.
                          Case{36, 952}, Case{-12, -318}})
        EXPECT_EQ(PixelsToHimetric(c.pixels), c.himetric) << c.pixels;
    // Together with 36 → 952 this rules out rounding halves in one fixed direction: 952.5 goes
    // down to its even neighbour, 2857.5 goes up to its own.
    EXPECT_EQ(PixelsToHimetric(108), 2858);  // 2857.5 → 2858
}

// The way back, twips to pixels and font points to pixels: each rounded, a half to even.
TEST(Units, WholePixelsRoundHalfToEven) {
    using qbx::gdi::HimetricToPixels;
    using qbx::gdi::PointsToPixels;
    using qbx::gdi::TwipsToPixels;
    struct Case {
        std::int32_t from;
        std::int32_t pixels;
    };
    // 847 x 96 / 2540 = 32.01; 2196 → 82.99; 1455 → 54.99; 3810 → 144 exactly.
    for (const Case& c : {Case{0, 0}, Case{26, 1}, Case{847, 32}, Case{2196, 83}, Case{1455, 55},
                          Case{3810, 144}, Case{-847, -32}})
        EXPECT_EQ(HimetricToPixels(c.from), c.pixels) << c.from << " himetric";
    // 22 / 15 = 1.47, 23 / 15 = 1.53, 112 / 15 = 7.47, 113 / 15 = 7.53, 337 / 15 = 22.47.
    for (const Case& c : {Case{0, 0}, Case{22, 1}, Case{23, 2}, Case{112, 7}, Case{113, 8},
                          Case{180, 12}, Case{337, 22}, Case{-23, -2}})
        EXPECT_EQ(TwipsToPixels(c.from), c.pixels) << c.from << " twips";
    // 8 pt → 10.67 → 11 px; 9 pt → 12; 1.5 pt → 2 exactly; 4.875 pt → 6.5 → 6.
    EXPECT_EQ(PointsToPixels(8), 11);
    EXPECT_EQ(PointsToPixels(9), 12);
    EXPECT_EQ(PointsToPixels(1.5), 2);
    // Half up would give 7 here, so this case pins half to even for font sizes.
    EXPECT_EQ(PointsToPixels(4.875), 6);
}

TEST(Units, ScaleUnitsBecomeWholePixelsWithinRange) {
    using qbx::gdi::PixelsToScaleUnits;
    using qbx::gdi::ScaleMode;
    using qbx::gdi::ScaleUnitsToPixels;
    struct Case {
        double value;
        ScaleMode scale;
        int pixels;
    };
    // NaN compares false with both limits, so a range check alone could let it through to the int
    // conversion. The expected result is 0 in both scales.
    const double nan = std::nan("");
    // Twips are divided by 15, pixel values are taken as they are, and both round a half to even:
    // 22.5 twips are 1.5 pixels and 37.5 are 2.5, and both give 2. Huge values stop at plus or
    // minus 2^28, because converting a double that an int cannot hold is undefined.
    for (const Case& c : {Case{22.5, ScaleMode::Twips, 2}, Case{37.5, ScaleMode::Twips, 2},
                          Case{-22.5, ScaleMode::Twips, -2}, Case{300, ScaleMode::Twips, 20},
                          Case{2.5, ScaleMode::Pixels, 2}, Case{3.5, ScaleMode::Pixels, 4},
                          Case{nan, ScaleMode::Pixels, 0}, Case{nan, ScaleMode::Twips, 0},
                          Case{1e300, ScaleMode::Pixels, 1 << 28},
                          Case{-1e300, ScaleMode::Twips, -(1 << 28)}})
        EXPECT_EQ(ScaleUnitsToPixels(c.value, c.scale), c.pixels) << c.value;
    // The way back multiplies by 15 and yields a double, so nothing is rounded.
    EXPECT_EQ(PixelsToScaleUnits(3, ScaleMode::Twips), 45.0);
    EXPECT_EQ(PixelsToScaleUnits(3, ScaleMode::Pixels), 3.0);
}

TEST(Picture, EmptyPicture) {
    // An empty picture is still an object, so its type and size can be asked without a null check.
    // Its handle is 0, which a picture with pixels must not have.
    auto p = Picture::Empty();
    EXPECT_EQ(p->type(), PictureType::None);
    EXPECT_EQ(p->Width(), 0);
    EXPECT_EQ(p->Height(), 0);
    EXPECT_EQ(p->Handle(), 0u);
    EXPECT_EQ(Picture::LoadFromMemory("")->type(), PictureType::None);
}

TEST(Picture, FromPixelsHasItsOwnHandleWhileItLives) {
    // Declared outside the block so that the bare number outlives the picture and can be looked up
    // again afterwards.
    std::uint32_t handle;
    {
        auto p = Picture::FromPixels(2, 1, {Opaque(RGB(1, 2, 3)), 0});
        EXPECT_EQ(p->type(), PictureType::Bitmap);
        // 2 pixels are 52.92 HIMETRIC and 1 pixel is 26.46, rounded to 53 and 26.
        EXPECT_EQ(p->Width(), 53);
        EXPECT_EQ(p->Height(), 26);
        handle = p->Handle();
        EXPECT_NE(handle, 0u);
        // The lookup gives back the same object, not a copy. The 32-bit number is widened to
        // pointer size first, since a handle type is a pointer.
        auto again = Picture::FromBitmapHandle(reinterpret_cast<HBITMAP>(std::uintptr_t{handle}));
        EXPECT_EQ(again.get(), p.get());
        // A bitmap's handle is no icon handle.
        EXPECT_EQ(Picture::FromIconHandle(reinterpret_cast<HICON>(std::uintptr_t{handle})),
                  nullptr);
        EXPECT_EQ(p->PixelAt(0, 0), Opaque(RGB(1, 2, 3)));
        // Column 2 is just past the right edge. A read outside gives 0, the same value as the
        // transparent pixel in column 1, so a caller who must tell them apart has to check the
        // size.
        EXPECT_EQ(p->PixelAt(2, 0), 0u);
    }
    // Both owners, p and again, ended with the block. The lookup must hold no share in the
    // picture, or this number would still find it.
    EXPECT_EQ(Picture::FromBitmapHandle(reinterpret_cast<HBITMAP>(std::uintptr_t{handle})),
              nullptr);
}

TEST(Picture, FromPixelsRefusesAMismatchedSize) {
    EXPECT_THROW(Picture::FromPixels(2, 2, {0, 0, 0}), qbx::RuntimeError);
    // -1 x 0 is 0, which matches the empty pixel list, so the sign has to be checked apart from
    // the count.
    EXPECT_THROW(Picture::FromPixels(-1, 0, {}), qbx::RuntimeError);
    // The pixel count is right here; it is the type None that is refused for a picture with
    // pixels.
    EXPECT_THROW(Picture::FromPixels(1, 1, {0}, PictureType::None), qbx::RuntimeError);
}

// The fixture image, 4 x 4; 0 marks a transparent pixel.
constexpr COLORREF kT = 0xFFFFFFFFu;
// Indexed [y][x], top row first. RGB leaves the top byte clear, so kT cannot be mistaken for a
// real colour.
const COLORREF kExpected[4][4] = {
    {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)},
    {RGB(0, 0, 0), kT, RGB(128, 128, 128), RGB(255, 255, 0)},
    {RGB(255, 255, 255), RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0)},
    {RGB(255, 0, 0), RGB(255, 0, 0), RGB(255, 0, 0), kT},
};

// The same file name is looked up in the fixture folder and under the resource prefix, so a new
// row needs its file in both places.
struct FileCase {
    const char* file;
    PictureType type;
    bool transparency;  // false: the transparent pixels are opaque magenta
};

class PictureFiles : public ::testing::TestWithParam<FileCase> {};

// An ASSERT here leaves just this helper, not the test that called it, so checks after the call
// still run.
void ExpectFixtureImage(const Picture& p, bool transparency) {
    ASSERT_EQ(p.pixel_width(), 4);
    ASSERT_EQ(p.pixel_height(), 4);
    // 4 pixels are 105.83 HIMETRIC, rounded to 106.
    EXPECT_EQ(p.Width(), 106);
    EXPECT_EQ(p.Height(), 106);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            PixelA px = p.PixelAt(x, y);
            // For a transparent pixel just the opacity is compared, because the colour stored
            // beneath it is never seen.
            if (kExpected[y][x] == kT && transparency) {
                EXPECT_EQ(AlphaOf(px), 0) << x << "," << y;
            } else {
                COLORREF want = kExpected[y][x] == kT ? RGB(255, 0, 255) : kExpected[y][x];
                EXPECT_EQ(AlphaOf(px), 255) << x << "," << y;
                EXPECT_EQ(ColorOf(px), want) << x << "," << y;
            }
        }
}

TEST_P(PictureFiles, LoadFromPath) {
    auto p = Picture::Load(kDir + GetParam().file);
    EXPECT_EQ(p->type(), GetParam().type);
    EXPECT_NE(p->Handle(), 0u);
    ExpectFixtureImage(*p, GetParam().transparency);
}

TEST_P(PictureFiles, LoadFromMemory) {
    std::ifstream in(kDir + GetParam().file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. Binary mode
    // above keeps line-end translation from altering the image bytes.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    auto p = Picture::LoadFromMemory(bytes);
    // No file name is passed, so the type, icon or bitmap, has to come from the bytes themselves.
    EXPECT_EQ(p->type(), GetParam().type);
    ExpectFixtureImage(*p, GetParam().transparency);
}

TEST_P(PictureFiles, LoadFromResource) {
    // A path that starts with ":/" is Qt's form for a resource built into the program, so this
    // also fails if the test binary lacks the resource file.
    auto p = Picture::Load(std::string(":/gdi/") + GetParam().file);
    EXPECT_EQ(p->type(), GetParam().type);
    ExpectFixtureImage(*p, GetParam().transparency);
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureFiles,
                         ::testing::Values(FileCase{"picture.bmp", PictureType::Bitmap, false},
                                           FileCase{"picture.gif", PictureType::Bitmap, true},
                                           FileCase{"picture.png", PictureType::Bitmap, true},
                                           FileCase{"picture.ico", PictureType::Icon, true}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "picture.bmp" is cut to "bmp". Two files with the same extension
                             // would produce duplicate names, which googletest rejects.
                             std::string n = info.param.file;
                             return n.substr(n.find('.') + 1);
                         });

TEST(Picture, IconHandleNamesTheIcon) {
    auto p = Picture::Load(kDir + "picture.ico");
    auto same = Picture::FromIconHandle(reinterpret_cast<HICON>(std::uintptr_t{p->Handle()}));
    EXPECT_EQ(same.get(), p.get());
}

TEST(Picture, LoadErrors) {
    // Turns the thrown error into its number; 0 means that the load went through.
    auto number = [](const std::string& path) {
        try {
            Picture::Load(path);
        } catch (const qbx::RuntimeError& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(number(kDir + "no_such_file.gif"), 53);
    EXPECT_EQ(number(""), 53);
    EXPECT_EQ(number(":/gdi/no_such_file.gif"), 53);
    // These files exist but hold no image, and they must be told apart from a missing file: 481
    // here, 53 above.
    EXPECT_EQ(number(kDir + "not_a_picture.gif"), 481);
    EXPECT_EQ(number(kDir + "make_pictures.py"), 481);
    EXPECT_THROW(Picture::LoadFromMemory("not an image"), qbx::RuntimeError);
}

TEST(Picture, PaintPictureBlendsByOpacity) {
    qbx::gdi::Surface s(5, 5);
    s.SetBackColor(static_cast<std::int32_t>(RGB(10, 10, 10)));
    auto p = Picture::Load(kDir + "picture.png");
    // Picture pixel (x, y) lands on (x + 1, y + 1), so surface pixel (2, 2) shows picture pixel
    // (1, 1), a transparent one, and (4, 2) shows (3, 1), the yellow one.
    s.PaintPicture(*p, 1, 1);
    EXPECT_EQ(s.Pixel(0, 0), RGB(10, 10, 10));
    EXPECT_EQ(s.Pixel(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(s.Pixel(2, 2), RGB(10, 10, 10));  // transparent pixel
    EXPECT_EQ(s.Pixel(4, 4), RGB(10, 10, 10));  // transparent pixel
    EXPECT_EQ(s.Pixel(4, 2), RGB(255, 255, 0));
    // A source rectangle: the second row's last two pixels to (0, 0).
    s.PaintPicture(*p, 0, 0, 2, 1, 2, 1);
    EXPECT_EQ(s.Pixel(0, 0), RGB(128, 128, 128));
    EXPECT_EQ(s.Pixel(1, 0), RGB(255, 255, 0));
    // Row 0 was not touched by the first painting, so this pixel shows that the source rectangle's
    // width of 2 ended the copy.
    EXPECT_EQ(s.Pixel(2, 0), RGB(10, 10, 10));
}

TEST(PngDump, WritesTheSurfacePixelForPixel) {
    qbx::gdi::Surface s(3, 2);
    s.SetBackColor(static_cast<std::int32_t>(RGB(1, 2, 3)));
    // The three channels differ and the marked pixels are not symmetric, so swapped channels or
    // flipped rows would show in the comparison.
    s.SetPixel(2, 1, RGB(200, 100, 50));
    s.SetPixel(0, 1, RGB(255, 255, 255));
    const qbx::testing::TempDir dir;
    const std::string path = dir.File("dump.png");
    ASSERT_TRUE(qbx::gdi::SavePng(s, path));
    auto back = Picture::Load(path);
    ASSERT_EQ(back->pixel_width(), 3);
    ASSERT_EQ(back->pixel_height(), 2);
    // Surface pixels carry no opacity, while a loaded picture's do, so each is made opaque before
    // comparing.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(back->PixelAt(x, y), Opaque(s.Pixel(x, y)));
    std::remove(path.c_str());
    // A surface of zero width has no pixels to write. This and the missing folder below are
    // reported by the return value, not by an exception.
    qbx::gdi::Surface empty(0, 4);
    EXPECT_FALSE(qbx::gdi::SavePng(empty, path));
    EXPECT_FALSE(qbx::gdi::SavePng(s, "/nonexistent-dir/x.png"));
}

TEST(QtImages, PicturesKeepTheirColoursAndOpacity) {
    // The second pixel is put together by hand: the colour in the low 24 bits and the opacity
    // 0x80, which is 128, in the top byte.
    auto picture = Picture::FromPixels(
        2, 1, {Opaque(RGB(200, 100, 50)), (RGB(10, 20, 30) & 0xFFFFFFu) | 0x80000000u});
    const QImage image = qbx::gdi::PictureImage(*picture);
    // This format keeps colours unmultiplied by opacity. In a premultiplied one the
    // half-transparent red of 10 would be stored as about 5.
    ASSERT_EQ(image.format(), QImage::Format_ARGB32);
    // COLORREF has red in its lowest byte and QRgb has blue there, so the conversion must swap the
    // two; 200 and 50 would change places without it.
    EXPECT_EQ(image.pixel(0, 0), qRgba(200, 100, 50, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgba(10, 20, 30, 128));
    qbx::gdi::Surface s(1, 2);
    s.SetPixel(0, 1, RGB(1, 2, 3));
    const QImage shown = qbx::gdi::SurfaceImage(s);
    EXPECT_EQ(shown.pixel(0, 0), qRgb(240, 240, 240));  // cleared to the button face
    EXPECT_EQ(shown.pixel(0, 1), qRgb(1, 2, 3));
}

TEST(TextEngine, WithoutAnApplicationTheDefaultIsTheFixedCellEngine) {
    // Holds only while the test process has created no Qt application, so this binary's main must
    // not create one.
    EXPECT_EQ(qbx::gdi::MakeQtTextEngine(), nullptr);
    auto engine = qbx::gdi::DefaultTextEngine();
    EXPECT_NE(dynamic_cast<qbx::gdi::FixedCellTextEngine*>(engine.get()), nullptr);
    // An engine set as default is what new surfaces get, until it is taken back.
    auto mine = std::make_shared<qbx::gdi::FixedCellTextEngine>(3, 4);
    qbx::gdi::SetDefaultTextEngine(mine);
    // The surface has to be created after the default is set, as that is what the next check
    // relies on.
    qbx::gdi::Surface s(1, 1);
    EXPECT_EQ(&s.text_engine(), mine.get());
    // Null brings back the built-in default, the same object as before. Leaving out this step
    // would give the 3 x 4 cells to later tests in the process.
    qbx::gdi::SetDefaultTextEngine(nullptr);
    EXPECT_EQ(qbx::gdi::DefaultTextEngine(), engine);
}

}  // namespace
