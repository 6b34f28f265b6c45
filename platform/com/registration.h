// Per-user registration of in-process classes, and what a module needs to register itself.
//
// RegisterInprocServer writes, under HKEY_CURRENT_USER\Software\Classes (which HKEY_CLASSES_ROOT
// shows):
//   <ProgID>                            default = description
//   <ProgID>\CLSID                      default = "{clsid}"
//   CLSID\{clsid}                       default = description
//   CLSID\{clsid}\InprocServer32        default = module path; ThreadingModel = threading model
//   CLSID\{clsid}\ProgID                default = ProgID
//   CLSID\{clsid}\TypeLib               default = "{libid}"            (with a type library)
//   CLSID\{clsid}\Version               default = type library version (with a type library)
//   TypeLib\{libid}\<version>           default = type library name
//   TypeLib\{libid}\<version>\FLAGS     default = "0"
//   TypeLib\{libid}\<version>\HELPDIR   default = the module's folder
//   TypeLib\{libid}\<version>\0\linux64 default = module path (language neutral)
//   Interface\{iid}                     default = interface name       (with an interface)
//   Interface\{iid}\TypeLib             default = "{libid}"; Version = type library version
// Texts go to the registry in the ANSI code page; a module path that it cannot represent is
// refused (E_INVALIDARG) rather than written wrong. A failed registration removes what it wrote.
#pragma once

#include <optional>
#include <string>

#include "platform/com/com.h"

namespace qbx::com {

struct ClassRegistration {
    CLSID clsid{};
    std::u16string progId;          // e.g. u"glyvel.Data"
    std::u16string description;     // e.g. u"glyvel.Data"
    std::string modulePath;         // absolute, UTF-8 (the file system's bytes)
    std::u16string threadingModel = u"Apartment";
    std::optional<GUID> typeLib;    // LIBID
    std::u16string typeLibName;     // e.g. u"glyvel"
    std::u16string typeLibVersion = u"1.0";
    std::optional<IID> interfaceId;  // the class's default interface
    std::u16string interfaceName;    // e.g. u"_Data"
};

// S_OK, or the failure as an HRESULT (E_INVALIDARG for a bad record, 0x8007xxxx for a registry
// error).
HRESULT RegisterInprocServer(const ClassRegistration& registration);
// Removes the keys above. The ProgID key goes only when it names this class (another server may
// have taken the name since); a TypeLib\{libid} key only when no other version is left under it.
// Nothing registered is not a failure.
HRESULT UnregisterInprocServer(const ClassRegistration& registration);

// A registry status as an HRESULT (ERROR_SUCCESS → S_OK).
constexpr HRESULT HresultFromRegistry(LONG error) {
    return error == 0 ? S_OK
                      : static_cast<HRESULT>(0x80070000u | (static_cast<std::uint32_t>(error) & 0xFFFFu));
}

}  // namespace qbx::com
