// Class Data: the object the host creates. It keeps no state of its own; what lasts between
// calls lives at module level (module_state.h, encoder_window.h).
#pragma once

#include "platform/com/class_factory.h"
#include "platform/com/dispatch.h"
#include "plugin/data_interface.h"
#include "plugin/module_state.h"

namespace qbx::plugin {

class Data final : public com::DualObject<Data, DataInterface> {
public:
    static const com::DispatchTable& DispatchInfo();

    HRESULT Config(VARIANT_BOOL* result) override;
    HRESULT Plugin(LONG* DoModule, LONG* MainHandle, LONG* TextHandle, BSTR strRTF, BSTR strTXT,
                   BSTR strSelRTF, BSTR strSelTXT, BSTR* result) override;
    HRESULT InitPlugin(LONG* MainHandle, BSTR* result) override;
    HRESULT About() override;

private:
    com::ModuleCount::Hold hold_{Module()};
};

}  // namespace qbx::plugin
