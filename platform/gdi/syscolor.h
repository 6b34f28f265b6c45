/* System colours of the standard modern scheme. Usable from C and C++. */
#ifndef QBX_SYSCOLOR_H
#define QBX_SYSCOLOR_H

#include "platform/win_types.h"

#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21

QBX_BEGIN_C
/* RGB 0x00BBGGRR of system colour `nIndex`; 0 for an index outside the table. */
QBX_API DWORD GetSysColor(int nIndex);
QBX_END_C

#endif
