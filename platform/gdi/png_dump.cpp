/*
 * Copies a surface pixel by pixel into a Qt image and writes it as PNG, returning false for an
 * empty surface or a failed save.
 */
#include "platform/gdi/png_dump.h"

#include <QImage>
#include <QString>

namespace qbx::gdi {

bool SavePng(const Surface& surface, const std::string& path) {
    if (surface.width() == 0 || surface.height() == 0) return false;
    QImage image(surface.width(), surface.height(), QImage::Format_RGB32);
    for (int y = 0; y < surface.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < surface.width(); ++x) {
            COLORREF c = surface.Pixel(x, y);
            // COLORREF keeps red in the low byte and QRgb keeps blue there, so channels are
            // repacked.
            row[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        }
    }
    return image.save(QString::fromStdString(path), "PNG");
}

}  // namespace qbx::gdi
