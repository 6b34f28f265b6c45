#include "cli/glyphveil/relink.h"

#include <span>

#include "cli/glyphveil/cli_support.h"
#include "cli/glyphveil/commands.h"
#include "encoder/mailto_encoder.h"
#include "platform/text/codepage.h"
#include "platform/text/references.h"
#include "anchor/selection_anchor.h"

namespace glyphveil {
namespace {

using qbx::encoder::LinkWriter;

// What the link's text is written from.
struct LinkText {
    std::optional<std::u16string> decoded;  // when set, these characters
    std::string_view utf8;                  // otherwise these bytes, which hold no reference
};

LinkText TextOf(std::string_view utf8) {
    if (utf8.find('&') == std::string_view::npos) return {std::nullopt, utf8};
    return {qbx::text::DecodeCharacterReferences(*qbx::text::Utf8ToUtf16(utf8)), {}};
}

std::string_view FinalLineBreak(std::string_view s) {
    if (s.ends_with("\r\n")) return s.substr(s.size() - 2);
    if (s.ends_with('\n') || s.ends_with('\r')) return s.substr(s.size() - 1);
    return {};
}

}  // namespace

void RelinkSelection(std::string_view selection, const RelinkOptions& options, LinkWriter& out) {
    if (!qbx::text::IsValidUtf8(selection)) throw RelinkRefusal{"the input is not valid UTF-8"};
    const std::optional<qbx::anchor::AnchorBounds> anchor = qbx::anchor::LocateAnchor(selection);

    std::u16string address;
    if (options.address) {
        address = *options.address;
    } else if (!anchor) {
        throw RelinkRefusal{"the selection holds no link and --address was not given"};
    } else if (!anchor->hasHref) {
        throw RelinkRefusal{"the first link has no href and --address was not given"};
    } else {
        const std::string_view value =
            selection.substr(anchor->valueBegin, anchor->valueEnd - anchor->valueBegin);
        std::optional<std::u16string> target =
            qbx::anchor::AddressOfTarget(*qbx::text::Utf8ToUtf16(value));
        if (!target) throw RelinkRefusal{"the first link's href is not an e-mail address"};
        address = *std::move(target);
    }
    if (qbx::encoder::WithoutMailtoPrefix(address).empty()) {
        throw RelinkRefusal{"the address is empty after \"mailto:\""};
    }

    std::string_view before, after;
    LinkText text;
    if (anchor) {
        before = selection.substr(0, anchor->open);
        after = selection.substr(anchor->KeepFrom(selection.size()));
        if (options.text) {
            text.decoded = *options.text;
        } else if (anchor->close != qbx::anchor::AnchorBounds::npos) {
            const std::size_t begin = anchor->tagEnd + 1;
            text = TextOf(selection.substr(begin, anchor->close - begin));
        } else {
            // A link never closed has no text of its own: its address is shown.
            text.decoded = DisplayedAddress(address);
        }
    } else if (options.text) {
        text.decoded = *options.text;
    } else {
        after = FinalLineBreak(selection);
        text = TextOf(selection.substr(0, selection.size() - after.size()));
    }

    out.Raw(before);
    qbx::encoder::WriteLinkOpening(out, address);
    if (text.decoded) {
        out.References(*text.decoded);
    } else {
        out.ReferencesOfUtf8(text.utf8);
    }
    qbx::encoder::WriteLinkClosing(out);
    out.Raw(after);
    out.Flush();
}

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
    }
    if (const auto t = parsed.Value("--text")) options.text = FromArgument(*t, "the text");
    std::optional<std::string> path;
    if (!parsed.operands.empty()) path = parsed.operands.front();

    const InputBytes bytes = ReadAll(path);
    const std::string_view input = bytes.view();
    FdSink sink(1, "the output");
    LinkWriter out(sink);
    try {
        RelinkSelection(input, options, out);
    } catch (const RelinkRefusal& refusal) {
        // An editor puts the output in place of the selection: hand it back as it came.
        sink.Write(input);
        throw Failure{kExitUsage, "relink: " + refusal.message};
    }
    return kExitOk;
}

}  // namespace glyphveil
