/*
 * Carries out one qbxreg command: Parse sorts the arguments into a CommandLine, ParseKey splits
 * KEY into root and path, and Query, Add, Delete or Export does the work through the registry
 * calls and the Console streams. Errors travel as exceptions to Run, which alone turns them into a
 * message and an exit status; Check makes a Failure out of a registry code. Names are converted to
 * Windows-1251 before they reach the registry and back to UTF-8 for display. Recursive queries and
 * exports share Walk, which visits a key before the keys below it.
 */
#include "cli/qbxreg/qbxreg.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "cli/qbxreg/format.h"
#include "platform/posix_handles.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/search.h"

namespace qbx::qbxreg {
namespace {

using registry::Key;

// Run prints this text as it stands. The options are listed again in Allowed and in kOptions in
// Parse, so a new option has to be added in all three.
constexpr const char* kHelp = R"(qbxreg: look at and change the Quillbox registry.

Usage:
  qbxreg query KEY [/v NAME | /ve] [/s]
  qbxreg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
  qbxreg delete KEY [/v NAME | /ve] [/f]
  qbxreg export KEY FILE [/y]
  qbxreg --help

KEY is ROOT\Path\To\Key. ROOT is HKCU (HKEY_CURRENT_USER) or HKCR (HKEY_CLASSES_ROOT, which
shows HKEY_CURRENT_USER\Software\Classes). Key and value names match without regard to
letter case. Quote a KEY that holds spaces; in a shell, quote it anyway so that "\" stays.

Commands:
  query   Shows the key's values and the names of its subkeys.
          /v NAME  only the value NAME        /ve  only the default value
          /s       the key and all keys below it; with /v or /ve, the keys below that
                   hold such a value
  add     Creates the key (and any missing parents); with /v, /ve, /t or /d also sets a
          value (without /v, the default value).
          /t TYPE  REG_SZ (the default), REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY
                   or REG_NONE
          /d DATA  texts as given; REG_DWORD and REG_QWORD in decimal or 0x hex;
                   REG_BINARY and REG_NONE as hex digits ("0a1b"). Empty (numbers: 0) when left out.
          /f       overwrite an existing value without asking
  delete  Deletes the key with everything below it, or with /v or /ve one value.
          /f       delete without asking
  export  Writes the key and everything below it to FILE in the layout of .reg files
          ("Windows Registry Editor Version 5.00"), as UTF-8 text with LF line ends.
          /y       overwrite an existing FILE without asking

Without /f (or /y for export), add over an existing value, delete and export over an
existing file ask first when standard input is a terminal (the question goes to standard
error); with no terminal they refuse and change nothing.

Arguments and output are UTF-8; names and texts are stored in the Windows-1251 code page
(a REG_SZ with its terminating NUL), so characters outside it are refused.

The registry file is $QBX_REGISTRY, else $XDG_CONFIG_HOME/quillbox/registry.sqlite, else
~/.config/quillbox/registry.sqlite.

Exit status: 0 done, 1 failed (missing key or value, refused, registry error), 2 bad usage.
)";

// A bad command line: reported on one line, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A failed operation: reported on one line, exit status 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The messages about the registry file carry its path, because environment variables can move it
// and the user may not know which file was used. A code without a case is shown as its number.
std::string Describe(LONG rc) {
    const std::string hive = registry::HivePath().string();
    switch (rc) {
    case ERROR_FILE_NOT_FOUND:
        return "The system was unable to find the specified registry key or value.";
    case ERROR_BADDB:
        return "The registry file " + hive + " is not a registry database; it was left as it is.";
    case ERROR_CANTOPEN:
        return "The registry file " + hive + " cannot be opened.";
    case ERROR_DISK_FULL:
        return "No space left on device for the registry file " + hive + "; nothing was changed.";
    case ERROR_CANTREAD:
        return "The registry file " + hive + " cannot be read.";
    case ERROR_CANTWRITE:
        return "The registry file " + hive + " cannot be written.";
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_KEY_DELETED:
        return "The key was deleted while it was in use.";
    case ERROR_BAD_PATHNAME:
        return "Invalid key name.";
    default:
        return "Registry error " + std::to_string(rc) + ".";
    }
}

// The code after a Check can count on success. Where a code is an answer and not an error, such as
// ERROR_FILE_NOT_FOUND in a search, the caller has to test for it before calling this.
void Check(LONG rc) {
    if (rc != ERROR_SUCCESS) throw Failure(Describe(rc));
}

// ---- Command line ----

struct KeyArg {
    // Stays null until ParseKey matches a root name, which is how an unknown root is noticed.
    HKEY root = nullptr;
    std::string root_name;  // the full name: HKEY_CURRENT_USER
    std::string path;       // UTF-8, no "\" at either end
    // The same path in Windows-1251: this one goes to the registry calls, `path` only into output
    // and messages.
    std::string ansi_path;

    std::string Display() const { return path.empty() ? root_name : root_name + "\\" + path; }
};

// The parsed arguments. `command` is in upper case, operands[0] is the KEY and, for export,
// operands[1] the FILE. When `help` is set, parsing stopped there and the other fields hold
// nothing.
struct CommandLine {
    std::string command;
    std::vector<std::string> operands;
    // Optional, so that an empty name given with /v still counts as given; it then means the
    // default value, just as /ve does.
    std::optional<std::string> value_name;  // /v
    bool default_value = false;             // /ve
    bool subkeys = false;                   // /s
    std::optional<std::string> type;        // /t
    std::optional<std::string> data;        // /d
    bool force = false;                     // /f
    bool overwrite_file = false;            // /y
    bool help = false;

    // Tells a command about one value from a command about the whole key; Delete relies on it to
    // choose between the two.
    bool NamesValue() const { return value_name || default_value; }
};

bool IsHelpOption(const std::string& arg) {
    const std::string up = text::AsciiToUpper(arg);
    return up == "--HELP" || up == "-H" || up == "/?" || up == "-?" || up == "/H";
}

// /v, /t and /d take the next argument as their value, whatever it looks like.
bool TakesValue(const std::string& arg) {
    if (arg.size() != 2 || (arg[0] != '/' && arg[0] != '-')) return false;
    // Clearing bit 0x20 turns a small letter into its capital: 'v' (0x76) becomes 'V' (0x56). /ve
    // has three characters and was turned away above, as it takes no value.
    const char name = static_cast<char>(arg[1] & ~0x20);
    return name == 'V' || name == 'T' || name == 'D';
}

// Help is asked for by the first argument ("help" too), or by a help option where an option
// may stand: not as the value of /v, /t or /d ("/d help" stores the text), nor after "--".
bool AsksForHelp(const std::vector<std::string>& args) {
    // Reads args[0] without a check, so Parse has to refuse an empty list first.
    if (IsHelpOption(args[0]) || text::AsciiToUpper(args[0]) == "HELP") return true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--") return false;
        if (IsHelpOption(args[i])) return true;
        // Steps over the value, so "/v /?" asks for a value named "/?" and not for help. This has
        // to agree with the options that use `take` in Parse.
        if (TakesValue(args[i])) ++i;
    }
    return false;
}

// Options each command takes.
bool Allowed(const std::string& command, const std::string& option) {
    // Compares exact upper-case names without the "/" or "-", the form in which Parse passes both.
    if (command == "QUERY") return option == "V" || option == "VE" || option == "S";
    if (command == "ADD")
        return option == "V" || option == "VE" || option == "T" || option == "D" || option == "F";
    if (command == "DELETE") return option == "V" || option == "VE" || option == "F";
    if (command == "EXPORT") return option == "Y";
    return false;
}

// Returns only a command line that is complete: a known command, options that belong to it, none
// of them repeated, and the exact number of operands. Everything else throws UsageError before the
// registry is touched.
CommandLine Parse(const std::vector<std::string>& args) {
    CommandLine line;
    if (args.empty()) throw UsageError("No command given.");
    // Help is looked for before the command is checked, so even an unknown command followed by
    // --help shows the help text.
    if (AsksForHelp(args)) {
        line.help = true;
        return line;
    }
    line.command = text::AsciiToUpper(args[0]);
    if (line.command != "QUERY" && line.command != "ADD" && line.command != "DELETE" &&
        line.command != "EXPORT")
        throw UsageError("Unknown command \"" + args[0] + "\".");

    static const char* const kOptions[] = {"V", "VE", "S", "T", "D", "F", "Y"};
    bool options_end = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!options_end && arg == "--") {
            options_end = true;
            continue;
        }
        // An option is "/" or "-" and a known name; anything else (a file path such as
        // /tmp/out.reg) is an operand.
        std::string option;
        // A lone "-" or "/" is too short for an option and becomes an operand.
        if (!options_end && arg.size() > 1 && (arg[0] == '/' || arg[0] == '-')) {
            const std::string name = text::AsciiToUpper(arg.substr(1));
            for (const char* known : kOptions)
                if (name == known) option = name;
        }
        // A mistyped option such as /x lands here as well; it then usually shows up below as one
        // argument too many.
        if (option.empty()) {
            line.operands.push_back(arg);
            continue;
        }
        if (!Allowed(line.command, option))
            throw UsageError("The option " + arg + " does not go with " + args[0] + ".");
        // Moves the loop's own index past the value, so that the next round does not read it as an
        // option: in "/d /f" the "/f" is the data.
        auto take = [&](std::optional<std::string>& slot) {
            if (slot) throw UsageError("The option " + arg + " is given twice.");
            if (i + 1 >= args.size()) throw UsageError("The option " + arg + " needs a value.");
            slot = args[++i];
        };
        // The slot starts false, so finding it true means that the same option came before.
        auto flag = [&](bool& slot) {
            if (slot) throw UsageError("The option " + arg + " is given twice.");
            slot = true;
        };
        if (option == "V") take(line.value_name);
        else if (option == "VE") flag(line.default_value);
        else if (option == "S") flag(line.subkeys);
        else if (option == "T") take(line.type);
        else if (option == "D") take(line.data);
        else if (option == "F") flag(line.force);
        else if (option == "Y") flag(line.overwrite_file);
    }
    // Both would name a value, and the commands look at `value_name` first, so /ve would be
    // dropped silently.
    if (line.value_name && line.default_value)
        throw UsageError("Give either /v NAME or /ve, not both.");
    const std::size_t wanted = line.command == "EXPORT" ? 2 : 1;
    if (line.operands.size() < wanted)
        throw UsageError(line.command == "EXPORT" ? "export needs a KEY and a FILE."
                                                  : "No KEY given.");
    // The operand at index `wanted` is the first one too many, so the message points at the
    // argument that did not fit.
    if (line.operands.size() > wanted)
        throw UsageError("Too many arguments: \"" + line.operands[wanted] + "\".");
    return line;
}

// Converts a name or throws; nothing is replaced by a similar character, which could make the
// command act on another key or value than the one typed. `what` is the subject of the message.
std::string Ansi(const std::string& utf8, const char* what) {
    auto ansi = Utf8ToAnsiExact(utf8);
    if (!ansi)
        throw UsageError(std::string("The ") + what +
                         " is not valid UTF-8 or has characters outside the Windows-1251 "
                         "code page.");
    return *ansi;
}

// Splits at the first "\": hkcu\Software\Demo gives the root HKEY_CURRENT_USER and the path
// Software\Demo. Short and full root names both end up as the full name for display.
KeyArg ParseKey(const std::string& text) {
    struct RootName {
        const char* short_name;
        const char* full_name;
        HKEY root;
    };
    static const RootName kRoots[] = {
        {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    };
    const std::size_t cut = text.find('\\');
    const std::string root = text::AsciiToUpper(text.substr(0, cut));
    KeyArg key;
    for (const RootName& r : kRoots) {
        if (root == r.short_name || root == r.full_name) {
            key.root = r.root;
            key.root_name = r.full_name;
        }
    }
    if (!key.root)
        throw UsageError("Unknown root \"" + text.substr(0, cut) +
                         "\": use HKCU, HKEY_CURRENT_USER, HKCR or HKEY_CLASSES_ROOT.");
    // Without a "\" the text is only a root, and the path is empty. The test is needed because
    // npos + 1 wraps to 0, which would make the root name the path.
    std::string path = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    if (!path.empty() && path.back() == '\\') path.pop_back();
    if (path.find("\\\\") != std::string::npos || (!path.empty() && path.front() == '\\'))
        throw UsageError("Invalid key name \"" + text + "\": it has an empty part.");
    // Has to come before the move on the next line, which empties `path`.
    key.ansi_path = Ansi(path, "key name");
    key.path = std::move(path);
    return key;
}

// ---- Asking ----

// Asks a yes/no question when there is a terminal. Without one, or on any answer but yes,
// throws Failure with `refusal`, or with a cancel message.
void Confirm(Console& console, const std::string& question, const std::string& refusal) {
    // Checked before anything is printed or read, so a script gets the refusal at once and its
    // input is not consumed as an answer.
    if (!console.interactive) throw Failure(refusal);
    // The question goes to the error stream to keep it out of redirected output, and is flushed so
    // that it is visible while getline waits.
    console.err << question << " (Yes/No)? " << std::flush;
    std::string answer;
    // End of input counts as an empty answer, and so as a no.
    if (!std::getline(console.in, answer)) answer.clear();
    const std::string up = text::AsciiToUpper(answer);
    if (up != "Y" && up != "YES") throw Failure("The operation was canceled.");
}

// Takes the name as stored, in Windows-1251, where the default value has the empty name.
std::string ShownName(const std::string& ansi_name) {
    return ansi_name.empty() ? "(Default)" : AnsiToUtf8(ansi_name);
}

// ---- Walking keys ----

// Calls `visit` for the open key `key` named `display`, then for every key below it, depth
// first in name order. The walk keeps its own stack of open keys on the heap, and one path that
// grows and shrinks with it, so a tree of any depth costs memory in proportion to its depth.
void Walk(HKEY key, const std::string& display,
          const std::function<void(HKEY, const std::string&)>& visit) {
    struct Level {
        // Owns a subkey for as long as its level is on the stack, since its children are opened
        // through it.
        Key owned;  // empty for the caller's key
        // The key to use in calls: the caller's key on the first level, the one in `owned` on the
        // others.
        HKEY handle;
        std::vector<std::string> children;
        // Index of the next child to open; when it reaches the end of `children`, the level is
        // finished.
        std::size_t next = 0;
        std::size_t pathSize;  // the length of `path` that names this key
    };
    // A walk makes a few calls a key: one connection to the hive for all of them.
    const registry::HeldHive held;
    std::string path = display;
    std::vector<Level> stack;
    auto enter = [&](HKEY handle, Key owned) {
        // Visiting comes before listing, so a parent is reported ahead of its children. `path`
        // must already name this key, as its length is recorded right after.
        visit(handle, path);
        Level level{std::move(owned), handle, {}, 0, path.size()};
        Check(registry::ListSubkeys(handle, level.children));
        stack.push_back(std::move(level));
    };
    enter(key, Key());
    while (!stack.empty()) {
        // Valid only until `enter` pushes a new level, which may move the stack's memory; `top`
        // and `child` must not be used after that call.
        Level& top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            continue;
        }
        const std::string& child = top.children[top.next++];
        Key sub;
        // A child that can no longer be opened, for example because it was deleted after the
        // listing, ends the whole walk with a Failure.
        Check(Key::Open(top.handle, child, sub));
        // Cuts off whatever the previous sibling's subtree left behind. After
        // HKEY_CURRENT_USER\A\X the path goes back to the 19 characters of HKEY_CURRENT_USER\A
        // before \Y is added.
        path.resize(top.pathSize);
        path += '\\';
        path += AnsiToUtf8(child);
        // Fetched in a statement of its own, because the order in which call arguments are
        // evaluated is not fixed and the move could empty `sub` first.
        const HKEY handle = sub.get();
        enter(handle, std::move(sub));
    }
}

void PrintValue(std::ostream& out, const registry::Value& value) {
    out << "    " << ShownName(value.name) << "    " << TypeName(value.type) << "    "
        << ShowData(value.type, value.data) << '\n';
}

void PrintValues(std::ostream& out, HKEY key) {
    std::vector<registry::Value> values;
    Check(registry::ListValues(key, values));
    for (const auto& value : values) PrintValue(out, value);
}

// ---- Commands ----

int Query(const CommandLine& line, const KeyArg& key, Console& console) {
    // With /ve the name stays empty, which is the name of the default value.
    const std::string name = line.value_name ? Ansi(*line.value_name, "value name") : "";
    Key open;
    Check(Key::Open(key.root, key.ansi_path, open));
    std::ostream& out = console.out;

    if (line.NamesValue() && !line.subkeys) {
        registry::Value value;
        // Read before the first output, so a missing value gives an error message and no key
        // heading.
        Check(registry::ReadValue(open.get(), name, value));
        out << '\n' << key.Display() << '\n';
        PrintValue(out, value);
        out << '\n';
        return kSuccess;
    }
    if (line.NamesValue()) {  // every key of the tree that holds the value
        // Matches are gathered here and printed after the walk, so a search that fails halfway
        // shows only its error and no partial result.
        std::string found;
        std::size_t matches = 0;
        Walk(open.get(), key.Display(), [&](HKEY at, const std::string& display) {
            registry::Value value;
            const LONG rc = registry::ReadValue(at, name, value);
            // Most keys of a tree may well lack the value, so this skips the key; any other error
            // stops the search.
            if (rc == ERROR_FILE_NOT_FOUND) return;
            Check(rc);
            found += "\n" + display + "\n";
            std::ostringstream line_out;
            PrintValue(line_out, value);
            found += line_out.str();
            ++matches;
        });
        // A search without a match is reported like a missing value and ends with status 1.
        if (matches == 0) Check(ERROR_FILE_NOT_FOUND);
        out << found << "\nEnd of search: " << matches << " match(es) found.\n";
        return kSuccess;
    }
    if (line.subkeys) {
        // Prints as it goes, unlike the search above: if a key fails, the keys before it have
        // already been written.
        Walk(open.get(), key.Display(), [&](HKEY at, const std::string& display) {
            out << '\n' << display << '\n';
            PrintValues(out, at);
        });
        return kSuccess;
    }
    out << '\n' << key.Display() << '\n';
    PrintValues(out, open.get());
    std::vector<std::string> children;
    Check(registry::ListSubkeys(open.get(), children));
    // Subkeys are shown by their full path, so that a line can be copied as the KEY of the next
    // command.
    if (!children.empty()) {
        out << '\n';
        for (const std::string& child : children)
            out << key.Display() << '\\' << AnsiToUtf8(child) << '\n';
    }
    return kSuccess;
}

int Add(const CommandLine& line, const KeyArg& key, Console& console) {
    // Any of /v, /ve, /t or /d asks for a value; `add KEY` alone only makes sure that the key
    // exists.
    const bool sets_value = line.NamesValue() || line.type || line.data;
    DWORD type = REG_SZ;
    if (line.type) {
        const auto known = TypeFromName(*line.type);
        if (!known)
            throw UsageError("Unknown type \"" + *line.type +
                             "\": use REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY "
                             "or REG_NONE.");
        type = *known;
    }
    std::vector<BYTE> data;
    if (sets_value) {
        std::string error;
        // The type, the data and the name are all checked before Key::Create, so a bad argument
        // does not leave a new empty key behind. Missing data is passed as empty text: 0 for the
        // number types, no bytes for the binary ones.
        auto parsed = ParseData(type, line.data.value_or(""), error);
        if (!parsed) throw UsageError("Bad data for " + TypeName(type) + ": " + error + ".");
        data = std::move(*parsed);
    }
    const std::string name = line.value_name ? Ansi(*line.value_name, "value name") : "";

    Key open;
    Check(Key::Create(key.root, key.ansi_path, open));
    if (sets_value) {
        if (!line.force) {
            // Asks only whether the value exists; neither its type nor its data is fetched. An
            // existing value means that the key was there too, so a refused overwrite has not
            // added a key.
            DWORD size = 0;
            const LONG rc =
                RegQueryValueExA(open.get(), name.c_str(), nullptr, nullptr, nullptr, &size);
            if (rc == ERROR_SUCCESS) {
                Confirm(console, "Value " + ShownName(name) + " exists, overwrite",
                        "The value " + ShownName(name) +
                            " already exists; use /f to overwrite it.");
            } else if (rc != ERROR_FILE_NOT_FOUND) {
                // The query failed for another reason than a missing value, so it is unknown
                // whether there is something to overwrite, and nothing is written.
                Check(rc);
            }
        }
        Check(RegSetValueExA(open.get(), name.c_str(), 0, type, data.data(),
                             static_cast<DWORD>(data.size())));
    }
    console.out << "The operation completed successfully.\n";
    return kSuccess;
}

int Delete(const CommandLine& line, const KeyArg& key, Console& console) {
    if (line.NamesValue()) {
        const std::string name = line.value_name ? Ansi(*line.value_name, "value name") : "";
        Key open;
        Check(Key::Open(key.root, key.ansi_path, open));
        DWORD size = 0;
        // Looks for the value first, so a missing one is reported without asking whether to delete
        // it.
        Check(RegQueryValueExA(open.get(), name.c_str(), nullptr, nullptr, nullptr, &size));
        if (!line.force)
            Confirm(console, "Delete the registry value " + ShownName(name),
                    "Deleting needs confirmation; use /f to delete without asking.");
        Check(RegDeleteValueA(open.get(), name.c_str()));
    } else {
        // With an empty path, the tree call below would be aimed at the root itself. /f does not
        // lift this.
        if (key.path.empty()) throw Failure("A root key cannot be deleted.");
        {
            // Opened only to learn that the key exists before the user is asked. The inner block
            // ends its life there, so this command does not hold the key open while it is being
            // deleted.
            Key open;
            Check(Key::Open(key.root, key.ansi_path, open));
        }
        if (!line.force)
            Confirm(console, "Permanently delete the registry key " + key.Display(),
                    "Deleting needs confirmation; use /f to delete without asking.");
        Check(RegDeleteTreeA(key.root, key.ansi_path.c_str()));
    }
    console.out << "The operation completed successfully.\n";
    return kSuccess;
}

// Writes `text` to `path` through a temporary file beside it, so that a failed write leaves
// any earlier file as it was.
void WriteWhole(const std::filesystem::path& path, const std::string& text) {
    // A bare file name has no parent path and means the current folder. The temporary file has to
    // be in the target's folder because rename does not work across file systems.
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp writes the real name over the X's in `temp`, which is why the string is not const
    // and is used for chmod, rename and unlink later.
    qbx::UniqueFd fd(mkstemp(temp.data()));
    if (!fd) throw Failure("Cannot write " + path.string() + ": " + std::strerror(errno) + ".");
    // Keeps the errno of the first step that failed. Later steps are skipped or do not replace it,
    // so the message names the cause and not a consequence.
    int error = 0;
    if (!qbx::WriteAll(fd.get(), text)) error = errno;
    // The data goes to disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (!error && fsync(fd.get()) != 0) error = errno;
    // The close stands first in the condition so that it happens even after an earlier error.
    if (!qbx::CloseChecked(fd) && !error) error = errno;
    if (!error) {
        // mkstemp makes the file private; an export is an ordinary document.
        const mode_t mask = umask(0);
        // umask can be read only by setting it, so the old value is put back at once.
        umask(mask);
        // Gives the rights that an ordinarily created file would have: with a mask of 022, 0666
        // becomes 0644.
        chmod(temp.c_str(), 0666 & ~mask);
        // Replaces an earlier file in one step; until then that file has not been touched.
        if (rename(temp.c_str(), path.c_str()) != 0) error = errno;
    }
    if (error) {
        unlink(temp.c_str());
        throw Failure("Cannot write " + path.string() + ": " + std::strerror(error) + ".");
    }
}

// A .reg file has one entry per line and no escape for a line break in a name, so a key or
// value name that holds one would write lines of its own choosing (a crafted name could add
// keys for whoever imports the file): such a tree is refused, and nothing is written.
void RefuseLineBreak(const std::string& utf8, const std::string& what) {
    // Only names need this check: ExportLine writes a REG_SZ text with a line break as hex.
    if (utf8.find_first_of("\r\n") == std::string::npos) return;
    std::string shown;
    // Shows the breaks as \n and \r, so that the error message itself stays on one line.
    for (char c : utf8) shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    throw Failure("The " + what + " \"" + shown +
                  "\" holds a line break, which a .reg file cannot hold; nothing was exported.");
}

int Export(const CommandLine& line, const KeyArg& key, Console& console) {
    // Parse has made sure that export has two operands.
    const std::filesystem::path file = line.operands[1];
    Key open;
    Check(Key::Open(key.root, key.ansi_path, open));
    // The whole export is built in memory first. A registry error or a refused name during the
    // walk therefore ends the command before the target file is looked at.
    std::string text = "Windows Registry Editor Version 5.00\n";
    Walk(open.get(), key.Display(), [&](HKEY at, const std::string& display) {
        // `display` is the full path, so this also covers the names of the keys above.
        RefuseLineBreak(display, "key");
        text += "\n[" + display + "]\n";
        std::vector<registry::Value> values;
        Check(registry::ListValues(at, values));
        for (const auto& value : values) {
            const std::string name = AnsiToUtf8(value.name);
            RefuseLineBreak(name, "value name in " + display + ",");
            text += ExportLine(name, value.type, value.data) + "\n";
        }
    });
    text += "\n";
    std::error_code ec;
    // With `ec` a failed lookup does not throw but counts as no file; if the folder is unusable,
    // WriteWhole then reports it.
    if (std::filesystem::exists(file, ec) && !line.overwrite_file)
        Confirm(console, "File " + file.string() + " already exists. Overwrite",
                "The file " + file.string() + " already exists; use /y to overwrite it.");
    WriteWhole(file, text);
    console.out << "The operation completed successfully.\n";
    return kSuccess;
}

}  // namespace

// The only way in, and no std::exception leaves it: each outcome becomes a status, with errors
// written to console.err and normal output to console.out.
int Run(const std::vector<std::string>& args, Console& console) {
    try {
        const CommandLine line = Parse(args);
        // Must come before ParseKey, since a help request has no operands to read.
        if (line.help) {
            console.out << kHelp;
            return kSuccess;
        }
        const KeyArg key = ParseKey(line.operands[0]);
        if (line.command == "QUERY") return Query(line, key, console);
        if (line.command == "ADD") return Add(line, key, console);
        if (line.command == "DELETE") return Delete(line, key, console);
        // Parse lets four commands through, so export is the one left here.
        return Export(line, key, console);
    } catch (const UsageError& e) {
        // UsageError and Failure are caught ahead of std::exception, their common base, which
        // would otherwise take them both and lose the difference between status 2 and 1.
        console.err << "ERROR: " << e.what() << " Type \"qbxreg --help\" for usage.\n";
        return kBadUsage;
    } catch (const Failure& e) {
        console.err << "ERROR: " << e.what() << '\n';
        return kFailed;
    } catch (const std::exception& e) {
        // Catches what the standard library throws, such as running out of memory, and reports it
        // like a failed operation.
        console.err << "ERROR: " << e.what() << '\n';
        return kFailed;
    }
}

}  // namespace qbx::qbxreg
