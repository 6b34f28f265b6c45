/* The registry as a C program uses it: create a key, set and read values, clean up. */
#include <string.h>

#include "platform/registry/registry.h"

/* Returns 0 when everything behaved, else the number of the step that did not. */
int RegistryFromC(void) {
    HKEY key = NULL;
    HKEY again = NULL;
    static const char text[] = "from C";
    /* Four different bytes, so a copy in another byte order fails the memcmp in step 9. */
    const DWORD number = 0x01020304u;
    BYTE buffer[32];
    /* In: the room in buffer, 32. Out: the length of the data, 7 for "from C" with its NUL, which
       sizeof text counts too. */
    DWORD size = sizeof buffer;
    DWORD type = 0;

    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\From C", &key) != ERROR_SUCCESS) return 1;
    if (RegSetValueExA(key, "Text", 0, REG_SZ, (const BYTE*)text, sizeof text) != ERROR_SUCCESS)
        return 2;
    if (RegSetValueExA(key, "Number", 0, REG_DWORD, (const BYTE*)&number, sizeof number) !=
        ERROR_SUCCESS)
        return 3;
    if (RegCloseKey(key) != ERROR_SUCCESS) return 4;

    /* Spelled in another case than at creation, as are the value names below: lookups must ignore
       case. */
    if (RegOpenKeyA(HKEY_CURRENT_USER, "SOFTWARE\\FROM C", &again) != ERROR_SUCCESS) return 5;
    if (RegQueryValueExA(again, "text", NULL, &type, buffer, &size) != ERROR_SUCCESS) return 6;
    if (type != REG_SZ || size != sizeof text || memcmp(buffer, text, sizeof text) != 0) return 7;
    /* Two bytes cannot hold a DWORD, so the query must fail yet set size to 4. The next query
       relies on that 4 as its buffer size. */
    size = 2;
    if (RegQueryValueExA(again, "number", NULL, &type, buffer, &size) != ERROR_MORE_DATA ||
        size != 4)
        return 8;
    if (RegQueryValueExA(again, "number", NULL, &type, buffer, &size) != ERROR_SUCCESS ||
        type != REG_DWORD || memcmp(buffer, &number, 4) != 0)
        return 9;
    if (RegDeleteValueA(again, "Text") != ERROR_SUCCESS) return 10;
    if (RegQueryValueExA(again, "Text", NULL, NULL, NULL, NULL) != ERROR_FILE_NOT_FOUND)
        return 11;
    if (RegCloseKey(again) != ERROR_SUCCESS) return 12;
    /* The variable still holds the closed handle's value, which must now be refused. */
    if (RegCloseKey(again) != ERROR_INVALID_HANDLE) return 13;
    /* "Number" is still in the key and must not prevent its deletion. */
    if (RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\From C") != ERROR_SUCCESS) return 14;
    if (RegOpenKeyA(HKEY_CURRENT_USER, "Software\\From C", &again) != ERROR_FILE_NOT_FOUND)
        return 15;
    return 0;
}
