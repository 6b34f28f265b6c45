// Quillbox's start-up with ten good plug-in modules, each a module of its own (its own class id),
// after one start has met them all (registered them and, where the host remembers modules it has
// probed, probed them):
//   ListPlugins10   `quillbox --list-plugins`, the whole program from exec to exit
//   LoadPlugins10   the host's discovery and loading (LoadPlugins) in this process, the modules
//                   unloaded again after each round
// and with modules that fail their probe (DllRegisterServer fails), against none at all:
//   ListPluginsNone        `quillbox --list-plugins` with an empty module folder
//   ListPlugins300Failing  the same with 300 failing modules, after a start that probed them
// Measured on one machine (RelWithDebInfo, median of 10 runs): before modules were probed,
// ListPlugins10 33.6 ms and LoadPlugins10 10.6 ms; with the file check, the probe and its
// memory (all ten remembered) 32.9 ms (0.98x) and 11.7 ms (1.10x). The goal is 1.2x at most.
// Every round checks that all ten were loaded, so a start that lost modules cannot look fast.
// Failing modules used to be probed at every start (300 of them: 6 to 7 s); their failures are
// remembered now. Measured on a shared machine (RelWithDebInfo, medians of 15, five runs at
// load averages of 8 to 20): ListPluginsNone 7.7 to 9.4 ms, ListPlugins300Failing 8.9 to
// 11.1 ms, ratios 1.04x, 1.06x, 1.10x, 1.17x and 1.22x (`perf stat -r 20`: 10.45 against 9.59
// ms, 1.09x); the spread is the machine's. The goal is 1.2x at most.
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
#include <string_view>
#include <vector>

#include "host/plugins.h"
#include "platform/posix_handles.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kModules = 10;
constexpr int kFailing = 300;

// A scratch home: `good` of the good modules and `failing` copies of the failing one in
// plugins/, the hive, the cache and config folders.
class Scratch {
public:
    explicit Scratch(int good = kModules, int failing = 0) : folder_("qbx-startup-bench") {
        fs::create_directories(plugins());
        for (int i = 0; i < good; ++i) {
            const std::string name = "good" + std::to_string(i) + ".qbx";
            fs::copy_file(fs::path(QBX_BENCH_MODULES) / name, plugins() / name);
        }
        for (int i = 0; i < failing; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "failing%03d.qbx", i);
            fs::copy_file(fs::path(QBX_BENCH_MODULES) / "failing.qbx", plugins() / name);
        }
        Set("HOME", folder_.path());
        Set("XDG_CACHE_HOME", folder_ / "cache");
        Set("XDG_CONFIG_HOME", folder_ / "config");
        Set("XDG_DATA_HOME", folder_ / "data");
        Set("XDG_STATE_HOME", folder_ / "state");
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

struct Listing {
    int listed = -1;   // modules listed on standard output; -1 when quillbox failed
    int skipped = 0;   // "skipped plug-in module" lines on standard error
};

// Runs `quillbox --list-plugins` and counts what it said.
Listing ListPlugins() {
    Listing listing;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return listing;
    qbx::UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDERR_FILENO);
    const std::string program = QBX_QUILLBOX;
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--list-plugins"),
                    nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.reset();
    if (spawned != 0) return listing;
    std::string output;
    char buffer[65536];
    for (ssize_t n; (n = ::read(readEnd.get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return listing;
    }
    listing.listed = 0;
    for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string_view line(output.data() + start, end - start);
        if (line.starts_with("quillbox: skipped plug-in module ")) {
            ++listing.skipped;
        } else {
            ++listing.listed;
        }
    }
    return listing;
}

// Times `quillbox --list-plugins` after a first start; each round must list `listed` modules
// and name `skipped` others.
void TimeListing(benchmark::State& state, int listed, int skipped) {
    auto right = [&](const Listing& l) { return l.listed == listed && l.skipped == skipped; };
    if (!right(ListPlugins())) {  // the first start, which meets the modules
        state.SkipWithError("quillbox --list-plugins did not name the modules");
        return;
    }
    for (auto _ : state) {
        if (!right(ListPlugins())) {
            state.SkipWithError("quillbox --list-plugins did not name the modules");
            return;
        }
    }
}

void BM_ListPlugins10(benchmark::State& state) {
    const Scratch scratch;
    TimeListing(state, kModules, 0);
}
BENCHMARK(BM_ListPlugins10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListPluginsNone(benchmark::State& state) {
    const Scratch scratch(0, 0);
    TimeListing(state, 0, 0);
}
BENCHMARK(BM_ListPluginsNone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListPlugins300Failing(benchmark::State& state) {
    const Scratch scratch(0, kFailing);
    TimeListing(state, 0, kFailing);
}
BENCHMARK(BM_ListPlugins300Failing)->Unit(benchmark::kMillisecond)->UseRealTime();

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
