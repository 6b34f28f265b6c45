/*
 * Shared plumbing for the commands: splitting arguments into options and operands, converting
 * argument text, and reading input and writing output. Problems are thrown as a Failure that pairs
 * an exit code with a message. Bad arguments and unreadable input carry kExitUsage, while failed
 * writes carry kExitFailure.
 */
#include "cli/glyphveil/cli_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "encoder/mailto_encoder.h"
#include "platform/posix_handles.h"
#include "platform/text/codepage.h"

namespace glyphveil {

// Only builds the Failure; the caller has to throw it.
Failure Usage(std::string message) {
    return {kExitUsage, std::move(message) + " (see glyphveil --help)"};
}

// The last occurrence wins. An option given without a value is stored as an empty string, so it
// still differs from an absent one, which yields nullopt.
std::optional<std::string> ParsedArgs::Value(std::string_view name) const {
    const auto it = options.find(name);
    if (it == options.end() || it->second.empty()) return std::nullopt;
    return it->second.back();
}

std::vector<std::string> ParsedArgs::Values(std::string_view name) const {
    const auto it = options.find(name);
    return it == options.end() ? std::vector<std::string>() : it->second;
}

ParsedArgs ParseArgs(std::string_view command, std::span<const std::string_view> args,
                     std::span<const OptionRule> rules) {
    ParsedArgs parsed;
    const std::string prefix = std::string(command) + ": ";
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" and an empty argument count as operands, as does everything after "--". The
        // emptiness test must come before arg[0].
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            parsed.operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a later unknown option still throws.
            parsed.help = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        // Without "=", `equals` is npos and the name is the whole argument. "--format=json" splits
        // into "--format" and "json", and "--format=" gives an empty value.
        const std::string_view name = arg.substr(0, equals);
        const OptionRule* rule = nullptr;
        for (const OptionRule& s : rules) {
            if (s.name == name) rule = &s;
        }
        if (!rule) throw Usage(prefix + "unknown option " + std::string(name));
        std::string value;
        if (!rule->takesValue) {
            if (equals != std::string_view::npos) {
                throw Usage(prefix + std::string(name) + " takes no value");
            }
        } else if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, even "--" or another option, and
            // the extra increment keeps it from being parsed again.
            value = args[++i];
        } else {
            throw Usage(prefix + std::string(name) + " needs a value");
        }
        std::vector<std::string>& values = parsed.options[std::string(name)];
        // The list is non-empty only if this option was stored before, so the check has to precede
        // the push_back.
        if (!values.empty() && !rule->repeatable) {
            throw Usage(prefix + std::string(name) + " is given more than once");
        }
        values.push_back(std::move(value));
    }
    return parsed;
}

std::u16string FromArgument(std::string_view arg, std::string_view what) {
    std::optional<std::u16string> text = qbx::text::Utf8ToUtf16(arg);
    if (!text) throw Failure{kExitUsage, std::string(what) + " is not valid UTF-8"};
    return *std::move(text);
}

void FdSink::Write(std::string_view bytes) {
    if (!qbx::WriteAll(fd_, bytes)) {
        // The reason comes from errno, so WriteAll must leave it set when it returns false.
        throw Failure{kExitFailure, "cannot write " + name_ + ": " + std::strerror(errno)};
    }
}

void WriteStdout(std::string_view bytes) { FdSink(1, "the output").Write(bytes); }

InputBytes ReadAll(const std::optional<std::string>& path) {
    const bool fromStdin = !path || *path == "-";
    const std::string name = fromStdin ? std::string("standard input") : *path;
    // Standard input stays open: only a file opened here is owned.
    const qbx::UniqueFd opened(fromStdin ? -1 : ::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    const int fd = fromStdin ? 0 : opened.get();
    // Covers only a failed open, since standard input is always descriptor 0.
    if (fd < 0) throw Failure{kExitUsage, "cannot open " + name + ": " + std::strerror(errno)};
    InputBytes input;
    // ReadFrom returns the error number itself, 0 meaning success, so errno is not consulted here.
    const int error = input.ReadFrom(fd);
    if (error != 0) throw Failure{kExitUsage, "cannot read " + name + ": " + std::strerror(error)};
    return input;
}

}  // namespace glyphveil
