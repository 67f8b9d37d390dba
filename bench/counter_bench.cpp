// The counter alone, on in-memory data of a few shapes, fed in pieces the
// size of the program's read buffer; every path side by side.
#include "counter.h"
#include "reader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr std::size_t data_size = 8 << 20;
constexpr std::size_t piece = 1 << 17;

std::string make(const char* shape) {
    std::mt19937 rng(42);
    const std::string kind = shape;
    std::string s;
    while (s.size() < data_size) {
        const unsigned v = rng() % 101;
        if (kind == "lines") {
            s += std::to_string(v) + "\n";
        } else if (kind == "spaces") {
            s += std::to_string(v) + " ";
        } else if (kind == "crlf") {
            s += std::to_string(v) + "\r\n";
        } else {  // mixed: mostly plain, some of everything else
            static const char* const odd[] = {"+7", "-3", "007", "150", "x", "7.5", "-0", "4294967303"};
            s += rng() % 5 ? std::to_string(v) : odd[rng() % 8];
            s += rng() % 3 ? " " : "\n";
        }
    }
    return s;
}

void count(benchmark::State& state, tally::Isa isa, const char* shape) {
    if (!tally::scan::available(isa)) {
        state.SkipWithError("not available on this machine");
        return;
    }
    const std::string data = make(shape);
    for (auto _ : state) {
        tally::Counter counter(isa);
        for (std::size_t at = 0; at < data.size(); at += piece)
            counter.feed(data.data() + at, std::min(piece, data.size() - at));
        benchmark::DoNotOptimize(counter.part());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// A UTF-16 file (little-endian, with its mark): read in order, the
// decoding in front of the counter, and the line numbers; against the
// counter alone on the same text in UTF-8 (lines/...).
void count_utf16(benchmark::State& state, const char* shape) {
    const std::string text = make(shape);
    std::string data = "\xFF\xFE";
    for (char c : text) {
        data += c;
        data += '\0';
    }
    for (auto _ : state) {
        tally::InOrder in(tally::scan::fastest());
        for (std::size_t at = 0; at < data.size(); at += piece) in.feed(data.data() + at, std::min(piece, data.size() - at));
        benchmark::DoNotOptimize(in.finish(true, 0, false));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void register_all() {
    for (const char* shape : {"lines", "crlf"})
        benchmark::RegisterBenchmark((std::string("utf16le_") + shape + "/fastest").c_str(), count_utf16, shape);
    for (const char* shape : {"lines", "spaces", "crlf", "mixed"})
        for (tally::Isa isa : tally::scan::all_isas)
            benchmark::RegisterBenchmark((std::string(shape) + "/" + tally::scan::name(isa)).c_str(), count, isa, shape);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--paths") {  // what this machine has
        std::printf("fastest %s; available:", tally::scan::name(tally::scan::fastest()));
        for (tally::Isa isa : tally::scan::all_isas)
            if (tally::scan::available(isa)) std::printf(" %s", tally::scan::name(isa));
        std::printf("\n");
        return 0;
    }
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
