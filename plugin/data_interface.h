// The interface of class Data, as the host sees it, and the module's identifiers. Its COM name,
// in the type information, the registry and the dispatch table, is "_Data"; in C++ it is
// DataInterface (a leading underscore and a capital letter make a reserved identifier).
#pragma once

#include "platform/com/com.h"

namespace qbx::plugin {

// {9C316441-F280-452B-A6A1-482232C224AD}
inline constexpr CLSID CLSID_Data = {0x9C316441, 0xF280, 0x452B,
                                     {0xA6, 0xA1, 0x48, 0x22, 0x32, 0xC2, 0x24, 0xAD}};
// {1365E2CB-09C5-4D60-9117-78429175FDB4}
inline constexpr IID IID_DataInterface = {0x1365E2CB, 0x09C5, 0x4D60,
                                          {0x91, 0x17, 0x78, 0x42, 0x91, 0x75, 0xFD, 0xB4}};
// The type library glyvel 1.0: {6FB3E20A-C708-4CCC-9744-34B1B0BE171D}
inline constexpr GUID LIBID_glyvel = {0x6FB3E20A, 0xC708, 0x4CCC,
                                      {0x97, 0x44, 0x34, 0xB1, 0xB0, 0xBE, 0x17, 0x1D}};
inline constexpr char16_t kProgId[] = u"glyvel.Data";

enum : DISPID {
    kDispIdConfig = 0x60030000,
    kDispIdPlugin = 0x60030001,
    kDispIdInitPlugin = 0x60030002,
    kDispIdAbout = 0x60030004,
};

// The default, dual interface of Data; its slots follow IDispatch's in this order. Each result is
// the last, out parameter.
struct DataInterface : IDispatch {
    virtual HRESULT Config(VARIANT_BOOL* result) = 0;
    virtual HRESULT Plugin(LONG* DoModule, LONG* MainHandle, LONG* TextHandle, BSTR strRTF,
                           BSTR strTXT, BSTR strSelRTF, BSTR strSelTXT, BSTR* result) = 0;
    virtual HRESULT InitPlugin(LONG* MainHandle, BSTR* result) = 0;
    virtual HRESULT About() = 0;
};

}  // namespace qbx::plugin
