// Identity of the test in-process server (test_server.cpp, built as a module).
#pragma once

#include "platform/win_types.h"

// {C0A4E1D2-7B3F-4E58-A1C6-0D9E2F4B8A17}
#define QBX_TEST_CLSID_INIT                                                                  \
    {                                                                                        \
        0xC0A4E1D2, 0x7B3F, 0x4E58, { 0xA1, 0xC6, 0x0D, 0x9E, 0x2F, 0x4B, 0x8A, 0x17 }       \
    }
// {5D27B8E0-94C1-4F3A-B6D2-83E0A1C4F569}
#define QBX_TEST_LIBID_INIT                                                                  \
    {                                                                                        \
        0x5D27B8E0, 0x94C1, 0x4F3A, { 0xB6, 0xD2, 0x83, 0xE0, 0xA1, 0xC4, 0xF5, 0x69 }       \
    }
// A UTF-16 literal, as CLSIDFromProgID expects. The server registers this name and the C host
// looks it up, so sharing the macro keeps both in step; BadInput in host_c.c spells the same text
// out.
#define QBX_TEST_PROGID u"qbxtest.Calc"
