// Quillbox's start-up with ten good plug-in modules, each a module of its own (its own class id),
// after one start has met them all (registered them and, where the host remembers modules it has
// probed, probed them):
//   ListPlugins10   `quillbox --list-plugins`, the whole program from exec to exit
//   LoadPlugins10   the host's discovery and loading (LoadPlugins) in this process, the modules
//                   unloaded again after each round
// Measured on one machine (RelWithDebInfo, median of 10 runs): before modules were probed,
// ListPlugins10 33.6 ms and LoadPlugins10 10.6 ms; with the file check, the probe and its
// memory (all ten remembered) 32.9 ms (0.98x) and 11.7 ms (1.10x). The goal is 1.2x at most.
// Every round checks that all ten were loaded, so a start that lost modules cannot look fast.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/plugins.h"
#include "platform/posix_handles.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kModules = 10;

// A scratch home: the ten modules in plugins/, the hive, the cache and config folders.
class Scratch {
public:
    Scratch() : folder_("qbx-startup-bench") {
        fs::create_directories(plugins());
        for (int i = 0; i < kModules; ++i) {
            const std::string name = "good" + std::to_string(i) + ".qbx";
            fs::copy_file(fs::path(QBX_BENCH_MODULES) / name, plugins() / name);
        }
        Set("HOME", folder_.path());
        Set("XDG_CACHE_HOME", folder_ / "cache");
        Set("XDG_CONFIG_HOME", folder_ / "config");
        Set("XDG_DATA_HOME", folder_ / "data");
        Set("QBX_REGISTRY", folder_ / "registry.sqlite");
        Set("QUILLBOX_PLUGIN_PATH", plugins());
    }
    fs::path plugins() const { return folder_ / "plugins"; }

private:
    static void Set(const char* name, const fs::path& value) {
        ::setenv(name, value.c_str(), 1);
    }
    qbx::testing::TempDir folder_;
};

// Runs `quillbox --list-plugins`; the number of lines it printed, or -1 when it failed.
int ListPlugins() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    qbx::UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string program = QBX_QUILLBOX;
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--list-plugins"),
                    nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.reset();
    if (spawned != 0) return -1;
    int lines = 0;
    char buffer[4096];
    for (ssize_t n; (n = ::read(readEnd.get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0) break;
        for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return lines;
}

void BM_ListPlugins10(benchmark::State& state) {
    const Scratch scratch;
    if (ListPlugins() != kModules) {  // the first start, which meets the modules
        state.SkipWithError("quillbox --list-plugins did not list the ten modules");
        return;
    }
    for (auto _ : state) {
        if (ListPlugins() != kModules) {
            state.SkipWithError("quillbox --list-plugins did not list the ten modules");
            return;
        }
    }
}
BENCHMARK(BM_ListPlugins10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The discovery as quillbox runs it (each module probed by quillbox itself unless remembered),
// without the process around it.
qbx::host::PluginSet Load() {
    const std::vector<fs::path> folders = qbx::host::PluginFolders(fs::path(QBX_QUILLBOX).parent_path());
    qbx::modules::ProbeSettings probe;
    probe.program = QBX_QUILLBOX;
    probe.arguments = {qbx::modules::kProbeOption};
    probe.memory = qbx::modules::DefaultProbeMemoryFile();
    return qbx::host::LoadPlugins(folders, 1, probe);
}

void BM_LoadPlugins10(benchmark::State& state) {
    const Scratch scratch;
    if (FAILED(CoInitialize(nullptr))) {
        state.SkipWithError("CoInitialize failed");
        return;
    }
    if (Load().plugins.size() != kModules) {
        state.SkipWithError("LoadPlugins did not load the ten modules");
    } else {
        for (auto _ : state) {
            const std::size_t loaded = Load().plugins.size();
            CoFreeUnusedLibraries();
            if (loaded != kModules) {
                state.SkipWithError("LoadPlugins did not load the ten modules");
                break;
            }
        }
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
}
BENCHMARK(BM_LoadPlugins10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
