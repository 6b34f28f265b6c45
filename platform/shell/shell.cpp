#include "platform/shell/shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <system_error>
#include <string>
#include <thread>

#include "platform/text/codepage.h"

extern char** environ;

namespace {

HINSTANCE Status(std::intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

bool IsOpenVerb(LPCSTR verb) { return verb == nullptr || strcasecmp(verb, "open") == 0; }

bool Empty(LPCSTR text) { return text == nullptr || *text == '\0'; }

// Windows success values are any status above 32; the child's process id says nothing to the
// caller, so a fixed one is given.
constexpr std::intptr_t kStarted = 42;

}  // namespace

HINSTANCE ShellExecuteA(HWND /*hwnd*/, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                        LPCSTR lpDirectory, INT /*nShowCmd*/) {
    if (!IsOpenVerb(lpOperation) || !Empty(lpParameters) || !Empty(lpDirectory))
        return Status(SE_ERR_NOASSOC);
    if (Empty(lpFile)) return Status(SE_ERR_FNF);
    // The file name arrives in the ANSI code page; the child gets it as UTF-8.
    std::string file = qbx::text::Utf16ToUtf8(qbx::text::FromAnsi(lpFile));
    std::string program = "xdg-open";
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    switch (error) {
        case 0: break;
        case ENOENT:
        case ENOTDIR: return Status(SE_ERR_FNF);
        case EACCES:
        case EPERM:
        case ENOEXEC: return Status(SE_ERR_ACCESSDENIED);
        default: return Status(SE_ERR_OOM);
    }
    // Not waited for: a detached waiter reaps the child whenever it ends, so no zombie stays.
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child still runs and is reaped when the process ends.
    }
    return Status(kStarted);
}
