/* A host written in C: what a host does with qbxplatform and an in-process server, through the
 * C declarations only. Each step returns a message on failure. */
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/host_c.h"
#include "tests/platform/com/test_server.h"

/* The test server's interface as a C host declares it. */
typedef struct ICalc ICalc;
/* Calls go through slot positions, so the order here must match the virtual table of the C++
   object: three IUnknown slots, then four IDispatch slots, then the methods of ICalc itself. A
   moved or missing slot still compiles but calls a different function. */
typedef struct ICalcVtbl {
    HRESULT (*QueryInterface)(ICalc* This, REFIID riid, void** ppv);
    ULONG (*AddRef)(ICalc* This);
    ULONG (*Release)(ICalc* This);
    HRESULT (*GetTypeInfoCount)(ICalc* This, UINT* pctinfo);
    HRESULT (*GetTypeInfo)(ICalc* This, UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
    HRESULT (*GetIDsOfNames)(ICalc* This, REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                             DISPID* rgDispId);
    HRESULT (*Invoke)(ICalc* This, DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                      DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                      UINT* puArgErr);
    HRESULT (*Add)(ICalc* This, LONG a, LONG b, LONG* result);
    HRESULT (*Greet)(ICalc* This, BSTR name, LONG* count, BSTR* result);
    HRESULT (*Negate)(ICalc* This, VARIANT_BOOL flag, VARIANT_BOOL* result);
    HRESULT (*Fail)(ICalc* This, LONG number);
    HRESULT (*Touch)(ICalc* This);
} ICalcVtbl;
/* A C++ object with virtual methods starts with the pointer to its table. C has no implicit this,
   so a call names the object twice, as in calc->lpVtbl->Add(calc, ...). */
struct ICalc {
    const ICalcVtbl* lpVtbl;
};

/* The same layouts as the C++ side sees them. */
_Static_assert(sizeof(GUID) == 16, "GUID");
/* These numbers hold for 64-bit pointers: 8 bytes of type tag and reserved words, then a union
   whose largest member takes 16. */
_Static_assert(sizeof(VARIANT) == 24 && offsetof(VARIANT, lVal) == 8, "VARIANT");
/* Two 8-byte pointers put cArgs at 16; the two 4-byte counts bring the total to 24. */
_Static_assert(sizeof(DISPPARAMS) == 24 && offsetof(DISPPARAMS, cArgs) == 16, "DISPPARAMS");

/* Must equal the IID_ICalc that the server registers and implements, or creation in UseServer
   fails. */
static const IID kIID_ICalc = {0x6A1F0C52, 0x3B7E, 0x4D21,
                               {0x9E, 0x40, 0x57, 0xC1, 0xD2, 0xA8, 0xB3, 0x01}};
static const CLSID kClsid = QBX_TEST_CLSID_INIT;

/* Works inside functions that return int and have message and size in scope. A failed condition
   leaves the function at once with its text in message, so the statements below it do not run. The
   do/while wrapper makes the macro one statement. */
#define CHECK(cond)                                                              \
    do {                                                                         \
        if (!(cond)) {                                                           \
            snprintf(message, size, "%s:%d: %s", __FILE__, __LINE__, #cond);     \
            return 1;                                                            \
        }                                                                        \
    } while (0)

/* Compares by stored length, so a zero character inside the BSTR counts as text. text must end in
   a zero. Lengths are compared first, which keeps memcmp within both buffers: for "Hello, C" n is
   8 and 16 bytes are compared. */
static int SameText(BSTR bstr, const OLECHAR* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return SysStringLen(bstr) == n && memcmp(bstr, text, n * sizeof(OLECHAR)) == 0;
}

static int Strings(char* message, size_t size) {
    BSTR host = SysAllocString(u"Host");
    CHECK(host != NULL);
    CHECK(SysStringLen(host) == 4);
    uint32_t prefix;
    /* The four bytes before the first character hold the length in bytes, not characters: 4
       characters of 2 bytes give 8. The terminator at host[4] is not counted. */
    memcpy(&prefix, (const unsigned char*)host - 4, 4);
    CHECK(prefix == 8);
    CHECK(host[4] == 0);
    SysFreeString(host);

    /* The explicit length of 3 carries the zero in the middle through; a scan for the terminator
       would stop after one character. */
    const OLECHAR withNul[] = {u'3', 0, u'G'};
    BSTR menu = SysAllocStringLen(withNul, 3);
    CHECK(SysStringLen(menu) == 3 && menu[1] == 0 && menu[2] == u'G' && menu[3] == 0);
    SysFreeString(menu);

    /* With no source the call still allocates room for 2 characters plus a terminator. The
       characters themselves have no defined content yet, so they are not compared. */
    BSTR room = SysAllocStringLen(NULL, 2);
    CHECK(SysStringLen(room) == 2 && room[2] == 0);
    SysFreeString(room);
    /* Freeing NULL does nothing, so a host can free a string it never received. */
    SysFreeString(NULL);
    return 0;
}

/* Writes two values, closes the key, then reads them back through a new handle. Key and value
   names are spelled in another letter case the second time, which shows that lookups ignore case. */
static int Registry(char* message, size_t size) {
    HKEY key = NULL;
    CHECK(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\QbxCHost", &key) == ERROR_SUCCESS);
    DWORD number = 4000;
    CHECK(RegSetValueExA(key, "Number", 0, REG_DWORD, (const BYTE*)&number, sizeof number) ==
          ERROR_SUCCESS);
    /* sizeof text is 7: six one-byte letters and the terminator, which is stored as part of a
       REG_SZ value. */
    const char text[] = "\xcf\xf0\xe8\xe2\xe5\xf2";  /* "Привет" in Windows-1251 */
    CHECK(RegSetValueExA(key, "Text", 0, REG_SZ, (const BYTE*)text, sizeof text) == ERROR_SUCCESS);
    CHECK(RegCloseKey(key) == ERROR_SUCCESS);

    CHECK(RegOpenKeyA(HKEY_CURRENT_USER, "software\\qbxchost", &key) == ERROR_SUCCESS);
    /* bytes goes in as the buffer size and comes out as the data size, so it has to be set again
       before each read into a buffer. */
    DWORD type = 0, read = 0, bytes = sizeof read;
    CHECK(RegQueryValueExA(key, "NUMBER", NULL, &type, (LPBYTE)&read, &bytes) == ERROR_SUCCESS);
    CHECK(type == REG_DWORD && read == 4000 && bytes == 4);
    char small[3];
    bytes = sizeof small;
    /* A 3-byte buffer cannot take 7 bytes. The call fails but reports 7, which tells a host how
       much to allocate for a second try. */
    CHECK(RegQueryValueExA(key, "Text", NULL, &type, (LPBYTE)small, &bytes) == ERROR_MORE_DATA);
    CHECK(bytes == sizeof text);
    char whole[16];
    bytes = sizeof whole;
    CHECK(RegQueryValueExA(key, "Text", NULL, &type, (LPBYTE)whole, &bytes) == ERROR_SUCCESS);
    CHECK(type == REG_SZ && bytes == sizeof text && memcmp(whole, text, sizeof text) == 0);
    CHECK(RegQueryValueExA(key, "Missing", NULL, &type, NULL, &bytes) == ERROR_FILE_NOT_FOUND);
    CHECK(RegCloseKey(key) == ERROR_SUCCESS);
    return 0;
}

/* Loads the module by hand and lets it write its own registration, including its path. The handle
   is closed again because later activation has to find and load the module through the registry. */
static int RegisterServer(const char* modulePath, char* message, size_t size) {
    void* module = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
    CHECK(module != NULL);
    /* ISO C defines no conversion from void* to a function pointer, so the symbol's address is
       stored through a void** view of the variable. */
    HRESULT (*reg)(void);
    *(void**)&reg = dlsym(module, "DllRegisterServer");
    CHECK(reg != NULL);
    CHECK(reg() == S_OK);
    dlclose(module);
    return 0;
}

/* Goes from a program name to a live object, then calls it directly through ICalc and by name
   through IDispatch. Needs the registration made by RegisterServer. */
static int UseServer(char* message, size_t size) {
    CHECK(CoInitialize(NULL) == S_OK);
    CLSID clsid;
    CHECK(CLSIDFromProgID(QBX_TEST_PROGID, &clsid) == S_OK);
    CHECK(memcmp(&clsid, &kClsid, sizeof clsid) == 0);

    ICalc* calc = NULL;
    CHECK(CoCreateInstance(&clsid, NULL, CLSCTX_INPROC_SERVER, &kIID_ICalc, (void**)&calc) == S_OK);
    CHECK(calc != NULL);

    LONG sum = 0;
    CHECK(calc->lpVtbl->Add(calc, 2, 3, &sum) == S_OK && sum == 5);

    BSTR name = SysAllocString(u"C");
    BSTR greeting = NULL;
    /* An in/out argument: the server reads 1 and writes back 2. */
    LONG count = 1;
    CHECK(calc->lpVtbl->Greet(calc, name, &count, &greeting) == S_OK);
    CHECK(count == 2 && SameText(greeting, u"Hello, C"));
    /* The caller owns the string it passed in and the one it got back, and frees both. */
    SysFreeString(greeting);
    SysFreeString(name);

    /* The error number sits in the low 16 bits below 0x800A: 13 is 0x000D. The cast to unsigned
       makes the comparison with the constant one of bit patterns, as HRESULT is signed. */
    CHECK((uint32_t)calc->lpVtbl->Fail(calc, 13) == 0x800A000Du);
    LONG number = 0;
    BSTR description = NULL;
    /* Collects the details of the failure just raised; the description then belongs to the caller. */
    CHECK(QbxGetLastErrorInfo(&number, &description) == S_OK);
    CHECK(number == 13 && SameText(description, u"Ошибка 3"));
    SysFreeString(description);

    /* The dispatch path, with an in/out argument by reference. */
    IDispatch* dispatch = NULL;
    CHECK(calc->lpVtbl->QueryInterface(calc, &IID_IDispatch, (void**)&dispatch) == S_OK);
    /* The interface is dual: its table begins with the IDispatch slots, so one pointer serves
       both. The query still added a reference, given back by the Release on dispatch below. */
    CHECK((void*)dispatch == (void*)calc);
    /* The name differs in case from Greet and must still resolve to its id. */
    LPOLESTR names[] = {(LPOLESTR)u"GREET"};
    DISPID id = 0;
    CHECK(dispatch->lpVtbl->GetIDsOfNames(dispatch, &IID_NULL, names, 1, 0, &id) == S_OK);
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    LONG counter = 9;
    args[0].vt = VT_I4 | VT_BYREF; /* last argument first */
    args[0].plVal = &counter;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString(u"D");
    /* Two arguments, none of them named. With the reversed order, args[1] holds the name and
       args[0] the count. */
    DISPPARAMS params = {args, NULL, 2, 0};
    VARIANT result;
    VariantInit(&result);
    CHECK(dispatch->lpVtbl->Invoke(dispatch, id, &IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                                   NULL, NULL) == S_OK);
    /* The server wrote through plVal, so the local counter itself went from 9 to 10. */
    CHECK(counter == 10 && result.vt == VT_BSTR && SameText(result.bstrVal, u"Hello, D"));
    CHECK(VariantClear(&result) == S_OK && result.vt == VT_EMPTY);
    CHECK(VariantClear(&args[1]) == S_OK);
    /* Clearing a by-reference VARIANT drops the pointer and leaves the variable it points to
       alone, whereas clearing args[1] frees its string. */
    CHECK(VariantClear(&args[0]) == S_OK && counter == 10);
    dispatch->lpVtbl->Release(dispatch);

    /* Zero proves the references balance: creation made one, QueryInterface a second, and both are
       now returned. The object goes before CoUninitialize ends the use of COM. */
    CHECK(calc->lpVtbl->Release(calc) == 0);
    CoUninitialize();
    return 0;
}

/* One finished call: got is already the result when the table is compared, and what names the call
   in the failure message. */
struct Case {
    const char* what;
    HRESULT got;
    HRESULT expected;
};
static int Check(const struct Case* cases, size_t count, char* message, size_t size);

/* Bad input at the exported entry points: NULL where a pointer belongs, unknown things. */
static int BadInput(const char* modulePath, char* message, size_t size) {
    CHECK(CoInitialize(NULL) == S_OK);
    /* Starts as a non-null pointer, so the later check for NULL can hold only if failing calls
       clear their output. */
    void* out = &out;
    CLSID clsid;
    /* The calls run while the table is initialised. Results that are not status codes are mapped
       to S_OK or E_FAIL to fit it. The length 0xFFFFFFFF is refused because its byte count, about
       8.6 billion, does not fit the 32-bit prefix. */
    struct Case cases[] = {
        {"CoCreateInstance NULL clsid",
         CoCreateInstance(NULL, NULL, CLSCTX_INPROC_SERVER, &kIID_ICalc, &out), E_INVALIDARG},
        {"CoCreateInstance NULL iid", CoCreateInstance(&kClsid, NULL, CLSCTX_INPROC_SERVER, NULL, &out),
         E_INVALIDARG},
        {"CoCreateInstance NULL out", CoCreateInstance(&kClsid, NULL, CLSCTX_INPROC_SERVER, &kIID_ICalc, NULL),
         E_POINTER},
        {"CoCreateInstance unknown class",
         CoCreateInstance(&IID_IUnknown, NULL, CLSCTX_INPROC_SERVER, &kIID_ICalc, &out),
         REGDB_E_CLASSNOTREG},
        {"CLSIDFromProgID NULL name", CLSIDFromProgID(NULL, &clsid), E_INVALIDARG},
        {"CLSIDFromProgID NULL out", CLSIDFromProgID(u"qbxtest.Calc", NULL), E_POINTER},
        {"CLSIDFromProgID unknown", CLSIDFromProgID(u"no.Such", &clsid), CO_E_CLASSSTRING},
        {"CoInitialize reserved", CoInitialize(&out), E_INVALIDARG},
        {"VariantClear NULL", VariantClear(NULL), E_INVALIDARG},
        {"QbxGetLastErrorInfo NULL", QbxGetLastErrorInfo(NULL, NULL), E_POINTER},
        {"SysAllocString NULL", SysAllocString(NULL) == NULL ? S_OK : E_FAIL, S_OK},
        {"SysAllocStringLen too long", SysAllocStringLen(NULL, 0xFFFFFFFFu) == NULL ? S_OK : E_FAIL, S_OK},
        {"SysStringLen NULL", SysStringLen(NULL) == 0 ? S_OK : E_FAIL, S_OK},
        {"RegOpenKeyA NULL out", (HRESULT)RegOpenKeyA(HKEY_CURRENT_USER, "Software", NULL),
         ERROR_INVALID_PARAMETER},
        {"RegOpenKeyA bad handle", (HRESULT)RegOpenKeyA((HKEY)(uintptr_t)0x1234, "x", (PHKEY)&out),
         ERROR_INVALID_HANDLE},
        {"RegCloseKey bad handle", (HRESULT)RegCloseKey((HKEY)(uintptr_t)0x1234), ERROR_INVALID_HANDLE},
        {"RegQueryValueExA NULL handle",
         (HRESULT)RegQueryValueExA(NULL, "x", NULL, NULL, NULL, NULL), ERROR_INVALID_HANDLE},
    };
    if (Check(cases, sizeof cases / sizeof cases[0], message, size)) return 1;

    /* The same at an object's and a module's entry points. */
    ICalc* calc = NULL;
    CHECK(CoCreateInstance(&kClsid, NULL, CLSCTX_INPROC_SERVER, &kIID_ICalc, (void**)&calc) == S_OK);
    /* RTLD_NOLOAD yields a handle only if the module is already loaded, here by the creation
       above. It also adds a reference, which the dlclose below returns. */
    void* module = dlopen(modulePath, RTLD_NOW | RTLD_NOLOAD);
    CHECK(module != NULL);
    HRESULT (*getClassObject)(const CLSID*, const IID*, void**);
    *(void**)&getClassObject = dlsym(module, "DllGetClassObject");
    CHECK(getClassObject != NULL);
    DISPPARAMS none = {NULL, NULL, 0, 0};
    LPOLESTR names[] = {(LPOLESTR)u"Touch"};
    DISPID id;
    /* The object has type information at index 0 alone, so index 1 is out of range. kClsid serves
       as a well-formed id that names no interface. */
    struct Case objectCases[] = {
        {"QueryInterface NULL iid", calc->lpVtbl->QueryInterface(calc, NULL, &out), E_INVALIDARG},
        {"QueryInterface NULL out", calc->lpVtbl->QueryInterface(calc, &IID_IDispatch, NULL), E_POINTER},
        {"QueryInterface unknown", calc->lpVtbl->QueryInterface(calc, &kClsid, &out), E_NOINTERFACE},
        {"GetTypeInfoCount NULL", calc->lpVtbl->GetTypeInfoCount(calc, NULL), E_POINTER},
        {"GetTypeInfo NULL", calc->lpVtbl->GetTypeInfo(calc, 0, 0, NULL), E_POINTER},
        {"GetTypeInfo index", calc->lpVtbl->GetTypeInfo(calc, 1, 0, (ITypeInfo**)&out), DISP_E_BADINDEX},
        {"GetIDsOfNames NULL iid", calc->lpVtbl->GetIDsOfNames(calc, NULL, names, 1, 0, &id), E_INVALIDARG},
        {"GetIDsOfNames NULL names", calc->lpVtbl->GetIDsOfNames(calc, &IID_NULL, NULL, 1, 0, &id), E_POINTER},
        {"Invoke NULL iid", calc->lpVtbl->Invoke(calc, 5, NULL, 0, DISPATCH_METHOD, &none, NULL, NULL, NULL),
         E_INVALIDARG},
        {"Invoke NULL params", calc->lpVtbl->Invoke(calc, 5, &IID_NULL, 0, DISPATCH_METHOD, NULL, NULL, NULL, NULL),
         E_INVALIDARG},
        {"Invoke unknown id", calc->lpVtbl->Invoke(calc, 77, &IID_NULL, 0, DISPATCH_METHOD, &none, NULL, NULL, NULL),
         DISP_E_MEMBERNOTFOUND},
        {"DllGetClassObject NULL clsid", getClassObject(NULL, &IID_IClassFactory, &out), E_INVALIDARG},
        {"DllGetClassObject NULL iid", getClassObject(&kClsid, NULL, &out), E_INVALIDARG},
        {"DllGetClassObject NULL out", getClassObject(&kClsid, &IID_IClassFactory, NULL), E_POINTER},
        {"DllGetClassObject other class", getClassObject(&IID_IDispatch, &IID_IClassFactory, &out),
         CLASS_E_CLASSNOTAVAILABLE},
    };
    if (Check(objectCases, sizeof objectCases / sizeof objectCases[0], message, size)) return 1;
    CHECK(out == NULL);
    dlclose(module);
    /* A count of zero also shows that none of the failed calls kept a reference to the object. */
    CHECK(calc->lpVtbl->Release(calc) == 0);
    CoUninitialize();
    return 0;
}

/* Demands the exact code, not just any failure, and reports the first mismatch. The casts to
   unsigned suit %X. */
static int Check(const struct Case* cases, size_t count, char* message, size_t size) {
    for (size_t i = 0; i < count; ++i) {
        if (cases[i].got != cases[i].expected) {
            snprintf(message, size, "%s: 0x%08X, expected 0x%08X", cases[i].what,
                     (unsigned)cases[i].got, (unsigned)cases[i].expected);
            return 1;
        }
    }
    return 0;
}

/* The order matters from RegisterServer on: the two steps after it create the class it registers.
   size must be at least 1, since message is emptied first and stays empty on success. */
int QbxRunCHost(const char* modulePath, char* message, size_t size) {
    message[0] = 0;
    if (Strings(message, size)) return 1;
    if (Registry(message, size)) return 1;
    if (RegisterServer(modulePath, message, size)) return 1;
    if (UseServer(message, size)) return 1;
    if (BadInput(modulePath, message, size)) return 1;
    return 0;
}
