/*
 * Answers the host's calls on the Data object by passing them to the installed windows and turning
 * the results into COM values. Each method with out parameters checks the pointers it uses first,
 * then gives the result a defined value, so a later failure leaves VARIANT_FALSE or a null string
 * behind. Config, Plugin and About need installed windows and return E_NOTIMPL without them;
 * InitPlugin needs none. The dispatch table exposes the same four methods by name and id.
 */
#include "plugin/data.h"

#include "platform/com/bstr.h"
#include "plugin/encoder_window.h"
#include "plugin/module_state.h"
#include "plugin/plugin_call.h"

namespace qbx::plugin {

namespace {

const com::DispatchMember kDataMembers[] = {
    com::Method<&DataInterface::Config, com::ResultKind::Bool>(u"Config", kDispIdConfig),
    com::Method<&DataInterface::Plugin, com::ResultKind::Bstr>(
        u"Plugin", kDispIdPlugin,
        u"DoModule MainHandle TextHandle strRTF strTXT strSelRTF strSelTXT"),
    com::Method<&DataInterface::InitPlugin, com::ResultKind::Bstr>(u"InitPlugin", kDispIdInitPlugin,
                                                           u"MainHandle"),
    com::Method<&DataInterface::About>(u"About", kDispIdAbout),
};

const com::DispatchTable kDataTable{IID_DataInterface, u"_Data", u"glyvel.Data", kDataMembers};

}  // namespace

const com::DispatchTable& Data::DispatchInfo() { return kDataTable; }

HRESULT Data::Config(VARIANT_BOOL* result) {
    if (result == nullptr) return E_POINTER;
    *result = VARIANT_FALSE;
    return com::Guard([&]() -> HRESULT {
        ModuleWindows* windows = InstalledWindows();
        // S_OK with VARIANT_FALSE means the dialog could not be shown; E_NOTIMPL means there was
        // no window to ask.
        if (windows == nullptr) return E_NOTIMPL;
        *result = windows->Config() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT Data::Plugin(LONG* DoModule, LONG* /*MainHandle*/, LONG* /*TextHandle*/, BSTR /*strRTF*/,
                     BSTR /*strTXT*/, BSTR /*strSelRTF*/, BSTR strSelTXT, BSTR* result) {
    if (DoModule == nullptr || result == nullptr) return E_POINTER;
    *result = nullptr;
    return com::Guard([&]() -> HRESULT {
        ModuleWindows* windows = InstalledWindows();
        if (windows == nullptr) return E_NOTIMPL;
        // Blocks until the modal window closes. Of the host's inputs only the selection's plain
        // text is used.
        const PluginOutcome outcome = RunPlugin(windows->DeCode(), Bstr::View(strSelTXT));
        // The string first: if it cannot be allocated, DoModule stays as it was.
        *result = Bstr(outcome.text).Detach();
        *DoModule = outcome.doModule;
        return S_OK;
    });
}

HRESULT Data::InitPlugin(LONG* MainHandle, BSTR* result) {
    if (MainHandle == nullptr || result == nullptr) return E_POINTER;
    *result = nullptr;
    // The value pointed to makes the choice: a nonzero handle gets the menu entry, zero gets the
    // version text.
    return com::Guard([&] {
        *result = Bstr(*MainHandle != 0 ? MenuEntry() : VersionText()).Detach();
    });
}

HRESULT Data::About() {
    return com::Guard([&]() -> HRESULT {
        ModuleWindows* windows = InstalledWindows();
        if (windows == nullptr) return E_NOTIMPL;
        windows->About();
        return S_OK;
    });
}

}  // namespace qbx::plugin
