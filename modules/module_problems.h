// The one-line texts that say why a module was skipped or a module call went wrong, and reading
// them back. Each is made from one of the forms below: "%1" is the module's path, the other
// numbers the details. Standard error and the probe memory keep the English line; a window reads
// the line back into its form and details (ReadProblemLine) to show it in the user's language
// and with the file's name alone. Qt-free.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The editor's lupdate reads this file (taking QBX_FORM for Qt's QT_TRANSLATE_NOOP), so that
// each form has its translation in the editor's context; here it is the text alone.
#define QBX_FORM(context, text) text

namespace qbx::modules::forms {

// What the file itself shows, before it is loaded.
inline constexpr char kNotFound[] = QBX_FORM("quillbox", "module not found: %1");
inline constexpr char kNotRegularFile[] = QBX_FORM("quillbox", "not a regular file: %1 (%2)");
inline constexpr char kUnreadable[] = QBX_FORM("quillbox", "cannot read %1: %2");
inline constexpr char kCutShort[] = QBX_FORM("quillbox", "file is cut short: %1 (%2)");
inline constexpr char kOtherMachine[] = QBX_FORM("quillbox", "built for another machine: %1 (%2)");
inline constexpr char kNotAModule[] = QBX_FORM("quillbox", "not a module: %1 (%2)");
// A registration entry point (%2).
inline constexpr char kEntryPointMissing[] = QBX_FORM("quillbox", "entry point %2 not found in %1");
inline constexpr char kEntryPointFailed[] = QBX_FORM("quillbox", "%2 in %1 failed: %3");
inline constexpr char kEntryPointThrew[] = QBX_FORM("quillbox", "%1: threw a C++ exception in %2");
inline constexpr char kEntryPointThrewWhy[] =
    QBX_FORM("quillbox", "%1: threw a C++ exception in %2 (%3)");
// The probe in a child process; %3 (or %2) is the step it was in (a phrase below).
inline constexpr char kNoAnswer[] = QBX_FORM("quillbox", "%1: did not answer in %2 s (%3)");
inline constexpr char kCrashed[] = QBX_FORM("quillbox", "%1: crashed (%2) %3");
inline constexpr char kEnded[] = QBX_FORM("quillbox", "%1: was ended (%2) %3");
inline constexpr char kExited[] = QBX_FORM("quillbox", "%1: exited (status %2) %3");
inline constexpr char kNotProbed[] = QBX_FORM("quillbox", "%1: could not be probed (%2)");
inline constexpr char kProbeNotStarted[] = QBX_FORM("quillbox", "%1: could not be probed: %2: %3");
inline constexpr char kNotRun[] = QBX_FORM("quillbox", "%1: could not be run (%2)");
inline constexpr char kFailedProbe[] = QBX_FORM("quillbox", "%1: failed its probe");
// The host's own steps.
inline constexpr char kHidden[] = QBX_FORM("quillbox", "%1: hidden by %2");
inline constexpr char kNameNotUtf8[] = QBX_FORM("quillbox", "%1: the file name is not UTF-8");
inline constexpr char kNotRegistered[] = QBX_FORM("quillbox", "%1: the class %2 is not registered (%3)");
inline constexpr char kNotCreated[] = QBX_FORM("quillbox", "%1: cannot create %2 (%3)");
inline constexpr char kNoMembers[] = QBX_FORM("quillbox", "%1: %2 has no InitPlugin or Plugin member");
inline constexpr char kInitFailed[] = QBX_FORM("quillbox", "%1: InitPlugin failed: %2");
inline constexpr char kInitFailedWhy[] = QBX_FORM("quillbox", "%1: InitPlugin failed: %2 (%3)");
inline constexpr char kNoMenuEntry[] = QBX_FORM("quillbox", "%1: InitPlugin gave no menu entry");
inline constexpr char kThrew[] = QBX_FORM("quillbox", "%1: threw a C++ exception %2");
inline constexpr char kThrewWhy[] = QBX_FORM("quillbox", "%1: threw a C++ exception %2 (%3)");
inline constexpr char kNoComRuntime[] = QBX_FORM("quillbox", "%1: the COM runtime did not start");
// %3: the menu entry of the module, %2 the call it was in.
inline constexpr char kLeftOut[] =
    QBX_FORM("quillbox", "%1: stopped Quillbox during %2 at an earlier start (%3); left out");

// Phrases that stand in the forms' details: the steps of a probe and the kinds of file.
inline constexpr char kWhileStarting[] = QBX_FORM("quillbox", "while starting");
inline constexpr char kWhileLoading[] = QBX_FORM("quillbox", "while loading");
inline constexpr char kInDllRegisterServer[] = QBX_FORM("quillbox", "in DllRegisterServer");
inline constexpr char kWhileCreating[] = QBX_FORM("quillbox", "while creating %1");
inline constexpr char kInInitPlugin[] = QBX_FORM("quillbox", "in InitPlugin");
inline constexpr char kAFolder[] = QBX_FORM("quillbox", "a folder");
inline constexpr char kAFifo[] = QBX_FORM("quillbox", "a FIFO");
inline constexpr char kASocket[] = QBX_FORM("quillbox", "a socket");
inline constexpr char kADevice[] = QBX_FORM("quillbox", "a device");
inline constexpr char kNotARegularFile[] = QBX_FORM("quillbox", "not a regular file");

}  // namespace qbx::modules::forms

namespace qbx::modules {

// `form` with each "%N" (N from 1 to 9) replaced by arguments[N - 1]; what the arguments hold
// is not looked at again.
std::string FillForm(std::string_view form, const std::vector<std::string>& arguments);

// A text read back: the form it was made from (one of those above, the very string) and the
// arguments that filled it.
struct FormText {
    const char* form = nullptr;
    std::vector<std::string> arguments;
};

// The problem form that `line` was made from, with its arguments; nothing for a line made
// otherwise. Where two forms fit, the one with more of its own text wins.
std::optional<FormText> ReadProblemLine(std::string_view line);
// The same over the phrases.
std::optional<FormText> ReadPhrase(std::string_view text);

// Every problem form and every phrase above.
std::span<const char* const> ProblemForms();
std::span<const char* const> Phrases();

}  // namespace qbx::modules
