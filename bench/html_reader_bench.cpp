// protect on pages nested deeper and deeper: the time per byte stays the same (O(N)), where a
// reader that walks a tree or scans the stack per tag grows with the square of the depth.
#include <benchmark/benchmark.h>

#include <string>

#include "site/html_protect.h"

namespace {

std::string Nested(const char* open, const char* close, int depth) {
    std::string page = "<a href=\"mailto:deep@example.org\">";
    for (int i = 0; i < depth; ++i) page += open;
    page += "Write to me";
    for (int i = 0; i < depth; ++i) page += close;
    return page + "</a>";
}

void Protect(benchmark::State& state, const char* open, const char* close) {
    const std::string page = Nested(open, close, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(glyphveil::ProtectHtml(page, false));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.SetComplexityN(state.range(0));
}

void BM_NestedSpan(benchmark::State& state) { Protect(state, "<span>", "</span>"); }
void BM_NestedDiv(benchmark::State& state) { Protect(state, "<div>", "</div>"); }
void BM_NestedSvg(benchmark::State& state) { Protect(state, "<svg><g>", "</g></svg>"); }
void BM_NestedTableCells(benchmark::State& state) { Protect(state, "<table><tr><td>", "</td></tr></table>"); }

BENCHMARK(BM_NestedSpan)->RangeMultiplier(4)->Range(5000, 320000)->Complexity(benchmark::oN);
BENCHMARK(BM_NestedDiv)->RangeMultiplier(4)->Range(5000, 320000)->Complexity(benchmark::oN);
BENCHMARK(BM_NestedSvg)->RangeMultiplier(4)->Range(5000, 320000)->Complexity(benchmark::oN);
BENCHMARK(BM_NestedTableCells)->RangeMultiplier(4)->Range(5000, 320000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
