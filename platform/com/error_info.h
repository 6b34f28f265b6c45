// The COM boundary: member code runs inside Guard, so that no exception leaves through a binary
// interface. A qbx::RuntimeError becomes HRESULT 0x800A0000 | number and its number and
// description are kept in this thread's last-error-info slot, where the vtable caller
// (QbxGetLastErrorInfo) and the dispatch helper (EXCEPINFO) find them.
#pragma once

#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/com/com.h"
#include "platform/runtime_error.h"

namespace qbx::com {

struct ErrorInfo {
    HRESULT hresult = S_OK;
    std::int32_t number = 0;
    std::u16string description;
};

// The slot of the calling thread.
std::optional<ErrorInfo> LastErrorInfo();
void ClearLastErrorInfo() noexcept;
// Records `error` and returns its HRESULT. Never throws; if the description cannot be copied,
// the number is still kept.
HRESULT SetLastErrorInfo(const RuntimeError& error) noexcept;

// Runs `body` (returning HRESULT or void) and turns every exception into a status: a runtime
// error as above, std::bad_alloc as E_OUTOFMEMORY, anything else as E_FAIL. The slot is cleared
// first, so after the call it describes this call only.
template <class Body>
HRESULT Guard(Body&& body) noexcept {
    ClearLastErrorInfo();
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            body();
            return S_OK;
        } else {
            return static_cast<HRESULT>(body());
        }
    } catch (const RuntimeError& error) {
        return SetLastErrorInfo(error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// An EXCEPINFO that frees its strings: what a caller of Invoke hands over to be filled.
struct ExcepInfo : EXCEPINFO {
    ExcepInfo() : EXCEPINFO{} {}
    ExcepInfo(const ExcepInfo&) = delete;
    ExcepInfo& operator=(const ExcepInfo&) = delete;
    ~ExcepInfo() {
        SysFreeString(bstrSource);
        SysFreeString(bstrDescription);
        SysFreeString(bstrHelpFile);
    }
};

}  // namespace qbx::com
