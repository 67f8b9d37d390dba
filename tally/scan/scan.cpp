#include "scan.h"

#include <algorithm>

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
    for (unsigned a = 0; a < slots; ++a) {
        std::uint64_t row = 0;
        for (unsigned b = 0; b < slots; ++b) {
            row += pairs[a][b];
            single[0][b] += pairs[a][b];
        }
        single[0][a] += row;
    }
    std::fill(&pairs[0][0], &pairs[0][0] + slots * slots, std::uint16_t{0});
    paired = 0;
}

std::uint64_t Tables::sum(unsigned slot) const { return single[0][slot] + single[1][slot]; }

const char* cross_bytes(const char* p, const char* end, Entry& e) {
    for (; p < end && !is_delimiter(static_cast<unsigned char>(*p)); ++p) e.add(*p);
    return p;
}

}  // namespace tally::scan
