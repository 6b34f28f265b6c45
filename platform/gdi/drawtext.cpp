// DrawTextExA and DrawTextA.
// UNFINISHED: placeholder bodies so that callers compile; layout and drawing follow.
#include "platform/gdi/gdi.h"

int DrawTextExA(HDC, LPSTR, int, LPRECT, UINT, LPDRAWTEXTPARAMS) { return 0; }

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
    return DrawTextExA(hdc, const_cast<LPSTR>(text), count, rect, format, nullptr);
}
