// Drawing-layer images as Qt images, for the Qt back ends only (this header includes Qt).
#pragma once

#include <QImage>

#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"

namespace qbx::gdi {

// The surface's pixels, opaque (Format_RGB32).
QImage SurfaceImage(const Surface& surface);
// The picture's pixels with their opacity (Format_ARGB32).
QImage PictureImage(const Picture& picture);

}  // namespace qbx::gdi
