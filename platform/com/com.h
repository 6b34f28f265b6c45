/* COM interfaces and the COM entry points of qbxplatform. Usable from C and C++.
 *
 * An object is a pointer to a vtable whose slots follow the usual COM order. In C++ the
 * interfaces are abstract classes with only pure virtual members and no destructor, which gives
 * that exact layout; in C they are structs holding lpVtbl.
 */
#ifndef QBX_COM_H
#define QBX_COM_H

#include "platform/win_types.h"

#ifndef DISP_E_UNKNOWNINTERFACE
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001u)
#endif
#ifndef REGDB_E_READREGDB
#define REGDB_E_READREGDB ((HRESULT)0x80040150u)
#endif
#ifndef CO_E_DLLNOTFOUND
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8u)
#endif
#ifndef CO_E_ERRORINDLL
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9u)
#endif

QBX_BEGIN_C
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;
extern const IID IID_ITypeInfo;
extern const IID IID_NULL;
QBX_END_C

#ifdef __cplusplus

struct ITypeInfo;

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) = 0;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;
};

/* A small type description: enough for a caller to list an interface's members by name, dispatch
 * id and signature and to call them by id. Not the Windows ITypeInfo: this platform's own, smaller
 * interface (IID_ITypeInfo names it). Member indexes run from 0 to GetFuncCount - 1; a bad index
 * is TYPE_E_ELEMENTNOTFOUND. */
struct ITypeInfo : IUnknown {
    /* Number of members described. */
    virtual HRESULT GetFuncCount(UINT* pcFuncs) = 0;
    /* Name (a new BSTR, caller frees) and dispatch id of member `index`; either pointer may be
     * NULL. */
    virtual HRESULT GetFuncName(UINT index, BSTR* pbstrName, DISPID* pmemid) = 0;
    /* As IDispatch::GetIDsOfNames. */
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, DISPID* pMemId) = 0;
    /* As IDispatch::Invoke on the interface pointer pvInstance. */
    virtual HRESULT Invoke(void* pvInstance, DISPID memid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
    /* Parameter types of member `index` in declaration order (VT_I4, VT_I4|VT_BYREF, VT_BSTR,
     * VT_BOOL) into rgvt (room for cMax; NULL with cMax 0 asks for the count only), their count
     * in *pcParams, and the result type (VT_EMPTY: none) in *pvtResult (may be NULL). */
    virtual HRESULT GetFuncSignature(UINT index, VARTYPE* rgvt, UINT cMax, UINT* pcParams,
                                     VARTYPE* pvtResult) = 0;
    /* Name of parameter `param` of member `index` (a new BSTR). */
    virtual HRESULT GetParamName(UINT index, UINT param, BSTR* pbstrName) = 0;
    /* Name (a new BSTR; NULL allowed) and IID (NULL allowed) of the interface described. */
    virtual HRESULT GetInterface(BSTR* pbstrName, IID* piid) = 0;
};

#else /* C */

typedef struct IUnknown IUnknown;
typedef struct IDispatch IDispatch;
typedef struct IClassFactory IClassFactory;
typedef struct ITypeInfo ITypeInfo;

typedef struct IUnknownVtbl {
    HRESULT (*QueryInterface)(IUnknown* This, REFIID riid, void** ppv);
    ULONG (*AddRef)(IUnknown* This);
    ULONG (*Release)(IUnknown* This);
} IUnknownVtbl;
struct IUnknown {
    const IUnknownVtbl* lpVtbl;
};

typedef struct IDispatchVtbl {
    HRESULT (*QueryInterface)(IDispatch* This, REFIID riid, void** ppv);
    ULONG (*AddRef)(IDispatch* This);
    ULONG (*Release)(IDispatch* This);
    HRESULT (*GetTypeInfoCount)(IDispatch* This, UINT* pctinfo);
    HRESULT (*GetTypeInfo)(IDispatch* This, UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
    HRESULT (*GetIDsOfNames)(IDispatch* This, REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                             LCID lcid, DISPID* rgDispId);
    HRESULT (*Invoke)(IDispatch* This, DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                      DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                      UINT* puArgErr);
} IDispatchVtbl;
struct IDispatch {
    const IDispatchVtbl* lpVtbl;
};

typedef struct IClassFactoryVtbl {
    HRESULT (*QueryInterface)(IClassFactory* This, REFIID riid, void** ppv);
    ULONG (*AddRef)(IClassFactory* This);
    ULONG (*Release)(IClassFactory* This);
    HRESULT (*CreateInstance)(IClassFactory* This, IUnknown* pUnkOuter, REFIID riid, void** ppv);
    HRESULT (*LockServer)(IClassFactory* This, BOOL fLock);
} IClassFactoryVtbl;
struct IClassFactory {
    const IClassFactoryVtbl* lpVtbl;
};

typedef struct ITypeInfoVtbl {
    HRESULT (*QueryInterface)(ITypeInfo* This, REFIID riid, void** ppv);
    ULONG (*AddRef)(ITypeInfo* This);
    ULONG (*Release)(ITypeInfo* This);
    HRESULT (*GetFuncCount)(ITypeInfo* This, UINT* pcFuncs);
    HRESULT (*GetFuncName)(ITypeInfo* This, UINT index, BSTR* pbstrName, DISPID* pmemid);
    HRESULT (*GetIDsOfNames)(ITypeInfo* This, LPOLESTR* rgszNames, UINT cNames, DISPID* pMemId);
    HRESULT (*Invoke)(ITypeInfo* This, void* pvInstance, DISPID memid, WORD wFlags,
                      DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                      UINT* puArgErr);
    HRESULT (*GetFuncSignature)(ITypeInfo* This, UINT index, VARTYPE* rgvt, UINT cMax,
                                UINT* pcParams, VARTYPE* pvtResult);
    HRESULT (*GetParamName)(ITypeInfo* This, UINT index, UINT param, BSTR* pbstrName);
    HRESULT (*GetInterface)(ITypeInfo* This, BSTR* pbstrName, IID* piid);
} ITypeInfoVtbl;
struct ITypeInfo {
    const ITypeInfoVtbl* lpVtbl;
};

#endif

QBX_BEGIN_C

/* Runtime, counted per process: every CoInitialize (S_OK the first time, S_FALSE while already
 * initialised; pvReserved must be NULL) needs one CoUninitialize. */
QBX_API HRESULT CoInitialize(void* pvReserved);
QBX_API void CoUninitialize(void);
/* Creates an object of an in-process class registered under HKEY_CLASSES_ROOT\CLSID\{...}:
 * loads its InprocServer32 module (once; it stays loaded), asks DllGetClassObject for the class
 * factory and calls CreateInstance. *ppv is NULL on every failure. CO_E_NOTINITIALIZED before
 * CoInitialize; E_POINTER for a NULL ppv; CLASS_E_NOAGGREGATION for a non-NULL pUnkOuter;
 * REGDB_E_CLASSNOTREG for a class that is not registered (or without CLSCTX_INPROC_SERVER);
 * CO_E_DLLNOTFOUND when the module cannot be loaded; CO_E_ERRORINDLL without DllGetClassObject;
 * REGDB_E_READREGDB when the hive cannot be read. */
QBX_API HRESULT CoCreateInstance(REFCLSID rclsid, struct IUnknown* pUnkOuter, DWORD dwClsContext,
                                 REFIID riid, void** ppv);
/* HKEY_CLASSES_ROOT\<ProgID>\CLSID. CO_E_CLASSSTRING for an unknown or malformed entry,
 * REGDB_E_READREGDB when the hive cannot be read; *lpclsid is GUID_NULL on failure. */
QBX_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
/* Unloads every loaded server module whose DllCanUnloadNow answers S_OK. */
QBX_API void CoFreeUnusedLibraries(void);

/* BSTR: a uint32_t byte length, the characters, a NUL. */
QBX_API BSTR SysAllocString(const OLECHAR* psz);
QBX_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
QBX_API void SysFreeString(BSTR bstrString);
QBX_API UINT SysStringLen(BSTR pbstr);
QBX_API UINT SysStringByteLen(BSTR bstr);

QBX_API void VariantInit(VARIANT* pvarg);
QBX_API HRESULT VariantClear(VARIANT* pvarg);

/* Text to Boolean by the automation rules (US English). */
QBX_API HRESULT VarBoolFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, VARIANT_BOOL* pboolOut);

/* Error information of the last failed call on this thread that raised a runtime error through a
 * COM boundary: its number and a new BSTR with its description (the caller frees it). S_OK when
 * there is such information, S_FALSE when the last call left none (then 0 and NULL). Either
 * pointer may be NULL; both NULL is E_POINTER. Reading does not clear it. */
QBX_API HRESULT QbxGetLastErrorInfo(LONG* number, BSTR* description);

QBX_END_C

#endif /* QBX_COM_H */
