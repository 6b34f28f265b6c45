// Runs the built glyphveil as a filter: arguments in, standard input through a pipe, standard
// output and standard error captured.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace glyphveil_test {

using qbx::testing::Outcome;

inline const std::string kBinary = qbx::testing::BuiltProgram("glyphveil");

inline Outcome RunGlyphveil(const std::vector<std::string>& args, const std::string& input = "",
                            const std::string& workingDirectory = "") {
    qbx::testing::RunOptions options;
    options.input = input;
    options.workingDirectory = workingDirectory;
    return qbx::testing::RunProgram(kBinary, args, options);
}

}  // namespace glyphveil_test
