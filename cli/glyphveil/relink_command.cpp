// relink: arguments, and the selection handed back when it cannot be relinked.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include "cli/glyphveil/cli_support.h"
#include "cli/glyphveil/commands.h"
#include "platform/posix_handles.h"
#include "site/mailto_url.h"
#include "site/relink.h"

namespace glyphveil {

int Relink(std::span<const std::string_view> args) {
    static constexpr OptionRule kOptions[] = {{"--address"}, {"--text"}};
    const ParsedArgs parsed = ParseArgs("relink", args, kOptions);
    if (parsed.help) {
        WriteStdout(
            "Usage: glyphveil relink [--address A] [--text T] [--] [FILE]\n"
            "\n"
            "Reads a selection (UTF-8) from FILE, or from standard input without FILE or for\n"
            "\"-\", takes the address and the text of its first link, lets --address and --text\n"
            "(also --address=A, --text=T) override them, and prints the selection with that link\n"
            "replaced by the encoded one, with nothing added. A selection without a link becomes\n"
            "the text of the new link. When that fails, the selection is printed unchanged, the\n"
            "reason goes to standard error and the exit status is 2, so an editor that filters\n"
            "a selection through it loses nothing.\n");
        return kExitOk;
    }
    if (parsed.operands.size() > 1) throw Usage("relink: more than one file given");
    RelinkOptions options;
    if (const auto a = parsed.Value("--address")) {
        if (a->empty()) throw Usage("relink: --address is empty");
        options.address = FromArgument(*a, "the address");
        const std::u16string shown = DisplayedAddress(*options.address);
        if (!shown.empty() && !IsEmailAddress(shown)) {
            const std::string warning = "glyphveil: warning: \"" + std::string(*a) +
                                        "\" is not an e-mail address; it is encoded as given\n";
            std::fwrite(warning.data(), 1, warning.size(), stderr);
        }
    }
    if (const auto t = parsed.Value("--text")) options.text = FromArgument(*t, "the text");

    // The whole input is read and checked before anything is written, so that a failure can
    // still hand it back unchanged; what does not fit in memory waits in a temporary file.
    const bool fromStdin = parsed.operands.empty() || parsed.operands.front() == "-";
    const std::string name = fromStdin ? std::string("standard input") : parsed.operands.front();
    // Standard input stays open: only a file opened here is owned.
    const qbx::UniqueFd opened(fromStdin ? -1 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    const int fd = fromStdin ? 0 : opened.get();
    if (fd < 0) throw Failure{kExitUsage, "cannot open " + name + ": " + std::strerror(errno)};
    std::optional<RelinkInput> input;
    try {
        input.emplace(fd, name);
    } catch (const RelinkInputError& e) {
        throw Failure{kExitUsage, e.what()};
    }

    FdSink sink(1, "the output");
    qbx::encoder::LinkWriter out(sink);
    try {
        input->Relink(options, out);
    } catch (const RelinkRefusal& refusal) {
        // An editor puts the output in place of the selection: hand it back as it came.
        input->HandBack([&](std::string_view piece) { sink.Write(piece); });
        throw Failure{kExitUsage, "relink: " + refusal.message};
    }
    return kExitOk;
}

}  // namespace glyphveil
