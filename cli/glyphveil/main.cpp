// glyphveil: the plug-in's encoder and link splicing on the command line.
//
//   glyphveil encode [--] ADDRESS [TEXT]
//   glyphveil relink [--address A] [--text T] [--] [FILE]
//
// Text is UTF-8 in and out. Bad usage or input prints one line on standard error, exits with 2
// and writes nothing on standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/mailto_encoder.h"
#include "platform/text/codepage.h"
#include "plugin/selection_anchor.h"
#include "resources/version_info.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the output could not be written
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "Usage: glyphveil encode [--] ADDRESS [TEXT]\n"
    "       glyphveil relink [--address A] [--text T] [--] [FILE]\n"
    "       glyphveil --help | --version\n"
    "\n"
    "encode  Prints the mailto link for ADDRESS with the link text TEXT, every character\n"
    "        written as a numeric character reference, and a newline.\n"
    "relink  Reads a selection (UTF-8) from FILE, or from standard input without FILE or for\n"
    "        \"-\", takes the address and the text of its first link, lets --address and --text\n"
    "        (also --address=A, --text=T) override them, and prints the selection with that link\n"
    "        replaced by the encoded one, with nothing added.\n"
    "\n"
    "A \"mailto:\" prefix of ADDRESS is optional. \"--\" ends the options, so an address may\n"
    "begin with \"-\".\n";

// A failure that ends the program with a message on standard error.
struct Failure {
    int status;
    std::string message;
};

Failure Usage(std::string message) {
    return {kExitUsage, std::move(message) + " (see glyphveil --help)"};
}

std::u16string FromArgument(std::string_view arg, std::string_view what) {
    std::optional<std::u16string> text = qbx::text::Utf8ToUtf16(arg);
    if (!text) throw Failure{kExitUsage, std::string(what) + " is not valid UTF-8"};
    return *std::move(text);
}

void WriteOutput(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        throw Failure{kExitFailure, std::string("cannot write the output: ") + std::strerror(errno)};
    }
}

// The whole content of a file, or of standard input for "-" or no name.
std::string ReadAll(const std::optional<std::string>& path) {
    const bool fromStdin = !path || *path == "-";
    std::FILE* file = fromStdin ? stdin : std::fopen(path->c_str(), "rb");
    const std::string name = fromStdin ? std::string("standard input") : *path;
    if (!file) throw Failure{kExitUsage, "cannot open " + name + ": " + std::strerror(errno)};
    std::string content;
    std::vector<char> buffer(64 * 1024);
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        content.append(buffer.data(), got);
    }
    const bool failed = std::ferror(file) != 0;
    const int readErrno = errno;
    if (!fromStdin) std::fclose(file);
    if (failed) throw Failure{kExitUsage, "cannot read " + name + ": " + std::strerror(readErrno)};
    return content;
}

int Encode(const std::vector<std::string_view>& args) {
    std::vector<std::string_view> operands;
    bool optionsEnded = false;
    for (std::string_view arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            throw Usage("encode: unknown option " + std::string(arg));
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.empty()) throw Usage("encode: no address given");
    if (operands.size() > 2) throw Usage("encode: too many arguments");
    const std::u16string address = FromArgument(operands[0], "the address");
    if (address.empty()) throw Usage("encode: the address is empty");
    const std::u16string text =
        operands.size() > 1 ? FromArgument(operands[1], "the text") : std::u16string();
    WriteOutput(qbx::text::Utf16ToUtf8(qbx::encoder::EncodeMailtoLink(address, text)) + "\n");
    return kExitOk;
}

// The two boxes of the encoder window, filled from the selection as the plug-in fills them.
class Boxes : public qbx::plugin::SelectionBoxes {
public:
    std::u16string address;
    std::u16string linkText;
    void SetAddressText(std::u16string_view text) override { address = text; }
    void SetLinkText(std::u16string_view text) override { linkText = text; }
};

int Relink(const std::vector<std::string_view>& args) {
    std::optional<std::u16string> address;
    std::optional<std::u16string> text;
    std::optional<std::string> path;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // "--address A" or "--address=A"; the same for --text.
        auto optionValue = [&](std::string_view name) -> std::optional<std::string_view> {
            if (optionsEnded) return std::nullopt;
            if (arg == name) {
                if (i + 1 >= args.size()) throw Usage("relink: " + std::string(name) + " needs a value");
                return args[++i];
            }
            if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                arg[name.size()] == '=') {
                return arg.substr(name.size() + 1);
            }
            return std::nullopt;
        };
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (auto value = optionValue("--address")) {
            address = FromArgument(*value, "the address");
        } else if (auto value = optionValue("--text")) {
            text = FromArgument(*value, "the text");
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            throw Usage("relink: unknown option " + std::string(arg));
        } else if (path) {
            throw Usage("relink: more than one file given");
        } else {
            path = std::string(arg);
        }
    }

    const std::string input = ReadAll(path);
    std::optional<std::u16string> selection = qbx::text::Utf8ToUtf16(input);
    if (!selection) throw Failure{kExitUsage, "relink: the input is not valid UTF-8"};

    Boxes boxes;
    qbx::plugin::FillBoxesFromSelection(*selection, boxes);
    if (address) boxes.address = *address;
    if (text) boxes.linkText = *text;
    if (boxes.address.empty()) {
        throw Usage("relink: no address: the selection has none and --address was not given");
    }
    const std::u16string link = qbx::encoder::EncodeMailtoLink(boxes.address, boxes.linkText);
    WriteOutput(qbx::text::Utf16ToUtf8(qbx::plugin::SpliceIntoSelection(*selection, link)));
    return kExitOk;
}

std::string VersionLine() {
    using namespace qbx::resources;
    return "glyphveil " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
           "." + std::to_string(kVersionRevision) + "\n";
}

int Run(int argc, char** argv) {
    if (argc < 2) throw Usage("no command given");
    const std::string_view command = argv[1];
    const std::vector<std::string_view> rest(argv + 2, argv + argc);
    if (command == "--help" || command == "-h") {
        WriteOutput(kUsage);
        return kExitOk;
    }
    if (command == "--version") {
        WriteOutput(VersionLine());
        return kExitOk;
    }
    if (command == "encode") return Encode(rest);
    if (command == "relink") return Relink(rest);
    throw Usage("unknown command " + std::string(command));
}

// Messages echo arguments and file names, which may hold line breaks or other control
// characters; written as escapes they keep the message on its one line.
void ReportFailure(std::string_view message) {
    std::string line = "glyphveil: ";
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            line.push_back(c);
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else {
            constexpr char kHex[] = "0123456789ABCDEF";
            line += "\\x";
            line.push_back(kHex[byte >> 4]);
            line.push_back(kHex[byte & 0xF]);
        }
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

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
