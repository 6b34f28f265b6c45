// DrawStateA.
// UNFINISHED: placeholder body so that callers compile; normal and embossed drawing follow.
#include "platform/gdi/gdi.h"

BOOL DrawStateA(HDC, HBRUSH, DRAWSTATEPROC, LPARAM, WPARAM, int, int, int, int, UINT) {
    return FALSE;
}
