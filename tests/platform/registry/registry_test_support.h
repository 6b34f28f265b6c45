// A fresh hive file per test: QBX_REGISTRY points into a temporary folder that goes with it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace qbx::registry::testing {

// Each test gets its own fixture object, so the folder, hive path and variable are set up anew; a
// derived SetUp must call this one first.
class TempHive : public ::testing::Test {
protected:
    // The 1 makes setenv replace a value inherited from the environment.
    void SetUp() override { ASSERT_EQ(setenv("QBX_REGISTRY", hive_.c_str(), 1), 0); }
    void TearDown() override { unsetenv("QBX_REGISTRY"); }

    const std::filesystem::path& hive() const { return hive_; }
    const std::filesystem::path& folder() const { return folder_.path(); }

    static std::string ReadFile(const std::filesystem::path& path) {
        return qbx::testing::ReadAll(path);
    }
    static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
        qbx::testing::WriteAll(path, bytes);
    }

private:
    const qbx::testing::TempDir folder_{"qbx-registry"};
    // Built from folder_, so it must stay declared after it; this only forms the path and creates
    // no file.
    const std::filesystem::path hive_ = folder_ / "registry.sqlite";
};

}  // namespace qbx::registry::testing
