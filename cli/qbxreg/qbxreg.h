// qbxreg: the registry tool with the familiar `reg` syntax.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qbx::qbxreg {

// Exit statuses.
inline constexpr int kSuccess = 0;
inline constexpr int kFailed = 1;    // missing key or value, refused, registry error
inline constexpr int kBadUsage = 2;  // bad arguments

// Where a run reads answers and writes results. `interactive` says whether questions may be
// asked (standard input is a terminal).
struct Console {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool interactive;
};

// Runs one command line (without the program name) and returns the exit status.
int Run(const std::vector<std::string>& args, Console& console);

}  // namespace qbx::qbxreg
