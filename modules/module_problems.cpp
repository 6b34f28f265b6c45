#include "modules/module_problems.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>

namespace qbx::modules {
namespace {

using namespace forms;

constexpr std::array kProblemForms{
    kNotFound, kNotRegularFile, kUnreadable, kCutShort, kOtherMachine, kNotAModule,
    kEntryPointMissing, kEntryPointFailed, kEntryPointThrew, kEntryPointThrewWhy, kNoAnswer,
    kCrashed, kEnded, kExited, kNotProbed, kProbeNotStarted, kNotRun, kFailedProbe, kHidden,
    kNameNotUtf8, kNotRegistered, kNotCreated, kNoMembers, kInitFailed, kInitFailedWhy,
    kNoMenuEntry, kThrew, kThrewWhy, kNoComRuntime, kLeftOut,
};

constexpr std::array kPhrases{
    kWhileStarting, kWhileLoading, kInDllRegisterServer, kWhileCreating, kInInitPlugin,
    kAFolder, kAFifo, kASocket, kADevice, kNotARegularFile,
};

// A form cut into its own text and its places: `number` 0 for a piece of text, else the
// argument that stands there.
struct Piece {
    std::string_view text;
    int number = 0;
};

bool IsPlace(std::string_view form, std::size_t at) {
    return at + 1 < form.size() && form[at] == '%' && form[at + 1] >= '1' && form[at + 1] <= '9';
}

std::vector<Piece> Pieces(std::string_view form) {
    std::vector<Piece> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < form.size();) {
        if (!IsPlace(form, i)) {
            ++i;
            continue;
        }
        if (i > start) pieces.push_back({form.substr(start, i - start), 0});
        pieces.push_back({{}, form[i + 1] - '0'});
        i += 2;
        start = i;
    }
    if (start < form.size()) pieces.push_back({form.substr(start), 0});
    return pieces;
}

std::size_t OwnTextLength(std::string_view form) {
    std::size_t length = 0;
    for (const Piece& piece : Pieces(form)) length += piece.text.size();
    return length;
}

// Calls `found` with the arguments of each way `text` from `at` on reads as `pieces`, the places
// taking the shortest text first, until `found` says it is enough.
bool Match(std::span<const Piece> pieces, std::string_view text, std::size_t at,
           std::vector<std::string>& arguments, const std::function<bool()>& found) {
    if (pieces.empty()) return at == text.size() && found();
    const Piece& piece = pieces.front();
    if (piece.number == 0) {
        return text.substr(at).starts_with(piece.text) &&
               Match(pieces.subspan(1), text, at + piece.text.size(), arguments, found);
    }
    std::string& argument = arguments[static_cast<std::size_t>(piece.number - 1)];
    if (pieces.size() == 1) {
        argument = std::string(text.substr(at));
        return found();
    }
    const std::string_view next = pieces[1].text;  // forms have text between their places
    for (std::size_t end = text.find(next, at); end != std::string_view::npos;
         end = text.find(next, end + 1)) {
        argument = std::string(text.substr(at, end - at));
        if (Match(pieces.subspan(1), text, end, arguments, found)) return true;
    }
    return false;
}

// The arguments `text` reads as with `pieces`: where several ways fit (a path or a detail with
// the form's own punctuation in it), the first that has a module file (".qbx") for the path,
// else the first.
std::optional<std::vector<std::string>> Read(std::span<const Piece> pieces, std::string_view text,
                                             std::size_t places) {
    std::vector<std::string> arguments(places);
    std::optional<std::vector<std::string>> first;
    Match(pieces, text, 0, arguments, [&] {
        if (!first) first = arguments;
        if (arguments.empty() || !arguments.front().ends_with(".qbx")) return false;
        first = arguments;
        return true;
    });
    return first;
}

template <std::size_t N>
std::optional<FormText> ReadAs(const std::array<const char*, N>& forms, std::string_view text) {
    std::optional<FormText> best;
    std::size_t bestLength = 0;
    for (const char* form : forms) {
        const std::vector<Piece> pieces = Pieces(form);
        int places = 0;
        for (const Piece& piece : pieces) places = std::max(places, piece.number);
        const std::size_t length = OwnTextLength(form);
        if (best && length <= bestLength) continue;
        if (auto arguments = Read(pieces, text, static_cast<std::size_t>(places))) {
            best = FormText{form, std::move(*arguments)};
            bestLength = length;
        }
    }
    return best;
}

}  // namespace

std::string FillForm(std::string_view form, const std::vector<std::string>& arguments) {
    std::string text;
    for (std::size_t i = 0; i < form.size();) {
        if (IsPlace(form, i)) {
            const auto index = static_cast<std::size_t>(form[i + 1] - '1');
            if (index < arguments.size()) text += arguments[index];
            i += 2;
        } else {
            text += form[i++];
        }
    }
    return text;
}

std::optional<FormText> ReadProblemLine(std::string_view line) { return ReadAs(kProblemForms, line); }

std::optional<FormText> ReadPhrase(std::string_view text) { return ReadAs(kPhrases, text); }

std::span<const char* const> ProblemForms() { return kProblemForms; }
std::span<const char* const> Phrases() { return kPhrases; }

}  // namespace qbx::modules
