// A fresh hive file per test: QBX_REGISTRY points into a temporary folder that goes with it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qbx::registry::testing {

class TempHive : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qbx-registry-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        hive_ = folder_ / "registry.sqlite";
        ASSERT_EQ(setenv("QBX_REGISTRY", hive_.c_str(), 1), 0);
    }
    void TearDown() override {
        unsetenv("QBX_REGISTRY");
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    const std::filesystem::path& hive() const { return hive_; }
    const std::filesystem::path& folder() const { return folder_; }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path hive_;
};

}  // namespace qbx::registry::testing
