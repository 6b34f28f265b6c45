/* The entry points of the module glyvel.qbx, with C linkage. Usable from C and C++. */
#ifndef QBX_PLUGIN_MODULE_EXPORTS_H
#define QBX_PLUGIN_MODULE_EXPORTS_H

#include "platform/win_types.h"

QBX_BEGIN_C

/* The class factory of CLSID_Data (CLASS_E_CLASSNOTAVAILABLE for any other class). The ids are
 * taken by address, as a C caller passes them; NULL gives E_INVALIDARG. */
QBX_API HRESULT DllGetClassObject(const CLSID* rclsid, const IID* riid, void** ppv);
/* S_FALSE while objects or server locks of the module live, S_OK otherwise. */
QBX_API HRESULT DllCanUnloadNow(void);
/* Registers glyvel.Data, its type library glyvel 1.0 and _Data for the current user, with the
 * loaded module's absolute path as InprocServer32. */
QBX_API HRESULT DllRegisterServer(void);
QBX_API HRESULT DllUnregisterServer(void);

QBX_END_C

#endif
