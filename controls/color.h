// Colour arithmetic of the drawing helpers: lighter and darker shades of a colour, and the
// resolution of system colour references.
#pragma once

#include <cstdint>

#include "platform/gdi/syscolor.h"

namespace qbx::controls {

// Makes an RGB colour lighter (amount > 0) or darker (amount < 0). Red and green move by the
// amount, blue by blue * amount / 192 (truncated toward zero); each channel is clamped to
// 0..255. The arithmetic is 32-bit signed: an amount whose sums or product leave that range
// throws qbx::RuntimeError 6 (overflow).
std::int32_t ShiftColor(std::int32_t color, std::int32_t amount);

// A system colour reference (bit 31 set) becomes GetSysColor of its low 31 bits; any other
// value comes back unchanged. The drawing layer's resolver, under the controls' name.
using gdi::TranslateColor;

}  // namespace qbx::controls
