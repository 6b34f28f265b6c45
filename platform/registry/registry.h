/* Registry entry points of qbxplatform. Usable from C and C++.
 *
 * The hive is one SQLite database (see registry_hive.h for where it lives and for the C++ API:
 * an owning key handle, enumeration, deletion of key trees). Key and value names keep their case
 * and match without regard to it (ASCII and Cyrillic letters); names and REG_SZ texts are bytes
 * in the ANSI code page, Windows-1251. The default value of a key has the empty name; a NULL
 * value name means the same.
 *
 * HKEY_CURRENT_USER is the root of the hive. HKEY_CLASSES_ROOT is a view of
 * HKEY_CURRENT_USER\Software\Classes: a key created under one is seen under the other.
 *
 * Key paths: components are separated by "\". A "\" at the start or end of a path is ignored;
 * an empty component ("a\\b") is refused with ERROR_BAD_PATHNAME. A NULL or empty path names the
 * key itself (RegOpenKeyA and RegCreateKeyA then return a new handle to that key).
 *
 * Handles are opaque; an unknown or closed handle gives ERROR_INVALID_HANDLE and a handle whose
 * key was deleted gives ERROR_KEY_DELETED. A handle stays bound to the hive it was opened in,
 * even when QBX_REGISTRY later points elsewhere. Closing a predefined root is allowed and does
 * nothing. A hive file that is not one of our databases is refused with ERROR_BADDB and left
 * untouched.
 */
#ifndef QBX_REGISTRY_H
#define QBX_REGISTRY_H

#include "platform/win_types.h"

/* The disk (or the user's quota) is full: the hive could not grow, so nothing was written. */
#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112L
#endif
#ifndef ERROR_CANTOPEN
#define ERROR_CANTOPEN 1011L
#endif
#ifndef ERROR_CANTREAD
#define ERROR_CANTREAD 1012L
#endif
#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161L
#endif

#ifndef REG_EXPAND_SZ
#define REG_EXPAND_SZ 2u
#endif
#ifndef REG_MULTI_SZ
#define REG_MULTI_SZ 7u
#endif
#ifndef REG_QWORD
#define REG_QWORD 11u
#endif

QBX_BEGIN_C

QBX_API LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
QBX_API LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
QBX_API LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                              LPBYTE lpData, LPDWORD lpcbData);
QBX_API LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                            const BYTE* lpData, DWORD cbData);
QBX_API LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
QBX_API LONG RegCloseKey(HKEY hKey);

/* Deletes the key `lpSubKey` of `hKey` with all its subkeys and values. With a NULL or empty
 * `lpSubKey` the subkeys and values of `hKey` itself are deleted and the key stays (so a root
 * is only ever emptied). Missing key: ERROR_FILE_NOT_FOUND. One transaction: all or nothing. */
QBX_API LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
/* Deletes the key `lpSubKey` of `hKey` and its values. A key that still has subkeys is kept
 * and gives ERROR_ACCESS_DENIED; a NULL or empty `lpSubKey` gives ERROR_INVALID_PARAMETER. */
QBX_API LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);

QBX_END_C

#endif
