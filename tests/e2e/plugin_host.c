/* A host without Qt, written in C: registers glyvel.qbx into the hive named by QBX_REGISTRY,
 * creates glyvel.Data and calls Plugin once with the selection given, then prints
 * "DoModule=<n>" and the returned text (ASCII; other characters as '?') on standard output.
 *
 *   plugin_host MODULE SELECTION        (SELECTION in ASCII) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tests/plugin/c_host.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: plugin_host MODULE SELECTION\n");
        return 2;
    }
    if (FAILED(CoInitialize(NULL))) return 1;
    HRESULT hr = CHostRegisterModule(argv[1], 0);
    if (FAILED(hr)) {
        fprintf(stderr, "plugin_host: registering failed: 0x%08X\n", (unsigned)hr);
        return 1;
    }
    void* data = NULL;
    hr = CHostCreateData(&data);
    if (FAILED(hr)) {
        fprintf(stderr, "plugin_host: creating glyvel.Data failed: 0x%08X\n", (unsigned)hr);
        return 1;
    }

    const size_t length = strlen(argv[2]);
    OLECHAR* wide = (OLECHAR*)calloc(length + 1, sizeof(OLECHAR));
    if (wide == NULL) return 1;
    for (size_t i = 0; i < length; ++i) wide[i] = (OLECHAR)(unsigned char)argv[2][i];
    BSTR selection = SysAllocString(wide);
    free(wide);

    LONG doModule = -1, mainHandle = 1, textHandle = 2;
    BSTR result = NULL;
    hr = CHostPlugin(data, &doModule, &mainHandle, &textHandle, selection, &result);
    SysFreeString(selection);
    if (FAILED(hr)) {
        fprintf(stderr, "plugin_host: Plugin failed: 0x%08X\n", (unsigned)hr);
        return 1;
    }
    printf("DoModule=%d\n", (int)doModule);
    const UINT n = SysStringLen(result);
    for (UINT i = 0; i < n; ++i) putchar(result[i] < 0x80 ? (char)result[i] : '?');
    putchar('\n');
    SysFreeString(result);
    CHostRelease(data);
    CoUninitialize();
    return 0;
}
