/* The C host scenario of host_c.c: 0 on success, else 1 with a message. */
#ifndef QBX_TESTS_HOST_C_H
#define QBX_TESTS_HOST_C_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
int QbxRunCHost(const char* modulePath, char* message, size_t size);
#ifdef __cplusplus
}
#endif

#endif
