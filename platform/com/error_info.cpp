/*
 * Keeps one error record per thread, written by Guard through the set and clear functions. C++
 * code reads it as a copy, C callers through QbxGetLastErrorInfo; reading does not clear it.
 */
#include "platform/com/error_info.h"

#include "platform/com/bstr.h"

namespace qbx::com {
namespace {

struct Slot {
    bool set = false;
    ErrorInfo info;
};

thread_local Slot t_slot;

}  // namespace

std::optional<ErrorInfo> LastErrorInfo() {
    if (!t_slot.set) return std::nullopt;
    return t_slot.info;
}

void ClearLastErrorInfo() noexcept {
    t_slot.set = false;
    t_slot.info.hresult = S_OK;
    t_slot.info.number = 0;
    t_slot.info.description.clear();
}

HRESULT SetLastErrorInfo(const RuntimeError& error) noexcept {
    t_slot.set = true;
    t_slot.info.hresult = error.hresult();
    t_slot.info.number = error.number();
    // Copying the string can throw, which would end the process in a noexcept function.
    try {
        t_slot.info.description = error.description();
    } catch (...) {
        t_slot.info.description.clear();
    }
    return t_slot.info.hresult;
}

}  // namespace qbx::com

QBX_BEGIN_C

HRESULT QbxGetLastErrorInfo(LONG* number, BSTR* description) {
    if (number == nullptr && description == nullptr) return E_POINTER;
    if (number) *number = 0;
    if (description) *description = nullptr;
    // S_FALSE counts as success, so callers must compare with S_OK to know an error was recorded.
    if (!qbx::com::t_slot.set) return S_FALSE;
    if (description) {
        const std::u16string& text = qbx::com::t_slot.info.description;
        BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (copy == nullptr) return E_OUTOFMEMORY;
        *description = copy;
    }
    // Written last, so a failed string copy leaves the number at 0.
    if (number) *number = qbx::com::t_slot.info.number;
    return S_OK;
}

QBX_END_C
