// Reading the options record beside many settings of other plug-ins, the way the plug-in reads
// it: the settings code loaded as a module from a scratch folder (so "Plugins.ini" is beside
// it), over a scratch hive. Each benchmark runs at several sizes and reports its complexity.
//   ReadOptionsIni/N       N foreign entries (100 per section) ahead of the record in Plugins.ini
//   ReadOptionsRegistry/N  N foreign values beside the record in the plug-ins key
//   ListIniSections/N      the section names of a Plugins.ini with N sections
//   WriteOptionsIni, WriteOptionsRegistry
//                          one write of the record, as the settings dialog's OK does it
//                          (each registry call opens and closes its own connection to the hive)
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix_handles.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry_hive.h"
#include "tests/settings/settings_probe.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char kKeyPath[] = "Software\\Kestrane Software\\Quillbox\\Plugins";

// A scratch folder with the settings module copied into it and the hive beside it.
class Scratch {
public:
    Scratch() : folder_("qbx-bench") {
        fs::copy_file(QBX_SETTINGS_PROBE, folder_ / "glyvel.qbx");
        ::setenv("QBX_REGISTRY", folder_.File("registry.sqlite").c_str(), 1);
        module_.reset(::dlopen(folder_.File("glyvel.qbx").c_str(), RTLD_NOW | RTLD_LOCAL));
        if (!module_) std::abort();
        auto entry = reinterpret_cast<const SettingsProbe* (*)()>(
            ::dlsym(module_.get(), QBX_SETTINGS_PROBE_ENTRY));
        if (entry == nullptr) std::abort();
        store_ = entry();
    }
    const SettingsProbe& store() const { return *store_; }
    std::string Ini() const { return folder_.File("Plugins.ini"); }

    static void SetText(const char* name, const std::string& text) {
        qbx::registry::Key key;
        if (qbx::registry::Key::Create(HKEY_CURRENT_USER, kKeyPath, key) != ERROR_SUCCESS)
            std::abort();
        RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
    }

private:
    qbx::testing::TempDir folder_;  // outlives the module loaded from it
    qbx::UniqueModule module_;
    const SettingsProbe* store_ = nullptr;
};

void WriteIni(const std::string& path, int sections, int keysPerSection, bool withRecord) {
    std::ofstream out(path, std::ios::binary);
    for (int s = 0; s < sections; ++s) {
        out << "[Plugin" << s << "]\r\n";
        for (int k = 0; k < keysPerSection; ++k) out << "Key" << k << "=value " << s << "\r\n";
    }
    if (withRecord) out << "[Glyphveil]\r\nOptions=+FILL,+ADR=ivan@example.ru\r\n";
}

void Check(bool ok, benchmark::State& state) {
    if (!ok) state.SkipWithError("the record did not read back");
}

void BM_ReadOptionsIni(benchmark::State& state) {
    Scratch scratch;
    Scratch::SetText("AllAtFile", "1");
    const int entries = static_cast<int>(state.range(0));
    WriteIni(scratch.Ini(), entries / 100, 100, true);
    Check(scratch.store().readOptions().address == u"ivan@example.ru", state);
    for (auto _ : state) benchmark::DoNotOptimize(scratch.store().readOptions());
    state.SetComplexityN(entries);
}
BENCHMARK(BM_ReadOptionsIni)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)
    ->Unit(benchmark::kMicrosecond)->Complexity();

void BM_ReadOptionsRegistry(benchmark::State& state) {
    Scratch scratch;
    Scratch::SetText("AllAtFile", "0");
    const int values = static_cast<int>(state.range(0));
    {
        // One transaction per value would take long to set up; the hive is filled in one.
        qbx::registry::Key key;
        if (qbx::registry::Key::Create(HKEY_CURRENT_USER, kKeyPath, key) != ERROR_SUCCESS)
            std::abort();
        for (int v = 0; v < values; ++v) {
            const std::string name = "Foreign" + std::to_string(v);
            RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("x"),
                           2);
        }
    }
    Scratch::SetText("Options", "+FILL,+ADR=ivan@example.ru");
    Check(scratch.store().readOptions().address == u"ivan@example.ru", state);
    for (auto _ : state) benchmark::DoNotOptimize(scratch.store().readOptions());
    state.SetComplexityN(values);
}
BENCHMARK(BM_ReadOptionsRegistry)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)
    ->Unit(benchmark::kMicrosecond)->Complexity();

void BM_ListIniSections(benchmark::State& state) {
    Scratch scratch;
    const int sections = static_cast<int>(state.range(0));
    WriteIni(scratch.Ini(), sections, 1, false);
    std::vector<char> buffer(static_cast<std::size_t>(sections) * 16 + 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetPrivateProfileStringA(
            nullptr, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()),
            scratch.Ini().c_str()));
    }
    state.SetComplexityN(sections);
}
BENCHMARK(BM_ListIniSections)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)
    ->Unit(benchmark::kMicrosecond)->Complexity();

void BM_WriteOptions(benchmark::State& state, const char* allAtFile) {
    Scratch scratch;
    Scratch::SetText("AllAtFile", allAtFile);
    std::u16string address = u"ivan@example.ru";
    for (auto _ : state) {
        address.back() = address.back() == u'u' ? u'U' : u'u';
        scratch.store().writeOptions(true, true, address);
    }
    Check(scratch.store().readOptions().address == address, state);
}
BENCHMARK_CAPTURE(BM_WriteOptions, Ini, "1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WriteOptions, Registry, "0")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
