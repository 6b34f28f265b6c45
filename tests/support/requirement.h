// What a test does when a program or package it needs is missing: it skips, saying what to
// install; under CI (CI=true) it fails instead, naming what is missing, since a test that skips
// in CI tests nothing. Used as a statement at the top of the test:
//   QBX_REQUIRE_INSTALLED(::access(kChromium, X_OK) == 0, "chromium");
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace qbx::testing {

inline bool InCi() {
    const char* ci = ::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

// Whether `name` is an executable file in one of PATH's folders.
inline bool ProgramOnPath(const std::string& name) {
    const char* path = ::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace qbx::testing

#define QBX_REQUIRE_INSTALLED(available, what)                                                  \
    if (available) {                                                                            \
    } else if (::qbx::testing::InCi())                                                          \
        GTEST_FAIL() << what << " is not installed (CI=true: a test does not skip for a "       \
                     << "missing program or package; scripts/install-deps.sh installs it)";     \
    else                                                                                        \
        GTEST_SKIP() << what << " is not installed (scripts/install-deps.sh installs it)"
