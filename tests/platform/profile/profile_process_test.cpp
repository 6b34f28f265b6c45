// Writers in other processes: one killed at random moments, several writing at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/profile/profile.h"
#include "tests/platform/profile/test_files.h"

using qbx::testing::Fixture;
using qbx::testing::ReadFile;
using qbx::testing::TempDir;
using qbx::testing::WriteFile;

namespace {

// Must match the fixture's line byte for byte, CRLF included: WithOptions searches for it, and
// replace throws std::out_of_range if it is absent.
const std::string kOptionsLine = "Options=+FILL,+ADR=me@example.com\r\n";

// Values of different lengths, so that a file cut short or mixed from two writes matches none
// of the whole files.
std::vector<std::string> KillTestValues() {
    std::vector<std::string> values;
    for (int k = 0; k < 6; ++k) {
        // The runs of letters are 1, 3001, 6001 and so on up to 15001 long, each filled with its
        // own letter from a to f.
        values.push_back("+FILL,+ADR=" + std::string(1 + k * 3000, static_cast<char>('a' + k)));
    }
    return values;
}

// Builds the file that a finished write should leave: one value changed in place, with the other
// bytes as in base.
std::string WithOptions(const std::string& base, const std::string& value) {
    std::string file = base;
    file.replace(file.find(kOptionsLine), kOptionsLine.size(), "Options=" + value + "\r\n");
    return file;
}

int FilesIn(const TempDir& dir) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                          std::filesystem::directory_iterator()));
}

void WaitForChild(pid_t pid, int* status) {
    // A signal can interrupt waitpid before the child has ended, so EINTR means wait again.
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

TEST(ProfileProcesses, KilledWriterLeavesAWholeFile) {
    TempDir dir;
    const std::string path = dir.File("Plugins.ini");
    const std::string base = Fixture("profile/mixed.ini");
    const auto values = KillTestValues();
    std::set<std::string> whole;
    whole.insert(base);
    // The base and one variant per value; after a kill the file must equal one of these exactly.
    for (const auto& v : values) whole.insert(WithOptions(base, v));
    WriteFile(path, base);

    std::random_device seedSource;
    const unsigned seed = seedSource();
    // Shown on failure so that the same pauses can be drawn again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(0, 4000);  // microseconds

    std::set<std::string> seen;
    for (int round = 0; round < 60; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            // Writes without end until killed. Starting at round varies the first value: round 7
            // begins with values[7 % 6], the second.
            for (std::size_t i = round;; ++i) {
                if (WritePrivateProfileStringA("Glyphveil", "Options",
                                               values[i % values.size()].c_str(),
                                               path.c_str()) != TRUE) {
                    ::_exit(3);
                }
                // The byte goes out only after the first finished write, so the parent's pause
                // starts once writing is under way.
                if (i == static_cast<std::size_t>(round) && ::write(ready[1], "x", 1) != 1) {
                    ::_exit(4);
                }
            }
        }
        ::close(ready[1]);
        char byte;
        // Returns 0 if the child ends without sending its byte, because the parent has already
        // closed its own write end.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the writer did not start";
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(pause(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        // The child must be gone before the file is read, or it could still be changing it.
        WaitForChild(pid, &status);
        // Exit codes 3 and 4 mean a failed profile or pipe write; those are normal exits, so they
        // fail here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        std::string contents = ReadFile(path);
        ASSERT_TRUE(whole.count(contents))
            << "round " << round << ": a broken file of " << contents.size() << " bytes";
        seen.insert(contents);
        // At most the killed writer's temporary file remains; the next writer removes it.
        EXPECT_LE(FilesIn(dir), 2);
        char lang[8];
        GetPrivateProfileStringA("Spell", "Lang", "", lang, sizeof lang, path.c_str());
        EXPECT_STREQ(lang, "ru");
    }
    // The kills fell at different moments of the writing.
    EXPECT_GE(seen.size(), 2u);
    ASSERT_EQ(WritePrivateProfileStringA("Glyphveil", "Options", "last", path.c_str()), TRUE);
    EXPECT_EQ(FilesIn(dir), 1);
}

TEST(ProfileProcesses, ConcurrentWritersLoseNothing) {
    TempDir dir;
    const std::string path = dir.File("Plugins.ini");
    const std::string base = Fixture("profile/mixed.ini");
    WriteFile(path, base);
    constexpr int kWriters = 8;
    constexpr int kKeys = 25;
    auto key = [](int w, int k) { return "P" + std::to_string(w) + "K" + std::to_string(k); };
    // Unique per writer and key because k stays below 1000: writer 3, key 7 gives P3K7 = value
    // 3007.
    auto value = [](int w, int k) { return "value " + std::to_string(w * 1000 + k); };

    // A starting gate: read returns 0 once every copy of the write end is closed. Each child
    // closes its own copy, and the parent closes the last one after all the forks, which releases
    // the children together.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            char byte;
            if (::read(start[0], &byte, 1) != 0) ::_exit(5);  // wait until all are forked
            // Half the writers use a section of their own, created concurrently.
            std::string section = w % 2 ? "Writer" + std::to_string(w) : "Glyphveil";
            for (int k = 0; k < kKeys; ++k) {
                // Each step writes a key that no other writer uses, then Shared, which all writers
                // overwrite in Glyphveil.
                if (WritePrivateProfileStringA(section.c_str(), key(w, k).c_str(),
                                               value(w, k).c_str(), path.c_str()) != TRUE ||
                    WritePrivateProfileStringA("Glyphveil", "Shared", key(w, k).c_str(),
                                               path.c_str()) != TRUE) {
                    ::_exit(6);
                }
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : children) {
        int status = 0;
        WaitForChild(pid, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    EXPECT_EQ(FilesIn(dir), 1);  // no temporary file is left
    char buf[64];
    for (int w = 0; w < kWriters; ++w) {
        std::string section = w % 2 ? "Writer" + std::to_string(w) : "Glyphveil";
        for (int k = 0; k < kKeys; ++k) {
            GetPrivateProfileStringA(section.c_str(), key(w, k).c_str(), "<lost>", buf, sizeof buf,
                                     path.c_str());
            EXPECT_EQ(buf, value(w, k)) << section << "/" << key(w, k);
        }
    }
    GetPrivateProfileStringA("Glyphveil", "Shared", "", buf, sizeof buf, path.c_str());
    // Each writer's last write to Shared ends in K24, so whoever finished last, the text from K on
    // is the same: P5K24 gives K24.
    EXPECT_EQ(std::string(buf).substr(std::string(buf).find('K')), "K" + std::to_string(kKeys - 1));

    // Without the added lines and sections the file is the original, byte for byte.
    std::istringstream lines(ReadFile(path));
    std::string rest, line;
    bool inWriterSection = false;
    while (std::getline(lines, line)) {
        if (line.rfind("[", 0) == 0) inWriterSection = line.rfind("[Writer", 0) == 0;
        // A digit after P marks an added key such as P3K7; a line with a letter there is kept.
        if (inWriterSection || line.rfind("Shared=", 0) == 0 ||
            (line.size() > 1 && line[0] == 'P' &&
             std::isdigit(static_cast<unsigned char>(line[1])))) {
            continue;
        }
        rest += line + "\n";
    }
    std::string expected;
    // Goes through getline as well, so both texts end in a newline. getline removes only \n, so a
    // changed \r still shows.
    std::istringstream original(base);
    while (std::getline(original, line)) expected += line + "\n";
    EXPECT_EQ(rest, expected);
}

}  // namespace
