/* A host without Qt, written in C: registers glyvel.qbx into the hive named by QBX_REGISTRY,
 * creates glyvel.Data and runs the steps given, in order, in one process:
 *
 *   plugin_host MODULE STEP...
 *     plugin=SELECTION   Plugin with SELECTION (ASCII); prints "DoModule=<n>" and the returned
 *                        text (ASCII; other characters as '?')
 *     config             Config; prints "Config=<result>" (-1 true, 0 false)
 *     about              About; prints "About"
 *     allatfile=VALUE    writes "AllAtFile" (REG_SZ) as the host's check item does; prints
 *                        "AllAtFile=VALUE"
 *
 * Every line goes out at once, so a script driving the windows can wait for it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/registry/registry.h"
#include "tests/plugin/c_host.h"

static int RunPlugin(void* data, const char* text) {
    const size_t length = strlen(text);
    OLECHAR* wide = (OLECHAR*)calloc(length + 1, sizeof(OLECHAR));
    if (wide == NULL) return 1;
    for (size_t i = 0; i < length; ++i) wide[i] = (OLECHAR)(unsigned char)text[i];
    BSTR selection = SysAllocString(wide);
    free(wide);

    LONG doModule = -1, mainHandle = 1, textHandle = 2;
    BSTR result = NULL;
    HRESULT hr = CHostPlugin(data, &doModule, &mainHandle, &textHandle, selection, &result);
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
    return 0;
}

static int SetAllAtFile(const char* value) {
    HKEY key = NULL;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Kestrane Software\\Quillbox\\Plugins", &key) !=
        ERROR_SUCCESS)
        return 1;
    const LONG status = RegSetValueExA(key, "AllAtFile", 0, REG_SZ, (const BYTE*)value,
                                       (DWORD)strlen(value) + 1);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return 1;
    printf("AllAtFile=%s\n", value);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: plugin_host MODULE STEP...\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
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

    int failed = 0;
    for (int i = 2; i < argc && !failed; ++i) {
        const char* step = argv[i];
        if (strncmp(step, "plugin=", 7) == 0) {
            failed = RunPlugin(data, step + 7);
        } else if (strncmp(step, "allatfile=", 10) == 0) {
            failed = SetAllAtFile(step + 10);
        } else if (strcmp(step, "config") == 0) {
            VARIANT_BOOL result = 1;
            hr = CHostConfig(data, &result);
            if (FAILED(hr)) {
                fprintf(stderr, "plugin_host: Config failed: 0x%08X\n", (unsigned)hr);
                failed = 1;
            } else {
                printf("Config=%d\n", (int)result);
            }
        } else if (strcmp(step, "about") == 0) {
            hr = CHostAbout(data);
            if (FAILED(hr)) {
                fprintf(stderr, "plugin_host: About failed: 0x%08X\n", (unsigned)hr);
                failed = 1;
            } else {
                printf("About\n");
            }
        } else {
            fprintf(stderr, "plugin_host: unknown step %s\n", step);
            failed = 2;
        }
    }
    CHostRelease(data);
    CoUninitialize();
    return failed;
}
