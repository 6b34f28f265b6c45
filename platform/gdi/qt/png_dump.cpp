/*
 * Converts a surface to a Qt image and saves that as PNG, refusing surfaces without any pixels.
 */
#include "platform/gdi/png_dump.h"

#include <QString>

#include "platform/gdi/qt/surface_image.h"

namespace qbx::gdi {

bool SavePng(const Surface& surface, const std::string& path) {
    if (surface.width() == 0 || surface.height() == 0) return false;
    return SurfaceImage(surface).save(QString::fromStdString(path), "PNG");
}

}  // namespace qbx::gdi
