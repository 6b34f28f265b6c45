/*
 * Calls a COM object as a plain C program does, through a hand-written table of function pointers.
 * Each CHost function that takes an object casts the untyped pointer to DataC and calls through
 * its table, handing back what the object returned. CHostCreateData obtains an object from the
 * registered class, and CHostRelease gives the reference back. CHostRegisterModule needs no
 * object: it loads a module and runs one of its exported functions.
 */
#include "tests/plugin/c_host.h"

#include <dlfcn.h>

typedef struct DataC DataC;
/* The order is the binary contract: three IUnknown slots, four of IDispatch, then the interface's
   own four. A slot moved or left out makes later calls reach the wrong function. */
typedef struct DataCVtbl {
    HRESULT (*QueryInterface)(DataC* This, const IID* riid, void** ppv);
    ULONG (*AddRef)(DataC* This);
    ULONG (*Release)(DataC* This);
    HRESULT (*GetTypeInfoCount)(DataC* This, UINT* pctinfo);
    HRESULT (*GetTypeInfo)(DataC* This, UINT iTInfo, LCID lcid, void** ppTInfo);
    HRESULT (*GetIDsOfNames)(DataC* This, const IID* riid, LPOLESTR* rgszNames, UINT cNames,
                             LCID lcid, DISPID* rgDispId);
    HRESULT (*Invoke)(DataC* This, DISPID dispIdMember, const IID* riid, LCID lcid, WORD wFlags,
                      DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                      UINT* puArgErr);
    HRESULT (*Config)(DataC* This, VARIANT_BOOL* result);
    HRESULT (*Plugin)(DataC* This, LONG* DoModule, LONG* MainHandle, LONG* TextHandle, BSTR strRTF,
                      BSTR strTXT, BSTR strSelRTF, BSTR strSelTXT, BSTR* result);
    HRESULT (*InitPlugin)(DataC* This, LONG* MainHandle, BSTR* result);
    HRESULT (*About)(DataC* This);
} DataCVtbl;
/* The table pointer must come first, because a COM interface pointer points at it. */
struct DataC {
    const DataCVtbl* lpVtbl;
};

HRESULT CHostInitPlugin(void* object, LONG* mainHandle, BSTR* result) {
    DataC* data = (DataC*)object;
    return data->lpVtbl->InitPlugin(data, mainHandle, result);
}

HRESULT CHostPlugin(void* object, LONG* doModule, LONG* mainHandle, LONG* textHandle,
                    BSTR strSelTXT, BSTR* result) {
    DataC* data = (DataC*)object;
    /* The three other texts go in as NULL, which for a BSTR means the empty string. */
    return data->lpVtbl->Plugin(data, doModule, mainHandle, textHandle, NULL, NULL, NULL,
                                strSelTXT, result);
}

HRESULT CHostConfig(void* object, VARIANT_BOOL* result) {
    DataC* data = (DataC*)object;
    return data->lpVtbl->Config(data, result);
}

HRESULT CHostAbout(void* object) {
    DataC* data = (DataC*)object;
    return data->lpVtbl->About(data);
}

HRESULT CHostGetTypeInfoCount(void* object, UINT* count) {
    DataC* data = (DataC*)object;
    return data->lpVtbl->GetTypeInfoCount(data, count);
}

HRESULT CHostInvokeInitPlugin(void* object, LONG* mainHandle, VARIANT* result) {
    DataC* data = (DataC*)object;
    /* Spelled out by character because OLECHAR has 16 bits, while a wide literal has 32-bit
       characters on the usual Unix platforms. */
    static const OLECHAR name[] = {'I', 'n', 'i', 't', 'P', 'l', 'u', 'g', 'i', 'n', 0};
    LPOLESTR names[1] = {(LPOLESTR)name};
    DISPID id = 0;
    HRESULT hr = data->lpVtbl->GetIDsOfNames(data, &IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    VARIANT arg;
    VariantInit(&arg);
    /* By reference, so the object works on the caller's own LONG. The argument owns nothing and
       needs no clearing. */
    arg.vt = VT_BYREF | VT_I4;
    arg.plVal = mainHandle;
    DISPPARAMS params = {&arg, NULL, 1, 0};
    return data->lpVtbl->Invoke(data, id, &IID_NULL, 0, DISPATCH_METHOD, &params, result, NULL,
                                NULL);
}

ULONG CHostRelease(void* object) {
    DataC* data = (DataC*)object;
    return data->lpVtbl->Release(data);
}

HRESULT CHostRegisterModule(const char* path, int unregister) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) return E_FAIL;
    /* Filled through a void** below, the POSIX idiom, since ISO C defines no conversion from an
       object pointer to a function pointer. */
    HRESULT (*entry)(void) = NULL;
    *(void**)&entry = dlsym(module, unregister ? "DllUnregisterServer" : "DllRegisterServer");
    /* A missing export gives E_FAIL, as a failed load does. The call has to finish before dlclose
       may unmap its code. */
    const HRESULT hr = entry != NULL ? entry() : E_FAIL;
    dlclose(module);
    return hr;
}

HRESULT CHostCreateData(void** object) {
    static const OLECHAR progId[] = {'g', 'l', 'y', 'v', 'e', 'l', '.', 'D', 'a', 't', 'a', 0};
    CLSID clsid;
    *object = NULL;
    /* Two steps: the name gives the class id, then the class id gives the object. If either fails,
       the caller sees a failure code. */
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(&clsid, NULL, CLSCTX_INPROC_SERVER, &IID_IDispatch, object);
}
