/* A host written in C: calls the _Data interface through its table of operations, slot by slot,
 * the way a C caller lays the interface out. */
#ifndef QBX_TESTS_PLUGIN_C_HOST_H
#define QBX_TESTS_PLUGIN_C_HOST_H

#include "platform/com/com.h"

QBX_BEGIN_C

/* `object` is a _Data (or IDispatch) pointer, passed untyped so that C and C++ agree. */
HRESULT CHostInitPlugin(void* object, LONG* mainHandle, BSTR* result);
HRESULT CHostPlugin(void* object, LONG* doModule, LONG* mainHandle, LONG* textHandle,
                    BSTR strSelTXT, BSTR* result);
HRESULT CHostConfig(void* object, VARIANT_BOOL* result);
HRESULT CHostAbout(void* object);
HRESULT CHostGetTypeInfoCount(void* object, UINT* count);
/* Invoke of InitPlugin by name, with MainHandle by reference. */
HRESULT CHostInvokeInitPlugin(void* object, LONG* mainHandle, VARIANT* result);
ULONG CHostRelease(void* object);

/* Loads the module at `path` and calls its DllRegisterServer (or DllUnregisterServer). */
HRESULT CHostRegisterModule(const char* path, int unregister);
/* CLSIDFromProgID("glyvel.Data") and CoCreateInstance for IDispatch. */
HRESULT CHostCreateData(void** object);

QBX_END_C

#endif
