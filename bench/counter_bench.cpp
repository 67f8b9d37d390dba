// The counter alone, on in-memory data of each shape (data.h), copied in
// pieces into a buffer the size of the program's read buffer, as reading
// the file does, and fed; every instruction set side by side.
#include "count/counter.h"
#include "data.h"
#include "read/reader.h"
#include "scan/isas.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::size_t data_size = 8 << 20;
constexpr std::size_t piece = 1 << 17;

std::string make(bench_data::Shape shape) {
    bench_data::Random rng(2026);
    std::string s;
    for (std::uint64_t i = 0; s.size() < data_size; ++i) {
        bench_data::put_entry(s, shape, rng);
        s += bench_data::delimiter(shape, i, UINT64_MAX);
    }
    return s;
}

void count(benchmark::State& state, const tally::scan::Isa* isa, bench_data::Shape shape) {
    if (!isa->present()) {
        state.SkipWithError("not available on this machine");
        return;
    }
    const tally::Scanner scanner = isa->scanner();
    const std::string data = make(shape);
    const std::unique_ptr<char[]> buffer(new char[piece]);
    for (auto _ : state) {
        tally::Counter counter(scanner);
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const std::size_t n = std::min(piece, data.size() - at);
            std::memcpy(buffer.get(), data.data() + at, n);
            counter.feed(buffer.get(), n);
        }
        benchmark::DoNotOptimize(counter.part());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// A UTF-16 file (little-endian, with its mark): read in order, the
// decoding in front of the counter, and the line numbers; against the
// counter alone on the same text in UTF-8 (lines/...).
void count_utf16(benchmark::State& state, bench_data::Shape shape) {
    const std::string text = make(shape);
    std::string data;  // after the mark
    for (char c : text) {
        data += c;
        data += '\0';
    }
    for (auto _ : state) {
        tally::InOrder in(tally::scan::fastest().scanner(), tally::Mark::utf16le);
        for (std::size_t at = 0; at < data.size(); at += piece) in.feed(data.data() + at, std::min(piece, data.size() - at));
        benchmark::DoNotOptimize(in.reading(true, tally::Ending{}));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void register_all() {
    using bench_data::Shape;
    for (Shape shape : {Shape::lines, Shape::crlf})
        benchmark::RegisterBenchmark((std::string("utf16le_") + bench_data::name(shape) + "/fastest").c_str(),
                                     count_utf16, shape);
    for (const char* name : bench_data::shape_names) {
        Shape shape{};
        bench_data::parse_shape(name, shape);
        for (const tally::scan::Isa& isa : tally::scan::isas())
            benchmark::RegisterBenchmark((std::string(name) + "/" + isa.name).c_str(), count, &isa, shape);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--paths") {  // what this machine has
        std::printf("fastest %s; sets:", tally::scan::fastest().name);
        for (const tally::scan::Isa& isa : tally::scan::isas()) std::printf(" %s", isa.name);
        std::printf("; available:");
        for (const tally::scan::Isa& isa : tally::scan::isas())
            if (isa.present()) std::printf(" %s", isa.name);
        std::printf("\n");
        return 0;
    }
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
