#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "cli/glyphveil/check_report.h"
#include "cli/glyphveil/cli_support.h"
#include "cli/glyphveil/commands.h"
#include "site/html_files.h"
#include "site/html_protect.h"
#include "site/page_scan.h"
#include "site/protect_files.h"
#include "site/scan_files.h"
#include "site/path_filter.h"
#include "html/page_encoding.h"

namespace glyphveil {
namespace {

constexpr std::string_view kProtectHelp =
    "Usage: glyphveil protect [--text] [--encoding NAME] [--exclude GLOB]... [--] [PATH...]\n"
    "\n"
    "Rewrites HTML files in place so that no mailto link shows its address: the href of every\n"
    "link to an address and the text inside it become numeric character references, and every\n"
    "other byte of the file stays as it was. A folder stands for every *.html and *.htm file\n"
    "below it. Files that need no change are not touched; a second run changes nothing. Each\n"
    "changed file gets one line on standard output. Without PATH, or for \"-\", standard input\n"
    "is protected to standard output.\n"
    "\n"
    "Pages are read as a browser reads them: links in comments and scripts are left alone; <a>,\n"
    "<area> and SVG <a> links (href, else xlink:href) are protected, and so are the links in\n"
    "<noscript> as a browser without scripts reads them. What stands between <!--email_off-->\n"
    "and <!--/email_off--> is left as it is. A page the reader cannot follow as a browser would\n"
    "(a link closed across eight or more blocks, say) is named with the line and column where\n"
    "that begins and left as it is.\n"
    "\n"
    "Each page is read in its own encoding, found as a browser finds it: a byte order mark\n"
    "(UTF-8, UTF-16LE, UTF-16BE), else a <meta charset> or <meta http-equiv=\"Content-Type\">\n"
    "in its first 1024 bytes or later in its head, else the one --encoding names. The\n"
    "references are written in the page's own encoding. A page that does not decode in its\n"
    "encoding, or is in one of the East Asian multi-byte encodings (Shift_JIS, EUC-JP,\n"
    "ISO-2022-JP, GBK, gb18030, Big5, EUC-KR), is named on standard error and left as it is;\n"
    "so is a page whose <meta> the references would push out of the first 1024 bytes (a\n"
    "browser would read it otherwise).\n"
    "\n"
    "A changed file is synced to the disk before it replaces the page, and keeps its owner,\n"
    "group, mode and extended attributes (ACLs included). A file with more than one hard link\n"
    "is not rewritten (that would split it from its other names), nor is a file that changes\n"
    "while it is worked on, nor one swapped for a link or another file since it was listed.\n"
    "Every file or folder that cannot be read or protected is named on standard error, and the\n"
    "others are still done. As a filter, a page that cannot be protected is written out as it\n"
    "came, with the reason on standard error and exit status 2.\n"
    "\n"
    "  --text            also protect addresses that stand in the text of a page\n"
    "  --encoding NAME   the encoding of pages that declare none (a name or label of the\n"
    "                    Encoding standard: windows-1251, koi8-r, latin1, ...); UTF-8 if\n"
    "                    not given\n"
    "  --exclude GLOB    leave out what GLOB matches (may be given more than once; see\n"
    "                    \"glyphveil check --help\")\n"
    "\n"
    "Exit status: 0 when every file was protected, 1 when a file or folder failed (the others\n"
    "are still done), 2 for bad usage or a page on standard input that cannot be protected.\n";

constexpr std::string_view kCheckHelp =
    "Usage: glyphveil check [--format text|json|github] [--decoding] [--encoding NAME]\n"
    "                      [--exclude GLOB]... [--allow ADDRESS]... [--allow-file FILE]...\n"
    "                      [--] PATH...\n"
    "\n"
    "Lists every e-mail address that a program reading the raw bytes of the HTML files would\n"
    "find (in text, attribute values, mailto links, scripts, styles and comments), one a line.\n"
    "A folder stands for every *.html and *.htm file below it; \"-\" is standard input.\n"
    "Protected links are clean. Every file or folder that cannot be read is named on standard\n"
    "error, and the others are still listed. Each page is read in its own encoding, found as\n"
    "protect finds it (see \"glyphveil protect --help\"), and lines and columns count the\n"
    "characters of its decoded text; a page that does not decode in it (or is not valid UTF-8)\n"
    "is read as its bytes, and named on standard error, since protect cannot rewrite it.\n"
    "What stands between <!--email_off--> and <!--/email_off--> is not reported (protect does\n"
    "not touch it either).\n"
    "\n"
    "  --format text     FILE:LINE:COLUMN: ADDRESS (COLUMN counts characters); the default\n"
    "  --format json     one JSON object a line: file, line, column, address, place (text,\n"
    "                    attribute, mailto-href, script, style, raw-text, comment or markup)\n"
    "                    and decoded (true or false)\n"
    "  --format github   GitHub Actions annotations: ::error file=F,line=L,col=C::readable\n"
    "                    address A\n"
    "  --decoding        also list the addresses that a harvester finds once it decodes\n"
    "                    character references, as in a protected link (text: \"(after\n"
    "                    decoding references)\" after the address; json: \"decoded\":true;\n"
    "                    github: a warning); they do not change the exit status\n"
    "  --encoding NAME   the encoding of pages that declare none; UTF-8 if not given\n"
    "  --exclude GLOB    leave out the files and folders that GLOB matches, by their path\n"
    "                    below the folder given (a file given by its name as written); may be\n"
    "                    given more than once. \"*\", \"?\" and \"[...]\" match within a name,\n"
    "                    \"**\" any number of folders; a GLOB without \"/\" matches a name at\n"
    "                    any depth, one ending in \"/\" only folders. An excluded folder is not\n"
    "                    entered.\n"
    "  --allow ADDRESS   accept ADDRESS wherever it stands (letter case aside); may be given\n"
    "                    more than once\n"
    "  --allow-file FILE accept every address FILE lists, one a line (blank lines and lines\n"
    "                    starting with \"#\" are skipped); may be given more than once\n"
    "\n"
    "Exit status: 0 when the files are clean, 1 when an address was found, 2 for bad usage or a\n"
    "file or folder that cannot be read, or a page that cannot be read in its encoding\n"
    "(whatever was found elsewhere).\n";

// OneLine is given the joined text, file name included, and the line break is added after it, so
// that the closing break is not part of what OneLine works on.
std::string ReportLine(std::string_view command, const std::string& name, std::string_view message) {
    return "glyphveil: " + OneLine(std::string(command) + ": " + name + ": " + std::string(message)) +
           "\n";
}

// For check, which prints its errors as they come. ProtectFile runs on several threads and stores
// its ReportLine instead.
void Report(std::string_view command, const std::string& name, std::string_view message) {
    const std::string line = ReportLine(command, name, message);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string Summary(const std::string& name, const FileOutcome& result) {
    std::string line = OneLine(name) + ": protected ";
    auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (result.links > 0) line += count(result.links, "link", "links");
    if (result.links > 0 && result.addresses > 0) line += " and ";
    if (result.addresses > 0) line += count(result.addresses, "address", "addresses");
    return line + "\n";
}

PathFilter ExcludeFilter(std::string_view command, const ParsedArgs& parsed) {
    try {
        return PathFilter(parsed.Values("--exclude"));
    } catch (const std::invalid_argument& e) {
        throw Usage(std::string(command) + ": " + e.what());
    }
}

// The encoding --encoding names (UTF-8 when it is not given), by its name in the Encoding
// standard. A label that is none, or an encoding whose pages are not read, is a usage failure:
// every page that declares nothing would be refused.
std::string FallbackEncoding(std::string_view command, const ParsedArgs& parsed) {
    const std::optional<std::string> label = parsed.Value("--encoding");
    if (!label) return "UTF-8";
    const std::optional<std::string_view> name = qbx::html::EncodingForLabel(*label);
    if (!name) throw Usage(std::string(command) + ": unknown encoding \"" + OneLine(*label) + "\"");
    try {
        // An empty page is decoded only to see whether the encoding is refused; the result is
        // dropped. A known label whose pages are not read fails here, once, and not again for
        // every page.
        qbx::html::DecodePage({}, qbx::html::PageEncoding{.name = *name});
    } catch (const qbx::html::PageEncodingError& e) {
        throw Usage(std::string(command) + ": --encoding " + OneLine(*label) + ": " + e.what());
    }
    // The standard's name is returned, not the label as typed: "latin1" becomes "windows-1252".
    return std::string(*name);
}

}  // namespace

int Protect(std::span<const std::string_view> args) {
    static constexpr OptionRule kOptions[] = {
        {"--text", false}, {"--encoding", true}, {"--exclude", true, true}};
    const ParsedArgs parsed = ParseArgs("protect", args, kOptions);
    if (parsed.help) {
        WriteStdout(kProtectHelp);
        return kExitOk;
    }
    const ProtectOptions options{parsed.Has("--text"), FallbackEncoding("protect", parsed)};
    const PathFilter exclude = ExcludeFilter("protect", parsed);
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
            WriteStdout(
                ProtectPage(input.view(), options.fallbackEncoding, options.plainAddresses).html);
        } catch (const HtmlRefusal& refusal) {
            // An editor puts the output in place of the selection: hand it back as it came.
            WriteStdout(input.view());
            throw Failure{kExitUsage, "protect: standard input: " + refusal.message};
        }
        return kExitOk;
    }
    bool allOk = true;
    ProtectFiles(ListHtmlFiles(paths, exclude), options,
                 [&](const HtmlFile& file, const FileOutcome& outcome) {
                     if (!outcome.ok) {
                         allOk = false;
                         Report("protect", file.name, outcome.error);
                     } else if (outcome.links > 0 || outcome.addresses > 0) {
                         WriteStdout(Summary(file.name, outcome));
                     }
                 });
    return allOk ? kExitOk : kExitFailure;
}

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

// The addresses --allow and --allow-file accept, in lower case.
std::set<std::string> AllowedAddresses(const ParsedArgs& parsed) {
    std::set<std::string> allowed;
    for (const std::string& a : parsed.Values("--allow")) {
        if (a.empty()) throw Usage("check: --allow is empty");
        allowed.insert(LowerAscii(a));
    }
    for (const std::string& file : parsed.Values("--allow-file")) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw Failure{kExitUsage, "check: cannot read --allow-file " + file + ": " + std::strerror(errno)};
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
            std::size_t first = 0;
            while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
            line.erase(0, first);
            if (line.empty() || line.front() == '#') continue;
            allowed.insert(LowerAscii(line));
        }
    }
    return allowed;
}

std::string UnreadableMessage(const std::string& why) {
    return "cannot be read as a browser reads it, so protect leaves it as it is (its bytes were checked as"
           " they are): " + why;
}

int Check(std::span<const std::string_view> args) {
    static constexpr OptionRule kOptions[] = {
        {"--format", true},        {"--decoding", false},         {"--encoding", true},
        {"--exclude", true, true}, {"--allow", true, true}, {"--allow-file", true, true}};
    const ParsedArgs parsed = ParseArgs("check", args, kOptions);
    if (parsed.help) {
        WriteStdout(kCheckHelp);
        return kExitOk;
    }
    const std::optional<ReportFormat> format =
        ReportFormatNamed(parsed.Value("--format").value_or("text"));
    if (!format) {
        throw Usage("check: --format is text, json or github, not " +
                    OneLine(*parsed.Value("--format")));
    }
    const bool decoding = parsed.Has("--decoding");
    const std::string fallbackEncoding = FallbackEncoding("check", parsed);
    const PathFilter exclude = ExcludeFilter("check", parsed);
    if (parsed.operands.empty()) throw Usage("check: no file or folder given");
    const std::set<std::string> allowed = AllowedAddresses(parsed);
    bool found = false, failed = false;
    FdSink sink(1, "the output");
    qbx::encoder::LinkWriter out(sink);
    auto tell = [&](const std::string& name, const std::vector<PageFinding>& findings) {
        for (const PageFinding& f : findings) {
            if (allowed.contains(LowerAscii(f.address))) continue;
            // What only a decoding harvester finds is told, not failed: every protected link
            // holds one.
            if (!f.decoded) found = true;
            out.Raw(FindingLine(*format, {name, f.line, f.column, f.address, f.place, f.decoded}));
        }
    };
    std::vector<std::string> paths;
    for (const std::string& operand : parsed.operands) {
        if (operand != "-") paths.push_back(operand);
    }
    if (paths.size() + 1 == parsed.operands.size()) {
        std::string unreadable;
        tell("-", ScanEncodedPage(ReadAll(std::nullopt).view(), fallbackEncoding, decoding, &unreadable));
        if (!unreadable.empty()) {
            out.Flush();
            Report("check", "standard input", UnreadableMessage(unreadable));
            failed = true;
        }
    } else if (paths.size() + 1 < parsed.operands.size()) {
        throw Usage("check: \"-\" is given more than once");
    }
    ScanFiles(ListHtmlFiles(paths, exclude), fallbackEncoding, decoding,
              [&](const HtmlFile& file, const FileFindings& result) {
                  if (!result.error.empty()) {
                      out.Flush();
                      Report("check", file.name, result.error);
                      failed = true;
                      return;
                  }
                  tell(file.name, result.findings);
                  if (!result.unreadable.empty()) {
                      out.Flush();
                      Report("check", file.name, UnreadableMessage(result.unreadable));
                      failed = true;
                  }
              });
    out.Flush();
    return failed ? kExitUsage : found ? kExitFailure : kExitOk;
}

}  // namespace glyphveil
