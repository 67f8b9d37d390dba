#include "scan.h"

namespace tally::scan {

Scanner get(Isa isa) {
    switch (isa) {
    case Isa::portable: return {nullptr, cross_bytes, 0};
    case Isa::swar: return swar();
    case Isa::sse2: return sse2();
    case Isa::avx2: return avx2();
    case Isa::avx512: return avx512();
    }
    return {};
}

bool available(Isa isa) { return isa == Isa::portable || get(isa).count != nullptr; }

Isa fastest() {
    static const Isa best = [] {
        Isa found = Isa::portable;
        for (Isa isa : all_isas)  // from slowest to fastest
            if (available(isa)) found = isa;
        return found;
    }();
    return best;
}

const char* name(Isa isa) {
    switch (isa) {
    case Isa::portable: return "portable";
    case Isa::swar: return "swar";
    case Isa::sse2: return "sse2";
    case Isa::avx2: return "avx2";
    case Isa::avx512: return "avx512";
    }
    return "?";
}

void Tables::add_pairs() {
    if (!pairs) return;
    for (unsigned a = 0; a < slots; ++a) {
        for (unsigned b = 0; b < slots; ++b) {
            single[0][a] += pairs->count[a][b];
            single[0][b] += pairs->count[a][b];
        }
    }
    *pairs = Pairs{};
}

void Tables::sums(std::uint64_t (&out)[slots]) const {
    for (unsigned slot = 0; slot < slots; ++slot) out[slot] = single[0][slot] + single[1][slot];
    if (!pairs || pairs->total == 0) return;
    for (unsigned a = 0; a < slots; ++a) {
        for (unsigned b = 0; b < slots; ++b) {
            out[a] += pairs->count[a][b];
            out[b] += pairs->count[a][b];
        }
    }
}

const char* cross_bytes(const char* p, const char* end, Entry& e) {
    for (; p < end && !is_delimiter(static_cast<unsigned char>(*p)); ++p) e.add(*p);
    return p;
}

}  // namespace tally::scan
