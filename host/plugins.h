// Quillbox's plug-in modules, without any Qt: where they are looked for, how each is registered,
// created and asked for its menu entry, and how the host calls a loaded one. The caller holds
// the COM runtime (CoInitialize) while plug-ins live.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/module_calls.h"
#include "modules/module_probe.h"
#include "platform/com/com.h"
#include "platform/com/com_ptr.h"

namespace qbx::host {

using modules::ProbeSettings;

// What Plugin's DoModule asks of the host.
inline constexpr LONG kReplaceSelection = 4000;
inline constexpr LONG kLeaveDocument = 0;

// The folders searched for *.qbx, in order: QUILLBOX_PLUGIN_PATH (colon-separated) when set;
// else the executable's folder, ../lib/quillbox/plugins beside it and
// $XDG_DATA_HOME/quillbox/plugins (~/.local/share when unset). Relative entries of
// QUILLBOX_PLUGIN_PATH would load whatever the working folder holds: they are left out and
// added to `ignored` when given.
std::vector<std::filesystem::path> PluginFolders(const std::filesystem::path& executableFolder,
                                                 std::vector<std::string>* ignored = nullptr);

// The result of one call into a plug-in: ok, or the failure with its description (the error's
// own text from EXCEPINFO when the plug-in gave one).
struct CallOutcome {
    bool ok = true;
    HRESULT status = S_OK;
    std::u16string description;
};

struct PluginRun {
    CallOutcome outcome;
    LONG doModule = kLeaveDocument;
    std::u16string text;  // what to put in place of the selection with kReplaceSelection
};

// One loaded module's Data object, called by name through IDispatch.
class LoadedPlugin {
public:
    struct Members {
        DISPID plugin = DISPID_UNKNOWN;
        DISPID config = DISPID_UNKNOWN;
        DISPID about = DISPID_UNKNOWN;
    };
    // `marks`, when given, marks each call (module_calls.h) by the module's `identity`.
    LoadedPlugin(std::filesystem::path path, std::u16string menuName, ComPtr<IDispatch> object,
                 Members members, std::shared_ptr<CallMarks> marks = nullptr,
                 modules::ModuleIdentity identity = {});

    const std::filesystem::path& path() const { return path_; }
    std::string fileName() const { return path_.filename().string(); }
    const std::u16string& menuName() const { return menuName_; }
    bool hasConfig() const { return members_.config != DISPID_UNKNOWN; }
    bool hasAbout() const { return members_.about != DISPID_UNKNOWN; }

    // Plugin(DoModule, MainHandle, TextHandle, strRTF, strTXT, strSelRTF, strSelTXT) with empty
    // RTF texts. `selection` uses "\n" between paragraphs.
    PluginRun Run(std::u16string_view selection, std::u16string_view wholeText, LONG mainHandle,
                  LONG textHandle);
    CallOutcome Configure();
    CallOutcome ShowAbout();

private:
    CallOutcome Call(const char* name, DISPID member, DISPPARAMS& params, VARIANT* result);

    std::filesystem::path path_;
    std::u16string menuName_;
    ComPtr<IDispatch> object_;
    Members members_;
    std::shared_ptr<CallMarks> marks_;
    modules::ModuleIdentity identity_;
};

struct PluginSet {
    std::shared_ptr<CallMarks> marks;  // this process's, when the start marked its calls
    std::vector<std::unique_ptr<LoadedPlugin>> plugins;  // in the order of the file names
    std::vector<std::string> skipped;  // one line per module that could not be loaded
};

// How a start keeps track of modules that take quillbox down: each call into a module is marked
// in `folder` (module_calls.h), and a module whose call never returned at an earlier start (the
// same file, by its identity) is left out, unless `loadAgain` is given and says to load it all
// the same. A module left out after that question is remembered as failed in the probe memory;
// without the question (no `loadAgain`), its mark is kept for a start that can ask.
struct CrashGuard {
    std::filesystem::path folder;  // empty: no marks, nothing left out
    std::function<bool(const ModuleCall&)> loadAgain;
};

// Registers, creates and asks every *.qbx of `folders` for its menu entry (InitPlugin with
// `mainHandle`, which must not be 0). A file name found in an earlier folder hides the same
// name in later ones. A file that is no module for this machine (CheckModuleFile) is skipped
// unloaded.
PluginSet LoadPlugins(const std::vector<std::filesystem::path>& folders, LONG mainHandle);
// The same, each module first probed in a child process (ProbeModule) unless `probe.memory`
// holds what the probe found for this very file before (a failure is named again with its
// line); only modules that passed are loaded here, and `guard` keeps track of the calls.
PluginSet LoadPlugins(const std::vector<std::filesystem::path>& folders, LONG mainHandle,
                      const ProbeSettings& probe, const CrashGuard& guard = {});

// The line that names a module an earlier quillbox died in.
std::string LeftOutLine(const ModuleCall& call);

// The probe program's work (quillbox --probe-module MODULE): what LoadPlugins does with one
// module, each step reported on `reportFd` (see module_probe.h). Returns the exit status.
int RunModuleProbe(const std::filesystem::path& module, int reportFd);

}  // namespace qbx::host
