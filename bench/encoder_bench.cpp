// Encoder throughput on large inputs: a 1 MiB link text and a long address full of URL escapes,
// with and without a step callback.
#include <benchmark/benchmark.h>

#include <string>

#include "encoder/mailto_encoder.h"

namespace {

std::u16string MiBOfText() {
    const std::u16string piece = u"Напишите мне, please: 100% \U0001F600 ";
    std::u16string text;
    while (text.size() * sizeof(char16_t) < (1u << 20)) text += piece;
    text.resize((1u << 20) / sizeof(char16_t));
    return text;
}

std::u16string LongAddress() {
    std::u16string address = u"mailto:";
    while (address.size() < 256 * 1024) address += u"ivan.petrov%20x%2.5y%&H41%1e3@example.ru,";
    return address;
}

void BM_EncodeText(benchmark::State& state) {
    const std::u16string text = MiBOfText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(qbx::encoder::EncodeMailtoLink(u"a@b", text));
    }
    state.SetBytesProcessed(state.iterations() * text.size() * sizeof(char16_t));
}
BENCHMARK(BM_EncodeText)->Unit(benchmark::kMillisecond);

void BM_EncodeTextWithCallback(benchmark::State& state) {
    const std::u16string text = MiBOfText();
    long steps = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qbx::encoder::EncodeMailtoLink(u"a@b", text, [&] { ++steps; }));
    }
    benchmark::DoNotOptimize(steps);
    state.SetBytesProcessed(state.iterations() * text.size() * sizeof(char16_t));
}
BENCHMARK(BM_EncodeTextWithCallback)->Unit(benchmark::kMillisecond);

void BM_EncodeAddress(benchmark::State& state) {
    const std::u16string address = LongAddress();
    for (auto _ : state) {
        benchmark::DoNotOptimize(qbx::encoder::EncodeMailtoLink(address, u"x"));
    }
    state.SetBytesProcessed(state.iterations() * address.size() * sizeof(char16_t));
}
BENCHMARK(BM_EncodeAddress)->Unit(benchmark::kMillisecond);

void BM_EncodeAddressWithCallback(benchmark::State& state) {
    const std::u16string address = LongAddress();
    long steps = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qbx::encoder::EncodeMailtoLink(address, u"x", [&] { ++steps; }));
    }
    benchmark::DoNotOptimize(steps);
    state.SetBytesProcessed(state.iterations() * address.size() * sizeof(char16_t));
}
BENCHMARK(BM_EncodeAddressWithCallback)->Unit(benchmark::kMillisecond);

// Many "%" signs each followed by a long run of blanks and digits: the number reader must not
// make the address loop quadratic.
void BM_EncodeAddressOfLongNumbers(benchmark::State& state) {
    std::u16string address;
    while (address.size() < 256 * 1024) address += u"%" + std::u16string(500, u' ') + u"7x";
    for (auto _ : state) {
        benchmark::DoNotOptimize(qbx::encoder::EncodeMailtoLink(address, u""));
    }
    state.SetBytesProcessed(state.iterations() * address.size() * sizeof(char16_t));
}
BENCHMARK(BM_EncodeAddressOfLongNumbers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
