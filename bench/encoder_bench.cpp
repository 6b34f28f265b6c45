// Encoder throughput. The streaming benchmarks report, besides their time, how many times
// slower they are than writing the same number of bytes to the same file in the same run
// ("x_write_bound"); run with --benchmark_repetitions to get the median of several runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "site/relink.h"
#include "encoder/link_writer.h"
#include "encoder/mailto_encoder.h"
#include "platform/posix_handles.h"
#include "platform/text/codepage.h"

namespace {

// The scratch file, written whole.
class ScratchSink : public qbx::encoder::ByteSink {
public:
    explicit ScratchSink(int fd) : fd_(fd) {}
    void Write(std::string_view bytes) override {
        if (!qbx::WriteAll(fd_, bytes)) std::abort();
    }

private:
    int fd_;
};

constexpr std::size_t kCharacters = 8 * 1024 * 1024;

// Russian and English, as the plug-in's users write.
std::u16string TextOf(std::size_t characters) {
    const std::u16string piece = u"Напишите мне письмо, please write to me soon! ";
    std::u16string text;
    while (text.size() < characters) text += piece;
    text.resize(characters);
    return text;
}

std::u16string LongAddress() {
    std::u16string address = u"mailto:";
    while (address.size() < 256 * 1024) address += u"ivan.petrov%20x%2.5y%&H41%1e3@example.ru,";
    return address;
}

// A scratch file that the streaming benchmarks write to, emptied before each run.
class ScratchFile {
public:
    ScratchFile() {
        char name[] = "/tmp/glyphveil_bench_XXXXXX";
        fd_.reset(mkstemp(name));
        if (!fd_) std::abort();
        unlink(name);
    }
    int Rewind() const {
        if (ftruncate(fd_.get(), 0) != 0 || lseek(fd_.get(), 0, SEEK_SET) != 0) std::abort();
        return fd_.get();
    }
    std::size_t Size() const { return static_cast<std::size_t>(lseek(fd_.get(), 0, SEEK_END)); }

private:
    qbx::UniqueFd fd_;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The write bound: `bytes` written from a reused buffer of the writer's size.
double TimeOfWriting(const ScratchFile& file, std::size_t bytes) {
    static const std::string block(qbx::encoder::LinkWriter::kDefaultCapacity, 'x');
    const int fd = file.Rewind();
    const auto start = std::chrono::steady_clock::now();
    while (bytes > 0) {
        const std::size_t n = bytes < block.size() ? bytes : block.size();
        if (write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::abort();
        bytes -= n;
    }
    return Seconds(start);
}

// Runs `encode(fd)` against the write bound of its output; manual time is the encoder's.
template <class Encode>
void AgainstWriteBound(benchmark::State& state, std::size_t inputBytes, Encode encode) {
    ScratchFile file;
    double encodeTotal = 0, writeTotal = 0;
    for (auto _ : state) {
        const int fd = file.Rewind();
        const auto start = std::chrono::steady_clock::now();
        encode(fd);
        const double encodeTime = Seconds(start);
        state.SetIterationTime(encodeTime);
        encodeTotal += encodeTime;
        state.PauseTiming();
        writeTotal += TimeOfWriting(file, file.Size());
        state.ResumeTiming();
    }
    state.counters["x_write_bound"] = encodeTotal / writeTotal;
    state.counters["output_MB"] = static_cast<double>(file.Size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputBytes));
}

// glyphveil relink's path: a UTF-8 selection holding one link with 8 Mi characters of text.
void BM_RelinkStream(benchmark::State& state) {
    const std::string selection =
        "<p><a href=\"mailto:ivan@example.ru\">" + qbx::text::Utf16ToUtf8(TextOf(kCharacters)) +
        "</a></p>\n";
    AgainstWriteBound(state, selection.size(), [&](int fd) {
        ScratchSink sink(fd);
        qbx::encoder::LinkWriter out(sink);
        glyphveil::RelinkSelection(selection, {}, out);
    });
}
BENCHMARK(BM_RelinkStream)->UseManualTime()->Unit(benchmark::kMillisecond);

// The plug-in's path without a callback, streamed: UTF-16 text of 8 Mi characters.
void BM_WriteLinkUtf16Stream(benchmark::State& state) {
    const std::u16string text = TextOf(kCharacters);
    AgainstWriteBound(state, text.size() * sizeof(char16_t), [&](int fd) {
        ScratchSink sink(fd);
        qbx::encoder::LinkWriter out(sink);
        qbx::encoder::WriteLinkOpening(out, u"ivan@example.ru");
        out.References(text);
        qbx::encoder::WriteLinkClosing(out);
        out.Flush();
    });
}
BENCHMARK(BM_WriteLinkUtf16Stream)->UseManualTime()->Unit(benchmark::kMillisecond);

// The window's form: the whole link as one UTF-16 string.
void BM_EncodeText(benchmark::State& state) {
    const std::u16string text = TextOf(1u << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qbx::encoder::EncodeMailtoLink(u"a@b", text));
    }
    state.SetBytesProcessed(state.iterations() * text.size() * sizeof(char16_t));
}
BENCHMARK(BM_EncodeText)->Unit(benchmark::kMillisecond);

void BM_EncodeTextWithCallback(benchmark::State& state) {
    const std::u16string text = TextOf(1u << 20);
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
