// Picture objects as the forms toolkit has them: a type, a size in HIMETRIC, a handle that the
// drawing calls accept (DrawStateA's DST_BITMAP or DST_ICON data), and the pixels with their
// transparency. Pictures are shared and never change after they are made; hold them by
// std::shared_ptr<const Picture>.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/units.h"

namespace qbx::gdi {

// The toolkit's picture types (its own numbering).
enum class PictureType : std::int16_t { None = 0, Bitmap = 1, Icon = 3 };

// Picture pixels: a COLORREF (0x00BBGGRR) in the low 24 bits and the opacity in the top byte,
// 0 fully transparent to 255 opaque.
using PixelA = std::uint32_t;
inline constexpr PixelA Opaque(COLORREF color) { return (color & 0xFFFFFFu) | 0xFF000000u; }
inline constexpr COLORREF ColorOf(PixelA pixel) { return pixel & 0xFFFFFFu; }
inline constexpr int AlphaOf(PixelA pixel) { return static_cast<int>(pixel >> 24); }

class Picture {
public:
    // Type 0, 0 x 0, handle 0.
    static std::shared_ptr<const Picture> Empty();
    // A picture of the given pixels (width x height, row by row). Throws qbx::RuntimeError 5 for
    // a size that does not match the pixel count or a type None with pixels.
    static std::shared_ptr<const Picture> FromPixels(int width, int height,
                                                     std::vector<PixelA> pixels,
                                                     PictureType type = PictureType::Bitmap);
    // Reads an image file: a path on disk or a Qt resource path (":/..."). BMP, GIF and PNG give a
    // bitmap, ICO an icon (its largest image); GIF and PNG transparency is kept. The first frame
    // of an animated GIF is used. Throws qbx::RuntimeError 53 "File not found" when the file does
    // not exist and 481 "Invalid picture" when it cannot be read as an image.
    static std::shared_ptr<const Picture> Load(const std::string& path);
    // The same from the bytes of an image file; an empty span gives the empty picture.
    static std::shared_ptr<const Picture> LoadFromMemory(std::string_view bytes);

    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    PictureType type() const { return type_; }
    // Size in HIMETRIC (1/100 mm) at 96 pixels to the inch.
    std::int32_t Width() const { return PixelsToHimetric(width_); }
    std::int32_t Height() const { return PixelsToHimetric(height_); }
    // The handle the drawing calls take: an HBITMAP for a bitmap, an HICON for an icon, 0 for
    // the empty picture. Valid while the picture lives.
    std::uint32_t Handle() const { return handle_; }

    int pixel_width() const { return width_; }
    int pixel_height() const { return height_; }
    const std::vector<PixelA>& pixels() const { return pixels_; }
    // The pixel at (x, y); 0 (transparent black) outside the picture.
    PixelA PixelAt(int x, int y) const;

    // The picture a handle names (of the given kind), or nullptr.
    static std::shared_ptr<const Picture> FromBitmapHandle(HBITMAP handle);
    static std::shared_ptr<const Picture> FromIconHandle(HICON handle);

private:
    Picture(int width, int height, std::vector<PixelA> pixels, PictureType type);

    PictureType type_;
    int width_;
    int height_;
    std::vector<PixelA> pixels_;
    std::uint32_t handle_ = 0;
};

}  // namespace qbx::gdi
