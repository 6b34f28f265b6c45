// The HTML reader of html/ over real pages: the HTML documentation below /usr/share/doc (or the
// folder QBX_BENCH_PAGES names), each page read whole into memory first, then read again and
// again by the tokenizer alone and by the tokenizer with the tree simulator.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/tokenizer.h"
#include "html/tree_shape.h"

namespace {

// The list is built on the first call and kept for the rest of the process, so both benchmarks
// read the same pages. Each calls this before its timed loop, which keeps the disk reads out of
// the measurement.
const std::vector<std::string>& Pages() {
    static const std::vector<std::string> pages = [] {
        const char* folder = std::getenv("QBX_BENCH_PAGES");
        std::vector<std::string> read;
        std::error_code error;
        namespace fs = std::filesystem;
        // With the error_code overloads a missing folder gives an empty list instead of an
        // exception, and a failed step ends the walk with the pages gathered so far.
        for (fs::recursive_directory_iterator it(folder ? folder : "/usr/share/doc", error), end;
             !error && it != end; it.increment(error)) {
            const fs::path& path = it->path();
            const std::string extension = path.extension().string();
            // The comparison is case-sensitive and sees only the last suffix: "a.html.gz" yields
            // ".gz" and is passed over.
            if ((extension != ".html" && extension != ".htm") || !it->is_regular_file(error)) continue;
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            std::string page = std::move(bytes).str();
            // One zero byte anywhere excludes a page, which also drops UTF-16 files with ASCII
            // markup.
            if (page.find('\0') == std::string::npos) read.push_back(std::move(page));
        }
        return read;
    }();
    return pages;
}

std::int64_t TotalBytes() {
    std::int64_t total = 0;
    for (const std::string& page : Pages()) total += static_cast<std::int64_t>(page.size());
    return total;
}

// Does next to nothing per token, so the time is the tokenizer's own; the sum gives the calls a
// result that must be computed.
class NoHandler final : public qbx::html::TokenHandler {
public:
    void Text(qbx::html::Range range, qbx::html::TextKind) override { sum += range.size(); }
    void OnTag(const qbx::html::Tag& tag) override { sum += tag.attributes.size(); }
    // A fixed answer, as no tree is kept here to tell where a CDATA section may stand.
    bool CdataAllowed() override { return false; }
    std::size_t sum = 0;
};

class NoVisitor final : public qbx::html::PageVisitor {
public:
    void Link(const qbx::html::Tag& tag) override { sum += tag.whole.begin; }
    void Text(const qbx::html::TextPiece& piece) override { sum += piece.link; }
    std::size_t sum = 0;
};

void BM_TokenizeDocumentation(benchmark::State& state) {
    // After SkipWithError the loop below runs no iterations.
    if (Pages().empty()) state.SkipWithError("no pages");
    for (auto _ : state) {
        NoHandler handler;
        for (const std::string& page : Pages()) qbx::html::Tokenizer(page).Run(handler);
        benchmark::DoNotOptimize(handler.sum);
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}

// Uses the same pages and byte count as BM_TokenizeDocumentation, so the gap between the two rates
// is the cost of ReadPage beyond bare tokenizing.
void BM_ReadDocumentation(benchmark::State& state) {
    if (Pages().empty()) state.SkipWithError("no pages");
    for (auto _ : state) {
        NoVisitor visitor;
        for (const std::string& page : Pages()) qbx::html::ReadPage(page, visitor);
        benchmark::DoNotOptimize(visitor.sum);
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}

BENCHMARK(BM_TokenizeDocumentation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDocumentation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
