#include <span>

#include "cli/glyphveil/cli_support.h"
#include "cli/glyphveil/commands.h"
#include "encoder/mailto_encoder.h"

namespace glyphveil {

int Encode(std::span<const std::string_view> args) {
    static constexpr OptionSpec kSpecs[] = {{"--lowercase", false}};
    const ParsedArgs parsed = ParseArgs("encode", args, kSpecs);
    if (parsed.help) {
        WriteStdout(
            "Usage: glyphveil encode [--lowercase] [--] ADDRESS [TEXT]\n"
            "\n"
            "Prints the mailto link for ADDRESS with the link text TEXT, every character written\n"
            "as a numeric character reference, and a newline.\n");
        return kExitOk;
    }
    const std::vector<std::string>& operands = parsed.operands;
    if (operands.empty()) throw Usage("encode: no address given");
    if (operands.size() > 2) throw Usage("encode: too many arguments");
    const std::u16string address = FromArgument(operands[0], "the address");
    if (address.empty()) throw Usage("encode: the address is empty");
    if (qbx::encoder::WithoutMailtoPrefix(address).empty()) {
        throw Usage("encode: no address after \"mailto:\"");
    }
    const std::u16string text =
        operands.size() > 1 ? FromArgument(operands[1], "the text") : std::u16string();
    const bool lowerCase = parsed.Has("--lowercase");

    FdSink sink(1, "the output");
    qbx::encoder::LinkWriter out(sink);
    qbx::encoder::WriteLinkOpening(out, address, lowerCase);
    out.References(text);
    qbx::encoder::WriteLinkClosing(out, lowerCase);
    out.Raw("\n");
    out.Flush();
    return kExitOk;
}

}  // namespace glyphveil
