// Writes a surface's image to a PNG file, for previews of controls and windows. Needs no display.
#pragma once

#include <string>

#include "platform/gdi/surface.h"

namespace qbx::gdi {

// True when the file was written.
bool SavePng(const Surface& surface, const std::string& path);

}  // namespace qbx::gdi
