// The window tests' fixture now lives in tests/support/form_fixture.h; this name stays for the
// tests that still include it.
#pragma once

#include "tests/support/form_fixture.h"
