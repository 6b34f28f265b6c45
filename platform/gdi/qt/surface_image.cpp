/*
 * Copies surfaces and pictures into Qt images pixel by pixel, reordering the colour channels on
 * the way.
 */
#include "platform/gdi/qt/surface_image.h"

namespace qbx::gdi {

QImage SurfaceImage(const Surface& surface) {
    QImage image(surface.width(), surface.height(), QImage::Format_RGB32);
    const auto& pixels = surface.pixels();
    const auto width = static_cast<std::size_t>(surface.width());
    for (int y = 0; y < surface.height(); ++y) {
        // Rows are fetched through scanLine because Qt decides where each one starts.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < surface.width(); ++x) {
            const COLORREF c = pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
            // COLORREF keeps red in the low byte and QRgb in the third, so a plain copy would swap
            // red and blue.
            row[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        }
    }
    return image;
}

QImage PictureImage(const Picture& picture) {
    QImage image(picture.pixel_width(), picture.pixel_height(), QImage::Format_ARGB32);
    for (int y = 0; y < picture.pixel_height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.pixel_width(); ++x) {
            const PixelA p = picture.PixelAt(x, y);
            const COLORREF c = ColorOf(p);
            // ARGB32 is not premultiplied, so colour and opacity go in unscaled.
            row[x] = qRgba(GetRValue(c), GetGValue(c), GetBValue(c), AlphaOf(p));
        }
    }
    return image;
}

}  // namespace qbx::gdi
