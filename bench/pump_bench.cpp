// The message pump with nothing pending: 100k calls, as an encoding of 100k characters makes
// them. The installed Qt pump against calling processEvents every time and against no pump at
// all (what ProcessPendingMessages itself costs). Compare with encoder_bench: 100k characters
// of BM_EncodeText take about a fifth of its time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "platform/ui/message_pump.h"
#include "platform/ui/qt/control_host.h"

namespace {

constexpr int kCalls = 100000;

void EnsureApp() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "pump_bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    benchmark::DoNotOptimize(app);
}

void BM_QtPump100k(benchmark::State& state) {
    EnsureApp();
    qbx::ui::InstallQtMessagePump();
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i) qbx::ui::ProcessPendingMessages();
    qbx::ui::SetMessagePump(nullptr);
}
BENCHMARK(BM_QtPump100k)->Unit(benchmark::kMillisecond);

void BM_ProcessEventsEveryCall100k(benchmark::State& state) {
    EnsureApp();
    qbx::ui::ScopedMessagePump pump([] { QCoreApplication::processEvents(); });
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i) qbx::ui::ProcessPendingMessages();
}
BENCHMARK(BM_ProcessEventsEveryCall100k)->Unit(benchmark::kMillisecond);

void BM_NoPump100k(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i) qbx::ui::ProcessPendingMessages();
}
BENCHMARK(BM_NoPump100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
