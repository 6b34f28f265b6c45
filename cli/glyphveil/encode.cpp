/*
 * Turns the arguments of the encode command into one mailto link on standard output. Options and
 * operands are read and converted to UTF-16 first, doubtful cases then draw warnings on standard
 * error, and only after that does a LinkWriter over file descriptor 1 write the link. The order
 * matters: a usage failure is thrown before the first byte of the link has gone out, while a
 * warning changes neither the link nor the exit status.
 */
#include <cstdio>
#include <span>

#include "cli/glyphveil/cli_support.h"
#include "cli/glyphveil/commands.h"
#include "site/mailto_url.h"
#include "encoder/mailto_encoder.h"

namespace glyphveil {
namespace {

constexpr std::string_view kHelp =
    "Usage: glyphveil encode [--subject S] [--body B] [--cc A]... [--bcc A]... [--lowercase]\n"
    "                        [--] ADDRESS [TEXT]\n"
    "\n"
    "Prints a mailto link for ADDRESS showing TEXT, every character of the URL and of the text\n"
    "written as a numeric character reference, and a newline. The URL is built by RFC 6068:\n"
    "UTF-8, percent-encoded (a space as %20, line breaks of the body as %0D%0A).\n"
    "\n"
    "  --subject S   the message's subject\n"
    "  --body B      the message's text\n"
    "  --cc A        a copy to A (repeatable)\n"
    "  --bcc A       a blind copy to A (repeatable)\n"
    "  --lowercase   write <a href=\"...\">...</a> instead of <A HREF=\"...\">...</A>\n"
    "\n"
    "ADDRESS may start with \"mailto:\" and carry a query of its own (from the first \"?\"\n"
    "followed by NAME=; any other \"?\" is the address's own, escaped as %3F). TEXT defaults to\n"
    "the address (without \"mailto:\" and the query); an empty TEXT is written with a warning,\n"
    "as such a link cannot be seen, and so is an ADDRESS that is no e-mail address.\n";

}  // namespace

int Encode(std::span<const std::string_view> args) {
    // The values are name, takesValue and repeatable: --cc and --bcc may come again, --lowercase
    // takes no value, and a second --subject or --body is a usage failure.
    static constexpr OptionRule kOptions[] = {
        {"--subject"}, {"--body"}, {"--cc", true, true}, {"--bcc", true, true},
        {"--lowercase", false}};
    const ParsedArgs parsed = ParseArgs("encode", args, kOptions);
    // Tested before the operands, so that "encode --help" works without an address.
    if (parsed.help) {
        WriteStdout(kHelp);
        return kExitOk;
    }
    const std::vector<std::string>& operands = parsed.operands;
    if (operands.empty()) throw Usage("encode: no address given");
    if (operands.size() > 2) throw Usage("encode: too many arguments");
    const std::u16string address = FromArgument(operands[0], "the address");
    if (address.empty()) throw Usage("encode: the address is empty");
    // Catches an operand of just "mailto:", which is not empty itself but names no address.
    if (qbx::encoder::WithoutMailtoPrefix(address).empty()) {
        throw Usage("encode: no address after \"mailto:\"");
    }
    MailtoFields fields;
    for (const std::string& a : parsed.Values("--cc")) fields.cc.push_back(FromArgument(a, "--cc"));
    for (const std::string& a : parsed.Values("--bcc")) {
        fields.bcc.push_back(FromArgument(a, "--bcc"));
    }
    if (const auto s = parsed.Value("--subject")) fields.subject = FromArgument(*s, "--subject");
    if (const auto b = parsed.Value("--body")) fields.body = FromArgument(*b, "--body");
    // The fallback depends on the number of operands, not on the text: an explicit "" stays empty
    // and draws the warning below.
    const std::u16string text =
        operands.size() > 1 ? FromArgument(operands[1], "the text") : DisplayedAddress(address);
    const bool lowerCase = parsed.Has("--lowercase");

    if (!IsEmailAddress(DisplayedAddress(address))) {
        const std::string warning = "glyphveil: warning: \"" + operands[0] +
                                    "\" is not an e-mail address; it is encoded as given\n";
        std::fwrite(warning.data(), 1, warning.size(), stderr);
    }
    if (text.empty()) {
        static constexpr std::string_view kWarning =
            "glyphveil: warning: the link text is empty, so the link cannot be seen\n";
        std::fwrite(kWarning.data(), 1, kWarning.size(), stderr);
    }
    FdSink sink(1, "the output");
    qbx::encoder::LinkWriter out(sink);
    // The opening and the closing need the same lowerCase, or the two tags would differ in case.
    qbx::encoder::WriteLinkOpening(out, BuildMailtoUrl(address, fields), lowerCase);
    out.References(text);
    qbx::encoder::WriteLinkClosing(out, lowerCase);
    out.Raw("\n");
    // The writer may still hold bytes, and without this the end of the link could be lost.
    out.Flush();
    return kExitOk;
}

}  // namespace glyphveil
