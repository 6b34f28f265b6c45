// Runs the C host (host_c.c) against the test server in a temporary hive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/platform/com/host_c.h"

TEST(CHost, AllocatesRegistersCreatesAndCallsAsAHostWould) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qbx-chost-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("QBX_REGISTRY", (dir / "hive.sqlite").c_str(), 1);
    char message[512];
    EXPECT_EQ(QbxRunCHost(QBX_TEST_SERVER, message, sizeof message), 0) << message;
    ::unsetenv("QBX_REGISTRY");
    fs::remove_all(dir);
}
