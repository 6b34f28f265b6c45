#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>

#include "cli/glyphveil/address_scan.h"
#include "cli/glyphveil/cli_support.h"
#include "cli/glyphveil/commands.h"
#include "cli/glyphveil/html_files.h"
#include "cli/glyphveil/html_protect.h"

namespace glyphveil {
namespace {

constexpr std::string_view kProtectHelp =
    "Usage: glyphveil protect [--text] [--] [PATH...]\n"
    "\n"
    "Rewrites HTML files in place so that no mailto link shows its address: the href of every\n"
    "link to an address and the text inside it become numeric character references, and every\n"
    "other byte of the file stays as it was. A folder stands for every *.html and *.htm file\n"
    "below it. Files that need no change are not touched; a second run changes nothing. Each\n"
    "changed file gets one line on standard output. Without PATH, or for \"-\", standard input\n"
    "is protected to standard output.\n"
    "\n"
    "  --text   also protect addresses that stand in the text of a page\n"
    "\n"
    "Exit status: 0 when every file was protected, 1 when a file failed (the others are still\n"
    "done), 2 for bad usage.\n";

constexpr std::string_view kCheckHelp =
    "Usage: glyphveil check [--] PATH...\n"
    "\n"
    "Lists every e-mail address that a program reading the raw bytes of the HTML files would\n"
    "find (in text, attribute values, mailto links, scripts and comments) as\n"
    "FILE:LINE:COLUMN: ADDRESS (COLUMN counts characters). A folder stands for every *.html and\n"
    "*.htm file below it. Protected links are clean.\n"
    "\n"
    "Exit status: 0 when the files are clean, 1 when an address was found, 2 for bad usage or a\n"
    "file that cannot be read.\n";

void Report(std::string_view command, const std::string& name, std::string_view message) {
    const std::string line =
        "glyphveil: " + OneLine(std::string(command) + ": " + name + ": " + std::string(message)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string Summary(const std::string& name, const ProtectedHtml& result) {
    std::string line = OneLine(name) + ": protected ";
    auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (result.links > 0) line += count(result.links, "link", "links");
    if (result.links > 0 && result.addresses > 0) line += " and ";
    if (result.addresses > 0) line += count(result.addresses, "address", "addresses");
    return line + "\n";
}

// Protects one file in place; false (with the reason reported) when it failed.
bool ProtectFile(const HtmlFile& file, bool plainAddresses) {
    if (!file.error.empty()) {
        Report("protect", file.name, file.error);
        return false;
    }
    try {
        const InputBytes input = ReadAll(file.target.string());
        const ProtectedHtml result = ProtectHtml(input.view(), plainAddresses);
        if (!result.Changed()) return true;
        struct stat info {};
        if (::stat(file.target.c_str(), &info) != 0) {
            throw std::runtime_error(std::string("cannot read its mode: ") + std::strerror(errno));
        }
        if (::access(file.target.c_str(), W_OK) != 0) {
            throw std::runtime_error(std::string("not protected: ") + std::strerror(errno));
        }
        WriteAtomically(file.target, result.html, info.st_mode);
        WriteStdout(Summary(file.name, result));
        return true;
    } catch (const HtmlRefusal& refusal) {
        Report("protect", file.name, refusal.message + "; left as it is");
    } catch (const Failure& failure) {
        if (failure.message.rfind("cannot write the output", 0) == 0) throw;
        Report("protect", file.name, failure.message);
    } catch (const std::exception& e) {
        Report("protect", file.name, e.what());
    }
    return false;
}

}  // namespace

int Protect(std::span<const std::string_view> args) {
    static constexpr OptionSpec kSpecs[] = {{"--text", false}};
    const ParsedArgs parsed = ParseArgs("protect", args, kSpecs);
    if (parsed.help) {
        WriteStdout(kProtectHelp);
        return kExitOk;
    }
    const bool plainAddresses = parsed.Has("--text");
    std::vector<std::string> paths;
    bool standardInput = parsed.operands.empty();
    for (const std::string& operand : parsed.operands) {
        if (operand == "-") {
            if (standardInput) throw Usage("protect: \"-\" is given more than once");
            standardInput = true;
        } else {
            paths.push_back(operand);
        }
    }
    if (standardInput) {
        if (!paths.empty()) throw Usage("protect: \"-\" goes alone, without files");
        const InputBytes input = ReadAll(std::nullopt);
        try {
            WriteStdout(ProtectHtml(input.view(), plainAddresses).html);
        } catch (const HtmlRefusal& refusal) {
            throw Failure{kExitUsage, "protect: standard input: " + refusal.message};
        }
        return kExitOk;
    }
    bool failed = false;
    for (const HtmlFile& file : ListHtmlFiles(paths)) {
        if (!ProtectFile(file, plainAddresses)) failed = true;
    }
    return failed ? kExitFailure : kExitOk;
}

int Check(std::span<const std::string_view> args) {
    const ParsedArgs parsed = ParseArgs("check", args, {});
    if (parsed.help) {
        WriteStdout(kCheckHelp);
        return kExitOk;
    }
    if (parsed.operands.empty()) throw Usage("check: no file or folder given");
    bool found = false, failed = false;
    FdSink sink(1, "the output");
    qbx::encoder::LinkWriter out(sink);
    for (const HtmlFile& file : ListHtmlFiles(parsed.operands)) {
        if (!file.error.empty()) {
            out.Flush();
            Report("check", file.name, file.error);
            failed = true;
            continue;
        }
        try {
            const InputBytes input = ReadAll(file.target.string());
            const std::string_view bytes = input.view();
            const std::string name = OneLine(file.name);
            for (const FoundAddress& a : FindAddresses(bytes)) {
                found = true;
                out.Raw(name + ":" + std::to_string(a.line) + ":" + std::to_string(a.column) +
                        ": " + OneLine(bytes.substr(a.offset, a.length)) + "\n");
            }
        } catch (const Failure& failure) {
            out.Flush();
            Report("check", file.name, failure.message);
            failed = true;
        }
    }
    out.Flush();
    return failed ? kExitUsage : found ? kExitFailure : kExitOk;
}

}  // namespace glyphveil
