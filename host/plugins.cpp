#include "host/plugins.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "modules/module_file.h"
#include "modules/module_problems.h"
#include "platform/posix_handles.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/text/codepage.h"

namespace qbx::host {

namespace fs = std::filesystem;

using namespace modules;

namespace {

// Passed with each name lookup and call, so that they do not vary with the user's language.
constexpr LCID kUsEnglish = 0x0409;

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so the callers fall through to their defaults.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

fs::path UserDataFolder() {
    // A relative XDG_DATA_HOME is ignored in favour of HOME. With neither usable the result is an
    // empty path, which PluginFolders leaves out.
    if (auto data = Environment("XDG_DATA_HOME"); data && fs::path(*data).is_absolute()) {
        return *data;
    }
    if (auto home = Environment("HOME")) return fs::path(*home) / ".local" / "share";
    return {};
}

std::u16string Describe(HRESULT status) {
    return u"the call failed with status " + text::FromAnsi(HresultText(status));
}

// Calls `member` of `object` as a method. On failure the status is the error's own (from
// EXCEPINFO) when the member raised one, and the description is the error's text, if any.
CallOutcome InvokeMethod(IDispatch& object, DISPID member, DISPPARAMS& params, VARIANT* result) {
    CallOutcome outcome;
    com::ExcepInfo exception;
    UINT argError = 0;
    const HRESULT hr = object.Invoke(member, IID_NULL, kUsEnglish, DISPATCH_METHOD, &params,
                                     result, &exception, &argError);
    if (SUCCEEDED(hr)) return outcome;
    outcome.ok = false;
    // A member that raised an error with scode E_FAIL is reported as E_FAIL. When scode holds no
    // failure, DISP_E_EXCEPTION itself stays as the status, so a failed call never carries a
    // success code.
    outcome.status = hr == DISP_E_EXCEPTION && FAILED(exception.scode) ? exception.scode : hr;
    if (exception.bstrDescription != nullptr) {
        outcome.description = Bstr::View(exception.bstrDescription);
    }
    return outcome;
}

DISPID MemberId(IDispatch& object, const char16_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    // A failed lookup and an absent name look the same to the callers, which compare with
    // DISPID_UNKNOWN only.
    if (FAILED(object.GetIDsOfNames(IID_NULL, names, 1, kUsEnglish, &id))) return DISPID_UNKNOWN;
    return id;
}

std::u16string StringResult(const VARIANT& result) {
    // A result of another type reads as empty text: LoadOne then rejects the module for want of a
    // menu entry, and Run hands back an empty text.
    return result.vt == VT_BSTR ? std::u16string(Bstr::View(result.bstrVal)) : std::u16string();
}

// Every *.qbx of `folders`, the first of each file name, ordered by file name.
std::vector<fs::path> FindModules(const std::vector<fs::path>& folders,
                                  std::vector<std::string>& skipped) {
    std::map<std::string, fs::path> byName;
    for (const fs::path& folder : folders) {
        std::error_code error;
        std::vector<fs::path> inFolder;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->path().extension() == ".qbx" && it->is_regular_file(error)) {
                inFolder.push_back(it->path());
            }
        }
        std::sort(inFolder.begin(), inFolder.end());
        for (const fs::path& path : inFolder) {
            const std::string name = path.filename().string();
            auto [where, added] = byName.emplace(name, path);
            if (!added && fs::weakly_canonical(where->second, error) !=
                              fs::weakly_canonical(path, error)) {
                skipped.push_back(FillForm(forms::kHidden, {path.string(), where->second.string()}));
            }
        }
    }
    std::vector<fs::path> modules;
    for (auto& [name, path] : byName) modules.push_back(path);
    return modules;
}

// Says which step of loading a module begins ("in InitPlugin"), for the probe's report.
using StepHook = std::function<void(const std::string& where)>;

// Registers, creates and asks one module for its menu entry; the reason in `problem` (one line)
// when not. No C++ exception of the module's gets past this.
// With `marks`, each step is marked as a call of the module's (by `identity`).
std::unique_ptr<LoadedPlugin> LoadOne(const fs::path& path, LONG mainHandle, std::string& problem,
                                      const StepHook& onStep = {},
                                      const std::shared_ptr<CallMarks>& marks = nullptr,
                                      const ModuleIdentity& identity = {}) {
    const std::string shown = OneLine(path.string());
    std::string where;
    std::optional<CallMarks::Scope> marked;
    auto enter = [&](std::string step, const char* call) {
        where = std::move(step);
        if (onStep) onStep(where);
        marked.reset();
        marked.emplace(marks.get(), ModuleCall{path, identity, path.filename().string(), call});
    };
    try {
        enter(forms::kInDllRegisterServer, "DllRegisterServer");
        const EntryPointCall registered = CallServerEntryPoint(path.string(), "DllRegisterServer");
        if (registered.problem != ModuleProblem::None) {
            problem = DescribeProblem(registered, path.string(), "DllRegisterServer");
            return nullptr;
        }
        const std::optional<std::u16string> base = text::Utf8ToUtf16(path.stem().string());
        if (!base) {
            problem = FillForm(forms::kNameNotUtf8, {shown});
            return nullptr;
        }
        const std::u16string progId = *base + u".Data";
        const std::string progIdText = OneLine(text::Utf16ToUtf8(progId));
        enter(FillForm(forms::kWhileCreating, {progIdText}), "CoCreateInstance");
        CLSID clsid{};
        if (HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid); FAILED(hr)) {
            problem = FillForm(forms::kNotRegistered, {shown, progIdText, HresultText(hr)});
            return nullptr;
        }
        ComPtr<IDispatch> object;
        if (HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                          object.OutVoid());
            FAILED(hr) || !object) {
            problem = FillForm(forms::kNotCreated, {shown, progIdText, HresultText(hr)});
            return nullptr;
        }
        const DISPID initPlugin = MemberId(*object.get(), u"InitPlugin");
        LoadedPlugin::Members members{MemberId(*object.get(), u"Plugin"),
                                      MemberId(*object.get(), u"Config"),
                                      MemberId(*object.get(), u"About")};
        if (initPlugin == DISPID_UNKNOWN || members.plugin == DISPID_UNKNOWN) {
            problem = FillForm(forms::kNoMembers, {shown, progIdText});
            return nullptr;
        }

        enter(forms::kInInitPlugin, "InitPlugin");
        LONG handle = mainHandle;
        VARIANT arg = com::LongRefVariant(&handle);
        DISPPARAMS params{&arg, nullptr, 1, 0};
        com::UniqueVariant result;
        const CallOutcome init = InvokeMethod(*object.get(), initPlugin, params, result.get());
        if (!init.ok) {
            problem = init.description.empty()
                          ? FillForm(forms::kInitFailed, {shown, HresultText(init.status)})
                          : FillForm(forms::kInitFailedWhy, {shown, HresultText(init.status),
                                                             OneLine(text::Utf16ToUtf8(init.description))});
            return nullptr;
        }
        // The entry is "<kind>\0<menu name>"; an entry without the NUL is the name itself.
        std::u16string entry = StringResult(*result);
        const std::size_t nul = entry.find(u'\0');
        std::u16string name = nul == std::u16string::npos ? entry : entry.substr(nul + 1);
        if (name.empty()) {
            problem = FillForm(forms::kNoMenuEntry, {shown});
            return nullptr;
        }
        return std::make_unique<LoadedPlugin>(path, std::move(name), std::move(object), members,
                                              marks, identity);
    } catch (const std::exception& error) {
        problem = FillForm(forms::kThrewWhy, {shown, where, OneLine(error.what())});
    } catch (...) {
        problem = FillForm(forms::kThrew, {shown, where});
    }
    return nullptr;
}

// The call an earlier quillbox died in with this very file, if any.
const ModuleCall* DiedIn(const std::vector<ModuleCall>& calls, const fs::path& path,
                         const std::optional<ModuleIdentity>& identity) {
    if (!identity) return nullptr;
    for (const ModuleCall& call : calls) {
        if (call.module == path && call.identity == *identity) return &call;
    }
    return nullptr;
}

PluginSet Load(const std::vector<fs::path>& folders, LONG mainHandle, const ProbeSettings* probe,
               const CrashGuard* guard) {
    PluginSet set;
    ProbeMemory memory = ProbeMemory::Load(probe != nullptr ? probe->memory : fs::path());
    std::vector<ModuleCall> died;
    if (guard != nullptr && !guard->folder.empty()) {
        died = CallMarks::Leftovers(guard->folder, static_cast<bool>(guard->loadAgain));
        set.marks = std::make_shared<CallMarks>(guard->folder);
        if (!set.marks->active()) set.marks.reset();
    }
    for (const fs::path& path : FindModules(folders, set.skipped)) {
        // Taken first: a file changed meanwhile is looked at again next time. What was found
        // for this very file before is said again without reading it.
        const std::optional<ModuleIdentity> identity =
            probe != nullptr || set.marks ? IdentityOf(path) : std::nullopt;
        if (const ModuleCall* call = DiedIn(died, path, identity)) {
            const bool again = guard->loadAgain && guard->loadAgain(*call);
            if (!again) {
                const std::string line = LeftOutLine(*call);
                // Asked and answered: named from the memory from now on, until the file changes.
                if (guard->loadAgain) memory.Remember(path, *identity, {false, line});
                set.skipped.push_back(line);
                continue;
            }
        }
        std::optional<ProbeMemory::Outcome> outcome;
        if (identity && probe != nullptr) outcome = memory.Recall(path, *identity);
        if (!outcome) {
            if (const ModuleFileCheck check = CheckModuleFile(path.string());
                check.problem != ModuleProblem::None) {
                // What the file itself shows is said without loading it or starting a probe.
                EntryPointCall call;
                call.problem = check.problem;
                call.detail = check.detail;
                outcome = ProbeMemory::Outcome{
                    false, DescribeProblem(call, path.string(), "DllRegisterServer")};
                if (identity) memory.Remember(path, *identity, *outcome);
            } else if (probe != nullptr) {
                ProbeResult probed = ProbeModule(path, *probe);
                outcome = ProbeMemory::Outcome{probed.passed, std::move(probed.problem)};
                // A probe that could not start says nothing of the module: it is tried again.
                if (identity && probed.ran) {
                    memory.Remember(path, *identity, *outcome);
                } else {
                    memory.Forget(path);
                }
            }
        }
        if (outcome && !outcome->passed) {
            set.skipped.push_back(outcome->problem);
            continue;
        }
        std::string problem;
        if (auto plugin = LoadOne(path, mainHandle, problem, {}, set.marks,
                                  identity.value_or(ModuleIdentity{}))) {
            set.plugins.push_back(std::move(plugin));
        } else {
            set.skipped.push_back(std::move(problem));
            memory.Forget(path);
        }
    }
    (void)memory.Save();  // when it cannot be kept, the modules are only probed again
    return set;
}

}  // namespace

std::vector<fs::path> PluginFolders(const fs::path& executableFolder,
                                   std::vector<std::string>* ignored) {
    std::vector<fs::path> folders;
    // The variable replaces the standard folders rather than adding to them, even when none of its
    // parts is usable.
    if (auto list = Environment("QUILLBOX_PLUGIN_PATH")) {
        std::size_t start = 0;
        // For ":/a::b" the empty parts are passed over, /a is taken and b is reported as ignored
        // because it is relative. Setting start past the colon, or past the end for the last part,
        // is what ends the loop.
        while (start <= list->size()) {
            std::size_t colon = list->find(':', start);
            if (colon == std::string::npos) colon = list->size();
            if (colon > start) {
                fs::path folder = list->substr(start, colon - start);
                if (folder.is_absolute()) {
                    folders.push_back(std::move(folder));
                } else if (ignored != nullptr) {
                    ignored->push_back(folder.string());
                }
            }
            start = colon + 1;
        }
        return folders;
    }
    // The order matters: for modules of the same file name FindModules keeps the one from the
    // earliest folder, so those beside the program come before the user's own.
    folders.push_back(executableFolder);
    // The ".." is resolved in the text alone, without looking at the disk: /opt/q/bin gives
    // /opt/q/lib/quillbox/plugins.
    folders.push_back((executableFolder / ".." / "lib" / "quillbox" / "plugins").lexically_normal());
    if (fs::path data = UserDataFolder(); !data.empty()) {
        folders.push_back(data / "quillbox" / "plugins");
    }
    return folders;
}

LoadedPlugin::LoadedPlugin(fs::path path, std::u16string menuName, ComPtr<IDispatch> object,
                           Members members, std::shared_ptr<CallMarks> marks,
                           ModuleIdentity identity)
    : path_(std::move(path)), menuName_(std::move(menuName)), object_(std::move(object)),
      members_(members), marks_(std::move(marks)), identity_(identity) {}

CallOutcome LoadedPlugin::Call(const char* name, DISPID member, DISPPARAMS& params,
                               VARIANT* result) {
    CallOutcome outcome;
    if (member == DISPID_UNKNOWN) {
        outcome.ok = false;
        outcome.status = DISP_E_MEMBERNOTFOUND;
        outcome.description = u"the plug-in does not offer this command";
        return outcome;
    }
    const CallMarks::Scope marked(
        marks_.get(), ModuleCall{path_, identity_, text::Utf16ToUtf8(menuName_), name});
    try {
        outcome = InvokeMethod(*object_.get(), member, params, result);
    } catch (...) {
        outcome.ok = false;
        outcome.status = E_UNEXPECTED;
        outcome.description = u"the plug-in threw a C++ exception";
    }
    if (!outcome.ok && outcome.description.empty()) outcome.description = Describe(outcome.status);
    return outcome;
}

PluginRun LoadedPlugin::Run(std::u16string_view selection, std::u16string_view wholeText,
                            LONG mainHandle, LONG textHandle) {
    PluginRun run;
    LONG doModule = kLeaveDocument;
    const Bstr empty(u"");
    const Bstr whole(wholeText);
    const Bstr selected(selection);
    // Arguments in reverse order: strSelTXT first, DoModule last.
    using com::LongRefVariant;
    using com::StringVariant;
    VARIANT args[] = {StringVariant(selected.get()), StringVariant(empty.get()),
                      StringVariant(whole.get()),    StringVariant(empty.get()),
                      LongRefVariant(&textHandle),   LongRefVariant(&mainHandle),
                      LongRefVariant(&doModule)};
    DISPPARAMS params{args, nullptr, static_cast<UINT>(std::size(args)), 0};
    com::UniqueVariant result;
    run.outcome = Call("Plugin", members_.plugin, params, result.get());
    if (!run.outcome.ok) return run;
    run.doModule = doModule;
    run.text = StringResult(*result);
    return run;
}

CallOutcome LoadedPlugin::Configure() {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    com::UniqueVariant result;
    return Call("Config", members_.config, none, result.get());
}

CallOutcome LoadedPlugin::ShowAbout() {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return Call("About", members_.about, none, nullptr);
}

PluginSet LoadPlugins(const std::vector<fs::path>& folders, LONG mainHandle) {
    return Load(folders, mainHandle, nullptr, nullptr);
}

PluginSet LoadPlugins(const std::vector<fs::path>& folders, LONG mainHandle,
                      const ProbeSettings& probe, const CrashGuard& guard) {
    return Load(folders, mainHandle, &probe, &guard);
}

std::string LeftOutLine(const ModuleCall& call) {
    return FillForm(forms::kLeftOut,
                    {OneLine(call.module.string()), OneLine(call.call), OneLine(call.menuName)});
}

int RunModuleProbe(const fs::path& module, int reportFd) {
    PrepareProbeProcess();
    const ProbeReport report(reportFd);
    // Loaded on its own first, so that a crash in the module's start-up code is told apart.
    report.Step("while loading");
    const std::string loadPath = module.has_parent_path() ? module.string() : "./" + module.string();
    const UniqueModule held(CheckModuleFile(module.string()).problem == ModuleProblem::None
                                ? dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL)
                                : nullptr);
    std::string problem;
    if (SUCCEEDED(CoInitialize(nullptr))) {
        if (LoadOne(module, 1, problem, [&](const std::string& where) { report.Step(where); })) {
            report.Passed();
        } else {
            report.Failed(problem);
        }
    } else {
        report.Failed(FillForm(forms::kNoComRuntime, {OneLine(module.string())}));
    }
    // The answer is given; the module's and the platform's clean-up is no part of the probe.
    std::_Exit(0);
}

}  // namespace qbx::host
