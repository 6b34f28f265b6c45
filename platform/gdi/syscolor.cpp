#include "platform/gdi/syscolor.h"

#include <array>

#include "platform/gdi/gdi.h"

namespace {

// The standard modern scheme, by index. Index 25 has no colour there.
constexpr std::array<COLORREF, 31> kScheme = {
    RGB(200, 200, 200),  // 0  scroll bar
    RGB(0, 0, 0),        // 1  desktop
    RGB(153, 180, 209),  // 2  active caption
    RGB(191, 205, 219),  // 3  inactive caption
    RGB(240, 240, 240),  // 4  menu
    RGB(255, 255, 255),  // 5  window
    RGB(100, 100, 100),  // 6  window frame
    RGB(0, 0, 0),        // 7  menu text
    RGB(0, 0, 0),        // 8  window text
    RGB(0, 0, 0),        // 9  caption text
    RGB(180, 180, 180),  // 10 active border
    RGB(244, 247, 252),  // 11 inactive border
    RGB(171, 171, 171),  // 12 application workspace
    RGB(0, 120, 215),    // 13 highlight
    RGB(255, 255, 255),  // 14 highlight text
    RGB(240, 240, 240),  // 15 button face
    RGB(160, 160, 160),  // 16 button shadow
    RGB(109, 109, 109),  // 17 grey text
    RGB(0, 0, 0),        // 18 button text
    RGB(0, 0, 0),        // 19 inactive caption text
    RGB(255, 255, 255),  // 20 button highlight
    RGB(105, 105, 105),  // 21 3D dark shadow
    RGB(227, 227, 227),  // 22 3D light
    RGB(0, 0, 0),        // 23 tooltip text
    RGB(255, 255, 225),  // 24 tooltip background
    0,                   // 25 (none)
    RGB(0, 102, 204),    // 26 hot-tracked item
    RGB(185, 209, 234),  // 27 active caption gradient
    RGB(215, 228, 242),  // 28 inactive caption gradient
    RGB(0, 120, 215),    // 29 menu highlight
    RGB(240, 240, 240),  // 30 menu bar
};

}  // namespace

namespace qbx::gdi {

std::int32_t TranslateColor(std::int32_t color) {
    if (!IsSysColorRef(color)) return color;
    const auto index = static_cast<int>(static_cast<std::uint32_t>(color) & 0x7FFFFFFFu);
    return static_cast<std::int32_t>(GetSysColor(index));
}

}  // namespace qbx::gdi

DWORD GetSysColor(int nIndex) {
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= kScheme.size()) return 0;
    return kScheme[static_cast<std::size_t>(nIndex)];
}
