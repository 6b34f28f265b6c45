// Marks of the module calls under way, so that the next start knows which module took quillbox
// down. Qt-free.
//
// Each quillbox that calls modules keeps one small file in $XDG_STATE_HOME/quillbox/
// ("module-call-XXXXXX"), locked (flock) for as long as the process lives. A call writes what it
// is into the file as it starts and empties the file when it returns; the file goes when the
// process ends in order. A file that no living process holds and that is not empty is a call that
// never returned: its process died inside it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modules/module_probe.h"
#include "platform/posix_handles.h"

namespace qbx::host {

struct ModuleCall {
    std::filesystem::path module;
    modules::ModuleIdentity identity;
    std::string menuName;  // UTF-8; the file name while the module has not given its entry
    std::string call;      // "Plugin", "Config", "About", "DllRegisterServer", "InitPlugin", ...
};

class CallMarks {
public:
    // Makes this process's mark file in `folder` (made 0700 where missing); a CallMarks that
    // could not make it marks nothing.
    explicit CallMarks(const std::filesystem::path& folder);
    ~CallMarks();
    CallMarks(const CallMarks&) = delete;
    CallMarks& operator=(const CallMarks&) = delete;

    bool active() const { return static_cast<bool>(fd_); }

    // Marks one call for as long as it lives.
    class Scope {
    public:
        Scope(CallMarks* marks, const ModuleCall& call);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CallMarks* marks_;
    };

    // The calls that never returned, from the mark files in `folder` that no living process
    // holds; with `take`, those files are removed (empty ones always are).
    static std::vector<ModuleCall> Leftovers(const std::filesystem::path& folder, bool take);

private:
    void Begin(const ModuleCall& call);
    void End();

    std::filesystem::path file_;
    UniqueFd fd_;
};

// $XDG_STATE_HOME/quillbox (~/.local/state without it or when it is relative); empty when
// neither gives an absolute folder.
std::filesystem::path DefaultCallMarksFolder();

}  // namespace qbx::host
