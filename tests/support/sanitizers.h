// QBX_ADDRESS_SANITIZER is defined when AddressSanitizer instruments this build (GCC says so with
// __SANITIZE_ADDRESS__, Clang through __has_feature): tests that measure memory or address space
// skip then, since the sanitizer's shadow and quarantine hide the program's own figures.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QBX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QBX_ADDRESS_SANITIZER 1
#endif
#endif
