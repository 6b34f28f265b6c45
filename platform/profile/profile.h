/* Profile (INI) file entry points of qbxplatform. Usable from C and C++.
 * Bytes pass through unchanged: the texts are in the ANSI code page. */
#ifndef QBX_PROFILE_H
#define QBX_PROFILE_H

#include "platform/win_types.h"

QBX_BEGIN_C

QBX_API DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                       LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
QBX_API BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                        LPCSTR lpFileName);

QBX_END_C

#endif
