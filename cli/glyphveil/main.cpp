// glyphveil: the plug-in's encoder and link splicing on the command line, and the protection
// and checking of whole HTML files.
//
// Text is UTF-8 in and out (pages keep their own encoding). Bad usage or input prints one line
// on standard error, exits with 2 and writes nothing on standard output (relink hands its input
// back).
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/glyphveil/cli_support.h"
#include "cli/glyphveil/commands.h"
#include "resources/version_info.h"

namespace {

using namespace glyphveil;

// The synopsis of encode also stands in kHelp of encode.cpp, so a change to its options needs
// both.
constexpr std::string_view kUsage =
    "Usage: glyphveil encode [--subject S] [--body B] [--cc A]... [--bcc A]... [--lowercase]\n"
    "                        [--] ADDRESS [TEXT]\n"
    "       glyphveil relink [--address A] [--text T] [--] [FILE]\n"
    "       glyphveil protect [--text] [--encoding NAME] [--exclude GLOB]... [--] [PATH...]\n"
    "       glyphveil check [--format text|json|github] [--decoding] [--encoding NAME]\n"
    "                       [--exclude GLOB]... [--allow ADDRESS]... [--allow-file FILE]...\n"
    "                       [--] PATH...\n"
    "       glyphveil help [COMMAND] | --help | --version\n"
    "\n"
    "encode  Prints the mailto link for ADDRESS (with a subject, a body and copies, by RFC\n"
    "        6068) showing TEXT, every character written as a numeric character reference.\n"
    "relink  Reads a selection (UTF-8) from FILE or standard input and prints it with its\n"
    "        first link replaced by the encoded one.\n"
    "protect Rewrites HTML files (or folders of them) in place so that their mailto links\n"
    "        show no address in the page's source.\n"
    "check   Lists the addresses that a harvester would find in HTML files.\n"
    "\n"
    "A \"mailto:\" prefix of ADDRESS is optional. \"--\" ends the options, so an address may\n"
    "begin with \"-\". \"glyphveil COMMAND --help\" describes one command.\n";

std::string VersionLine() {
    using namespace qbx::resources;
    return "glyphveil " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
           "." + std::to_string(kVersionRevision) + "\n";
}

// Returns the command's function, or nullptr for an unknown name, so callers must test the result
// before calling it. Matching is exact: "Encode" is unknown. A new command needs a line here and
// its entry in kUsage.
int (*CommandNamed(std::string_view name))(std::span<const std::string_view>) {
    if (name == "encode") return Encode;
    if (name == "relink") return Relink;
    if (name == "protect") return Protect;
    if (name == "check") return Check;
    return nullptr;
}

int Run(int argc, char** argv) {
    if (argc < 2) throw Usage("no command given");
    const std::string_view command = argv[1];
    // With an argc of 2 both ends are argv + 2 and the list is empty. The views point into argv,
    // which lasts as long as the program.
    const std::vector<std::string_view> rest(argv + 2, argv + argc);
    // Only a bare "help" is answered here; "help encode" goes on to the next branch.
    if (command == "--help" || command == "-h" || (command == "help" && rest.empty())) {
        WriteStdout(kUsage);
        return kExitOk;
    }
    if (command == "help") {
        if (rest.size() > 1) throw Usage("help: too many arguments");
        // rest[0] exists, since an empty rest was answered above.
        const auto run = CommandNamed(rest[0]);
        if (!run) throw Usage("help: unknown command " + std::string(rest[0]));
        // The command prints its own help, as if "--help" had been its one argument, so "help
        // encode" and "encode --help" take the same path.
        const std::string_view helpArg[] = {"--help"};
        return run(std::span<const std::string_view>(helpArg));
    }
    if (command == "--version") {
        if (!rest.empty()) throw Usage("--version takes no arguments");
        WriteStdout(VersionLine());
        return kExitOk;
    }
    const auto run = CommandNamed(command);
    if (!run) throw Usage("unknown command " + std::string(command));
    return run(rest);
}

void ReportFailure(std::string_view message) {
    // The message may quote arguments or file names, so it goes through OneLine first and the
    // closing newline is added afterwards.
    const std::string line = "glyphveil: " + OneLine(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

// Turns whatever Run throws into an exit status. Failure does not derive from std::exception,
// hence its own handler, which uses the status it carries; standard exceptions give kExitFailure.
// HtmlRefusal fits neither handler, so a command that calls ProtectHtml has to catch it itself.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const Failure& failure) {
        ReportFailure(failure.message);
        return failure.status;
    } catch (const std::exception& e) {
        ReportFailure(e.what());
        return kExitFailure;
    }
}
