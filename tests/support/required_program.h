// A program a test needs: where it is missing the test skips, naming it, except under CI=true,
// where a missing program is a failure (a CI run must not pass by skipping what it was to try).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace qbx::testing {

inline bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace qbx::testing

// Skips the test (fails it under CI=true) when `program`, a path, cannot be run.
#define QBX_REQUIRE_PROGRAM(program)                                                        \
    do {                                                                                    \
        if (::access(program, X_OK) != 0) {                                                 \
            if (qbx::testing::UnderCi()) FAIL() << program << " is missing (CI=true)";      \
            GTEST_SKIP() << program << " is missing";                                       \
        }                                                                                   \
    } while (false)
