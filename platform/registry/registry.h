/* Registry entry points of qbxplatform. Usable from C and C++.
 *
 * The hive is one SQLite database (see registry_hive.h for where it lives). Key and value names
 * keep their case and match without regard to it; the default value of a key has the empty name.
 * HKEY_CLASSES_ROOT is a view of HKEY_CURRENT_USER\Software\Classes.
 */
#ifndef QBX_REGISTRY_H
#define QBX_REGISTRY_H

#include "platform/win_types.h"

QBX_BEGIN_C

QBX_API LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
QBX_API LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
QBX_API LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                              LPBYTE lpData, LPDWORD lpcbData);
QBX_API LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                            const BYTE* lpData, DWORD cbData);
QBX_API LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
QBX_API LONG RegCloseKey(HKEY hKey);

QBX_END_C

#endif
