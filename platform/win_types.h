/* Basic types, status codes and records shared by qbxplatform, the plug-in module and hosts.
 *
 * Usable from C and C++. The layouts are the binary contract between a host and a module:
 * change none of them. Interfaces (IUnknown, IDispatch, ...) are declared in platform/com/com.h.
 */
#ifndef QBX_WIN_TYPES_H
#define QBX_WIN_TYPES_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
/* C linkage keeps the names unmangled, so a C host and a C++ module agree on one symbol per
   function. In C the three macros expand to nothing. */
#define QBX_EXTERN_C extern "C"
#define QBX_BEGIN_C extern "C" {
#define QBX_END_C }
#else
#define QBX_EXTERN_C
#define QBX_BEGIN_C
#define QBX_END_C
#endif

/* Default visibility keeps the symbol exported even when the rest is built with hidden visibility.
   The C linkage is part of the macro, so a single declaration needs no QBX_BEGIN_C block around
   it. */
#define QBX_API QBX_EXTERN_C __attribute__((visibility("default")))

/* Fixed-width types stand in for the C ones because `long` is 64 bits wide on 64-bit Linux, while
   LONG, DWORD and HRESULT must stay 32 bits in the shared records. */
typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t BOOL;
typedef uint32_t UINT;
typedef int32_t INT;
typedef uint32_t LCID;
typedef int32_t DISPID;
/* Half the width of BOOL, so a pointer to one must not be passed as a pointer to the other. */
typedef int16_t VARIANT_BOOL;
typedef uint16_t VARTYPE;
typedef char16_t OLECHAR;
/* The same C type as LPOLESTR, so the compiler does not catch a mix-up. A BSTR has its length
   stored ahead of the first character and may contain NULs; a plain string pointer has no such
   prefix. */
typedef OLECHAR* BSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;

#define TRUE 1
#define FALSE 0
/* All 16 bits are set, so the value is -1 and does not equal TRUE. Test a VARIANT_BOOL against
   VARIANT_FALSE. */
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

typedef struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
#ifdef __cplusplus
/* A reference in C++ and a pointer in C: a C caller passes the address of the id where a C++
   caller names the id itself. */
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef const GUID& REFGUID;
#else
typedef const IID* REFIID;
typedef const CLSID* REFCLSID;
typedef const GUID* REFGUID;
#endif

/* Message parameters and the geometry records of the drawing and window calls. */
typedef intptr_t LPARAM;
/* Both parameter types and the result are as wide as a pointer, but WPARAM is unsigned while
   LPARAM is signed, so widening a negative 32-bit value can differ between them. */
typedef uintptr_t WPARAM;
typedef intptr_t LRESULT;
typedef DWORD COLORREF;
/* A module instance; ShellExecuteA returns a status in one (greater than 32 on success). */
typedef struct QbxInstance* HINSTANCE;

typedef struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

typedef struct POINT {
    LONG x;
    LONG y;
} POINT;

typedef struct SIZE {
    LONG cx;
    LONG cy;
} SIZE;

/* Status codes. */
#define S_OK ((HRESULT)0)
/* A success code: SUCCEEDED(S_FALSE) is true. Callers that need to tell it apart, as with
   DllCanUnloadNow, must compare with S_OK. */
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154u)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3u)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0u)
#define SELFREG_E_CLASS ((HRESULT)0x80040201u)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003u)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004u)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005u)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006u)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007u)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008u)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009u)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000Au)
#define DISP_E_BADINDEX ((HRESULT)0x8002000Bu)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000Eu)
#define TYPE_E_ELEMENTNOTFOUND ((HRESULT)0x8002802Bu)
/* A runtime error with number N leaves a member as 0x800A0000 | N. */
#define QBX_RUNTIME_ERROR_FACILITY 0x800A0000u

/* Only the sign counts. The cast matters for a status held in an unsigned type: 0x80004005 becomes
   negative as an HRESULT, but as a DWORD it would never be below 0. */
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

/* Class contexts for CoCreateInstance. */
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_ALL 0x17u

/* VARIANT. */
enum {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    /* A flag combined with a base type, not a type of its own: VT_BYREF | VT_I4 is 0x4003 and
       means that plVal points to the caller's LONG. */
    VT_BYREF = 0x4000
};

struct IUnknown;
struct IDispatch;

/* `vt` tells which union member is valid; reading another one reinterprets its bytes. Four 16-bit
   fields take 8 bytes and `reserved` holds the union at 16, so the record is 24 bytes with 32-bit
   and 64-bit pointers alike. */
typedef struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        struct IUnknown* punkVal;
        struct IDispatch* pdispVal;
        LONG* plVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        struct VARIANT* pvarVal;
        void* byref;
        BYTE reserved[16];
    };
} VARIANT;
typedef VARIANT VARIANTARG;

typedef struct DISPPARAMS {
    VARIANTARG* rgvarg; /* arguments in reverse order */
    DISPID* rgdispidNamedArgs;
    /* Counts named arguments too. With three positional arguments the first is rgvarg[2] and the
       last rgvarg[0]. */
    UINT cArgs;
    UINT cNamedArgs;
} DISPPARAMS;

typedef struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    /* When set, the receiver calls it to fill in the strings before reading them. */
    HRESULT (*pfnDeferredFillIn)(struct EXCEPINFO*);
    SCODE scode;
} EXCEPINFO;

#define DISPID_UNKNOWN (-1)
#define DISPATCH_METHOD 0x1u
#define DISPATCH_PROPERTYGET 0x2u
#define DISPATCH_PROPERTYPUT 0x4u
#define DISPATCH_PROPERTYPUTREF 0x8u

/* Registry. */
typedef struct QbxKey* HKEY;
typedef HKEY* PHKEY;
/* Predefined roots are fixed numbers dressed as pointers, so they may be compared and passed on
   but never dereferenced. */
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)

/* Registry statuses are plain positive numbers, not HRESULTs: SUCCEEDED(ERROR_FILE_NOT_FOUND)
   would be true, because 2 is not negative. Compare them with ERROR_SUCCESS. */
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MORE_DATA 234L
#define ERROR_BADDB 1009L
#define ERROR_CANTWRITE 1013L
#define ERROR_KEY_DELETED 1018L

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_BINARY 3u
#define REG_DWORD 4u

#endif /* QBX_WIN_TYPES_H */
