// C callers pass REFIID and REFCLSID as pointers, which may be NULL; C++ sees references, and a
// compiler may assume a reference's address is never NULL and drop the check. NullableAddress
// (given &ref) hides the origin of the address from the optimiser so that the check stays.
// Check before the reference is passed on: binding another reference to it is what the
// sanitizer reports.
#pragma once

namespace qbx::com {

template <class T>
const T* NullableAddress(const T* address) {
    asm("" : "+r"(address));
    return address;
}

}  // namespace qbx::com
