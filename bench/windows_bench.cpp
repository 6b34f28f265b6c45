// The windows with the Qt back end (offscreen unless QT_QPA_PLATFORM says otherwise):
// - Plugin's road to the encoder window on screen (build, load, show modally), against a bare Qt
//   dialog with as many widgets built and shown the same way;
// - encoding a 100k-character text in the shown window, the encoder pumping the window's
//   messages after every character, against the bare encoder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "encoder/mailto_encoder.h"
#include "forms/decode_window.h"
#include "platform/ui/message_pump.h"
#include "platform/registry/registry_hive.h"
#include "settings/settings_store.h"

namespace {

using qbx::forms::FrmDeCode;

const std::u16string kText(100000, u'x');

// Ends a modal showing as soon as its loop runs.
void EndWhenShown(std::function<void()> end) { QTimer::singleShot(0, std::move(end)); }

void BM_PluginToWindowShown(benchmark::State& state) {
    for (auto _ : state) {
        FrmDeCode window;  // built and loaded afresh, as on the first Plugin call
        window.form().Load();
        window.txtAddr.SetText(u"a@b");
        window.txtText.SetText(u"text");
        EndWhenShown([&] { window.form().Hide(); });
        benchmark::DoNotOptimize(window.ShowModal());
        state.PauseTiming();
        window.form().Unload();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PluginToWindowShown)->Unit(benchmark::kMillisecond);

// A later Plugin call: the window stayed loaded while hidden, so it is only shown again.
void BM_PluginShowsTheKeptWindowAgain(benchmark::State& state) {
    FrmDeCode window;
    window.form().Load();
    for (auto _ : state) {
        window.txtAddr.SetText(u"a@b");
        window.txtText.SetText(u"text");
        EndWhenShown([&] { window.form().Hide(); });
        benchmark::DoNotOptimize(window.ShowModal());
    }
}
BENCHMARK(BM_PluginShowsTheKeptWindowAgain)->Unit(benchmark::kMillisecond);

void BM_BareQtDialogShown(benchmark::State& state) {
    for (auto _ : state) {
        QDialog dialog(nullptr, Qt::FramelessWindowHint);
        dialog.setFixedSize(250, 176);
        for (int i = 0; i < 2; ++i) (new QLineEdit(&dialog))->setGeometry(44, 21 + 20 * i, 202, 19);
        (new QPlainTextEdit(&dialog))->setGeometry(44, 83, 201, 69);
        for (int i = 0; i < 5; ++i) (new QPushButton("Button", &dialog))->setGeometry(6 + 40 * i, 155, 35, 19);
        EndWhenShown([&] { dialog.hide(); });
        benchmark::DoNotOptimize(dialog.exec());
    }
}
BENCHMARK(BM_BareQtDialogShown)->Unit(benchmark::kMillisecond);

void BM_EncodeInTheShownWindow(benchmark::State& state) {
    FrmDeCode w;
    w.form().Load();
    w.txtAddr.SetText(u"a@b");
    w.txtText.SetText(kText);
    // The iterations run inside the modal showing, where the Qt pump is installed, once the
    // window has been painted as the user sees it before pressing the button.
    EndWhenShown([&] {
        QCoreApplication::processEvents();
        for (auto _ : state) {
            w.cmdCrypt.NotifyAccessKeyPress(0);  // the button's Click
            benchmark::DoNotOptimize(w.txtResult.Text().size());
        }
        w.form().Hide();
    });
    w.ShowModal();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kText.size()));
}
BENCHMARK(BM_EncodeInTheShownWindow)->Unit(benchmark::kMillisecond)->Iterations(2);

// The encoder with the window's pump but without the boxes: what pumping after every character
// costs while the window is shown.
void BM_EncodeWithTheWindowsPump(benchmark::State& state) {
    FrmDeCode window;
    window.form().Load();
    EndWhenShown([&] {
        for (auto _ : state) {
            benchmark::DoNotOptimize(qbx::encoder::EncodeMailtoLink(
                u"a@b", kText, [] { qbx::ui::ProcessPendingMessages(); }));
        }
        window.form().Hide();
    });
    window.ShowModal();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kText.size()));
}
BENCHMARK(BM_EncodeWithTheWindowsPump)->Unit(benchmark::kMillisecond);

void BM_BareEncoder(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(qbx::encoder::EncodeMailtoLink(u"a@b", kText));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kText.size()));
}
BENCHMARK(BM_BareEncoder)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Settings in a registry of the benchmark's own.
    const std::string hive = "/tmp/windows_bench_" + std::to_string(::getpid()) + ".sqlite";
    ::setenv("QBX_REGISTRY", hive.c_str(), 1);
    qbx::settings::RegWriteString(HKEY_CURRENT_USER, u"AllAtFile", u"0");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(hive.c_str());
    return 0;
}
