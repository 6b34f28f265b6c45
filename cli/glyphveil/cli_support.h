// What every glyphveil command shares: failures that end the program, the option reader,
// standard output through write(), and reading a whole input.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/link_writer.h"
#include "platform/text/one_line.h"
#include "site/html_files.h"

namespace glyphveil {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // a file failed, or the output could not be written
inline constexpr int kExitUsage = 2;

// Ends the program with `message` on standard error and `status`.
struct Failure {
    int status;
    std::string message;
};

// A usage failure: exit 2, with a pointer to the help.
Failure Usage(std::string message);

struct OptionRule {
    std::string_view name;  // "--subject"
    bool takesValue = true;
    bool repeatable = false;
};

struct ParsedArgs {
    std::map<std::string, std::vector<std::string>, std::less<>> options;  // by name
    std::vector<std::string> operands;
    bool help = false;  // --help or -h before "--"

    bool Has(std::string_view name) const { return options.find(name) != options.end(); }
    std::optional<std::string> Value(std::string_view name) const;
    std::vector<std::string> Values(std::string_view name) const;
};

// Reads "--name VALUE", "--name=VALUE" and flags; "--" ends the options, so an operand may begin
// with "-"; "-" alone is an operand. An unknown option, a missing value, a value given to a flag
// or an option given twice that may not repeat is a usage failure naming `command`.
ParsedArgs ParseArgs(std::string_view command, std::span<const std::string_view> args,
                     std::span<const OptionRule> rules);

// An argument as UTF-16; `what` names it in the failure when it is not valid UTF-8.
std::u16string FromArgument(std::string_view arg, std::string_view what);

// Writes to a file descriptor with write(), whole, retrying after interruptions; a failure
// throws Failure{kExitFailure, "cannot write <name>: ..."}.
class FdSink : public qbx::encoder::ByteSink {
public:
    FdSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    void Write(std::string_view bytes) override;

private:
    int fd_;
    std::string name_;
};

// Standard output, written whole or a Failure.
void WriteStdout(std::string_view bytes);

// The whole content of a file, or of standard input for "-" or no name. Failures name the file.
InputBytes ReadAll(const std::optional<std::string>& path);

// A message's text made safe for one line of a terminal (platform/text/one_line.h).
using qbx::text::OneLine;

}  // namespace glyphveil
