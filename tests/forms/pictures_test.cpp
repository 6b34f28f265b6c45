// The pictures built into the module, read the way the windows read them.
#include "resources/pictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/gdi/picture.h"

namespace qbx::resources {
namespace {

struct PictureCase {
    const char* name;
    std::function<std::string_view()> bytes;
    int width;
    int height;
    gdi::PictureType type;
    int paletteSize;                 // colours in the GIF's table, 0 for the icon
    std::optional<COLORREF> key;     // the transparent colour, as the GIF's table holds it
    std::pair<int, int> keyPixel;    // a pixel that shows it
};

// The GIF's global colour table size and, when it has a graphic control extension with a
// transparent index, that index.
std::pair<int, std::optional<int>> GifPalette(std::string_view gif) {
    const int size = 2 << (static_cast<unsigned char>(gif[10]) & 7);
    const std::size_t ext = 13 + 3 * static_cast<std::size_t>(size);
    if (gif.size() > ext + 7 && static_cast<unsigned char>(gif[ext]) == 0x21 &&
        static_cast<unsigned char>(gif[ext + 1]) == 0xF9 && (gif[ext + 3] & 1)) {
        return {size, static_cast<unsigned char>(gif[ext + 6])};
    }
    return {size, std::nullopt};
}

COLORREF PaletteEntry(std::string_view gif, int index) {
    const auto at = [&](int i) { return static_cast<unsigned char>(gif[13 + 3 * index + i]); };
    return RGB(at(0), at(1), at(2));
}

TEST(Pictures, SizesPalettesAndTransparentColours) {
    const PictureCase cases[] = {
        {"close", CloseSpriteGif, 33, 15, gdi::PictureType::Bitmap, 64, std::nullopt, {0, 0}},
        {"copy", CopyPictureGif, 16, 16, gdi::PictureType::Bitmap, 32, RGB(252, 254, 252), {15, 0}},
        {"unload", UnloadPictureGif, 18, 18, gdi::PictureType::Bitmap, 8, RGB(255, 255, 255), {0, 0}},
        {"about", AboutPictureGif, 30, 29, gdi::PictureType::Bitmap, 64, std::nullopt, {0, 0}},
        {"icon", DialogIcon, 16, 16, gdi::PictureType::Icon, 0, std::nullopt, {0, 0}},
    };
    const int transparentIndex[] = {-1, 12, 6, 23, -1};
    int i = 0;
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string_view bytes = c.bytes();
        const auto picture = gdi::Picture::LoadFromMemory(bytes);
        ASSERT_EQ(picture->type(), c.type);
        EXPECT_EQ(picture->pixel_width(), c.width);
        EXPECT_EQ(picture->pixel_height(), c.height);
        const int index = transparentIndex[i++];
        if (c.paletteSize == 0) {
            // True colour with no transparent pixel.
            for (gdi::PixelA p : picture->pixels()) ASSERT_EQ(gdi::AlphaOf(p), 255);
            continue;
        }
        const auto [size, transparent] = GifPalette(bytes);
        EXPECT_EQ(size, c.paletteSize);
        if (index < 0) {
            EXPECT_EQ(transparent, std::nullopt);
            for (gdi::PixelA p : picture->pixels()) ASSERT_EQ(gdi::AlphaOf(p), 255);
            continue;
        }
        ASSERT_EQ(transparent, index);
        if (c.key) {
            EXPECT_EQ(PaletteEntry(bytes, index), *c.key);
        }
        EXPECT_EQ(gdi::AlphaOf(picture->PixelAt(c.keyPixel.first, c.keyPixel.second)), 0);
    }
}

TEST(Pictures, TheAboutPicturesKeyIsNearWhite) {
    const std::string_view gif = AboutPictureGif();
    const COLORREF key = PaletteEntry(gif, 23);
    EXPECT_NE(key, RGB(255, 255, 255));
    for (int shift : {0, 8, 16}) EXPECT_GE(static_cast<int>(key >> shift & 0xFF), 240);
}

TEST(Pictures, TheCloseSpriteHasTwoFramesOnALightGround) {
    const auto sprite = gdi::Picture::LoadFromMemory(CloseSpriteGif());
    // The ground, the light normal face and the blue pressed face at their centres.
    const COLORREF ground = gdi::ColorOf(sprite->PixelAt(17, 0));
    EXPECT_EQ(ground, RGB(224, 224, 224));
    const COLORREF normal = gdi::ColorOf(sprite->PixelAt(8, 3));
    const COLORREF pressed = gdi::ColorOf(sprite->PixelAt(26, 3));
    EXPECT_GT(GetRValue(normal), 200);
    EXPECT_GT(GetBValue(pressed), GetRValue(pressed) + 60);
    std::set<COLORREF> colours;
    for (gdi::PixelA p : sprite->pixels()) colours.insert(gdi::ColorOf(p));
    EXPECT_LE(colours.size(), 64u);
}

}  // namespace
}  // namespace qbx::resources
