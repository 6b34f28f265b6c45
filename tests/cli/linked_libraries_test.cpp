// The command-line tools start on every call from scripts and editors: each loads only the
// libraries it uses. Read from the programs' own dynamic sections (NEEDED), as the loader does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using qbx::testing::BuiltProgram;
using qbx::testing::RunShell;
using qbx::testing::ShellQuoted;

std::vector<std::string> NeededLibraries(const std::string& program) {
    const auto dynamic = RunShell("readelf -d " + ShellQuoted(program) + " 2>&1");
    EXPECT_EQ(dynamic.status, 0) << dynamic.out;
    std::vector<std::string> needed;
    for (std::size_t at = dynamic.out.find("(NEEDED)"); at != std::string::npos;
         at = dynamic.out.find("(NEEDED)", at + 1)) {
        const std::size_t open = dynamic.out.find('[', at);
        const std::size_t close = dynamic.out.find(']', open);
        if (open == std::string::npos || close == std::string::npos) break;
        needed.push_back(dynamic.out.substr(open + 1, close - open - 1));
    }
    return needed;
}

struct LinkCase {
    const char* program;
    std::vector<std::string> refused;  // prefixes of library names it must not need
};

TEST(LinkedLibraries, ToolsNeedOnlyWhatTheyUse) {
    const LinkCase cases[] = {
        // The encoder, the anchor reader and our own HTML reader: no platform, no windows, no
        // hive, and no HTML library (gumbo is the tests' oracle, not the program's reader).
        {"glyphveil", {"libQt", "libsqlite", "libqbxplatform", "libgumbo"}},
        // The registry alone: the hive's SQLite, but neither Qt nor the COM runtime.
        {"qbxreg", {"libQt", "libqbxplatform"}},
        // It loads a module, which brings the platform (and with it the hive) itself.
        {"qbxsvr", {"libQt", "libqbxplatform", "libsqlite"}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.program);
        const std::vector<std::string> needed = NeededLibraries(BuiltProgram(c.program));
        ASSERT_FALSE(needed.empty());  // readelf read the file: at least the C library
        for (const std::string& library : needed) {
            for (const std::string& refused : c.refused) {
                EXPECT_NE(library.rfind(refused, 0), 0u) << library;
            }
        }
    }
}

}  // namespace
