// Scratch space for tests: a private folder removed with everything in it, a scratch file, and
// whole-file reads and writes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace qbx::testing {

// The folder for scratch files: $TMPDIR when it is set (scripts/test.sh gives each run its
// own), else /tmp.
inline std::string ScratchRoot() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
}

// A new folder under the scratch root named after `prefix`; removed, with what is in it, when it
// goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "qbx_test") {
        std::string pattern = ScratchRoot() + "/" + prefix + "_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // A test may have taken its own permissions away to provoke a failure.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Writes `bytes` to `relative` inside, making the folders on the way; returns its path.
    std::filesystem::path Write(const std::filesystem::path& relative, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// A new file under the scratch root holding `bytes`; removed when it goes.
class TempFile {
public:
    explicit TempFile(const std::string& bytes = "") {
        std::string pattern = ScratchRoot() + "/qbx_test_file_XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0) std::abort();
        ::close(fd);
        path_ = pattern;
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::filesystem::path TempDir::Write(const std::filesystem::path& relative,
                                            const std::string& bytes) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    WriteAll(file, bytes);
    return file;
}

}  // namespace qbx::testing
