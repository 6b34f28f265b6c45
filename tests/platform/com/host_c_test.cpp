// Runs the C host (host_c.c) against the test server in a temporary hive.
#include <gtest/gtest.h>

#include "tests/platform/com/host_c.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

TEST(CHost, AllocatesRegistersCreatesAndCallsAsAHostWould) {
    const qbx::testing::TempDir dir("qbx-chost");
    const qbx::testing::ScopedEnv hive("QBX_REGISTRY", dir.File("hive.sqlite"));
    char message[512];
    EXPECT_EQ(QbxRunCHost(QBX_TEST_SERVER, message, sizeof message), 0) << message;
}
