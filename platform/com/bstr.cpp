// BSTR storage: [uint32_t byte length][characters][NUL]. The pointer handed out points at the
// first character, so a BSTR reads as a NUL-terminated string and still knows its length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/com/com.h"

namespace {

using Prefix = std::uint32_t;

// Largest character count whose byte length still fits the 32-bit prefix.
constexpr UINT kMaxChars = std::numeric_limits<Prefix>::max() / sizeof(OLECHAR);

Prefix* PrefixOf(BSTR bstr) {
    return reinterpret_cast<Prefix*>(reinterpret_cast<unsigned char*>(bstr) - sizeof(Prefix));
}

BSTR Allocate(const OLECHAR* source, UINT chars) {
    if (chars > kMaxChars) return nullptr;
    const std::size_t bytes = std::size_t{chars} * sizeof(OLECHAR);
    void* block = std::malloc(sizeof(Prefix) + bytes + sizeof(OLECHAR));
    if (block == nullptr) return nullptr;
    auto* prefix = static_cast<Prefix*>(block);
    *prefix = static_cast<Prefix>(bytes);
    BSTR text = reinterpret_cast<BSTR>(prefix + 1);
    if (source != nullptr && chars > 0) std::memcpy(text, source, bytes);
    text[chars] = u'\0';
    return text;
}

}  // namespace

QBX_BEGIN_C

BSTR SysAllocString(const OLECHAR* psz) {
    if (psz == nullptr) return nullptr;
    std::size_t length = 0;
    while (psz[length] != u'\0') {
        if (length == kMaxChars) return nullptr;
        ++length;
    }
    return Allocate(psz, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) { return Allocate(strIn, ui); }

void SysFreeString(BSTR bstrString) {
    if (bstrString != nullptr) std::free(PrefixOf(bstrString));
}

UINT SysStringLen(BSTR pbstr) {
    return pbstr == nullptr ? 0 : *PrefixOf(pbstr) / sizeof(OLECHAR);
}

UINT SysStringByteLen(BSTR bstr) { return bstr == nullptr ? 0 : *PrefixOf(bstr); }

QBX_END_C
