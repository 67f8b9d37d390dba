// Writes pseudo-random entries of one shape (data.h) to standard output;
// the same arguments give the same bytes.
//
//   make_data COUNT [SEED [SHAPE [BYTES]]]
//
// COUNT entries, or fewer: once BYTES bytes are written it stops at the
// next line end. The output ends with a line end. SHAPE is one of those in
// data.h, lines by default.
#include "data.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace bench_data;

namespace {

bool flush(std::string& out) {
    const bool ok = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    Shape shape = Shape::lines;
    if (argc < 2 || argc > 5 || (argc > 3 && !parse_shape(argv[3], shape))) {
        std::fprintf(stderr, "usage: %s COUNT [SEED [SHAPE [BYTES]]]\nshapes:", argv[0]);
        for (const char* name : shape_names) std::fprintf(stderr, " %s", name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    const std::uint64_t count = std::strtoull(argv[1], nullptr, 10);
    Random rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
    const std::uint64_t bytes = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : UINT64_MAX;
    std::uint64_t written = 0;
    std::string out;
    for (std::uint64_t i = 0; i < count; ++i) {
        put_entry(out, shape, rng);
        const char* after = delimiter(shape, i, count);
        const bool line_end = *after != ' ';
        out += after;
        if (line_end && written + out.size() >= bytes) break;
        if (out.size() >= (1 << 16)) {
            written += out.size();
            if (!flush(out)) return 1;
        }
    }
    return flush(out) ? 0 : 1;
}
