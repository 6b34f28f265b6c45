// The C host's start-up calls on a Data object, made alike on one linked into the test program
// and on one the module made: InitPlugin through the vtable with a host window (the menu entry),
// InitPlugin by Invoke with none (the version text), and the type information count.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "tests/plugin/c_host.h"

namespace qbx::plugin::testing {

// Call inside ASSERT_NO_FATAL_FAILURE.
inline void InitPluginFromACHost(void* object, LONG hostWindow) {
    LONG handle = hostWindow;
    BSTR result = nullptr;
    ASSERT_EQ(CHostInitPlugin(object, &handle, &result), S_OK);
    EXPECT_EQ(Bstr::Attach(result).str(), std::u16string(u"3\0Glyphveil", 11));

    com::UniqueVariant v;
    handle = 0;
    ASSERT_EQ(CHostInvokeInitPlugin(object, &handle, v.get()), S_OK);
    ASSERT_EQ(v->vt, VT_BSTR);
    EXPECT_EQ(Bstr::View(v->bstrVal), u"Glyphveil ver 1.0.32");

    UINT count = 0;
    ASSERT_EQ(CHostGetTypeInfoCount(object, &count), S_OK);
    EXPECT_EQ(count, 1u);
}

}  // namespace qbx::plugin::testing
