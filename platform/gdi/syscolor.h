/* System colours of the standard modern scheme. Usable from C and C++.
 *
 * GetSysColor answers indices 0 to 30 with the colours of that scheme (COLOR_WINDOW white,
 * COLOR_BTNFACE RGB(240,240,240), COLOR_HIGHLIGHT RGB(0,120,215), COLOR_INFOBK RGB(255,255,225),
 * ...). Index 25 has no colour in that scheme and answers 0, as does any index outside the table.
 */
#ifndef QBX_SYSCOLOR_H
#define QBX_SYSCOLOR_H

#include "platform/win_types.h"

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_BTNHILIGHT 20
#define COLOR_3DHIGHLIGHT 20
#define COLOR_3DHILIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30

QBX_BEGIN_C
/* RGB 0x00BBGGRR of system colour `nIndex`; 0 for an index outside the table. */
QBX_API DWORD GetSysColor(int nIndex);
QBX_END_C

#ifdef __cplusplus
#include <cstdint>

namespace qbx::gdi {

// A system colour reference: bit 31 set, the low bits a COLOR_ index.
inline constexpr std::int32_t SysColorRef(int index) {
    return static_cast<std::int32_t>(0x80000000u | static_cast<std::uint32_t>(index));
}
inline constexpr bool IsSysColorRef(std::int32_t color) {
    return (static_cast<std::uint32_t>(color) & 0x80000000u) != 0;
}

inline constexpr std::int32_t kSysWindow = SysColorRef(COLOR_WINDOW);                 // 0x80000005
inline constexpr std::int32_t kSysWindowText = SysColorRef(COLOR_WINDOWTEXT);         // 0x80000008
inline constexpr std::int32_t kSysButtonFace = SysColorRef(COLOR_BTNFACE);            // 0x8000000F
inline constexpr std::int32_t kSysButtonShadow = SysColorRef(COLOR_BTNSHADOW);        // 0x80000010
inline constexpr std::int32_t kSysButtonText = SysColorRef(COLOR_BTNTEXT);            // 0x80000012
inline constexpr std::int32_t kSysButtonHighlight = SysColorRef(COLOR_BTNHIGHLIGHT);  // 0x80000014
inline constexpr std::int32_t kSysDarkShadow = SysColorRef(COLOR_3DDKSHADOW);         // 0x80000015

// The one resolver of colour values: a system colour reference becomes GetSysColor of its low
// 31 bits; any other value comes back unchanged.
std::int32_t TranslateColor(std::int32_t color);
// TranslateColor cut to the 24 bits a COLORREF holds, for the drawing calls.
inline COLORREF ResolveColor(std::int32_t color) {
    return static_cast<COLORREF>(TranslateColor(color)) & 0xFFFFFFu;
}

}  // namespace qbx::gdi
#endif

#endif
