#include "scan/scan.h"

#include <cstring>
#include <iterator>

namespace tally::scan {

Scanner get(Isa isa) {
    switch (isa) {
    case Isa::portable: return {nullptr, cross_bytes};
    case Isa::swar: return swar();
    case Isa::sse2: return sse2();
    case Isa::avx2: return avx2();
    case Isa::avx512: return avx512();
    }
    return {};
}

bool available(Isa isa) { return isa == Isa::portable || get(isa).count != nullptr; }

Isa fastest() {
    static const Isa best = fastest(std::end(all_isas)[-1]);
    return best;
}

Isa fastest(Isa cap) {
    Isa found = Isa::portable;
    for (Isa isa : all_isas)  // from slowest to fastest
        if (isa <= cap && available(isa)) found = isa;
    return found;
}

bool named(const char* text, Isa& isa) {
    for (Isa each : all_isas) {
        if (std::strcmp(text, name(each)) == 0) {
            isa = each;
            return true;
        }
    }
    return false;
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

namespace {

// What the pairs hold for each slot, added to `out`: the sum of its row and
// of its column. Loops the compiler turns into vector instructions.
void add(const Pairs& pairs, std::uint64_t (&out)[slots]) {
    std::uint32_t columns[slots] = {};  // at most Pairs::most each
    for (unsigned a = 0; a < slots; ++a) {
        std::uint32_t row = 0;
        for (unsigned b = 0; b < slots; ++b) {
            row += pairs.count[a][b];
            columns[b] += pairs.count[a][b];
        }
        out[a] += row;
    }
    for (unsigned b = 0; b < slots; ++b) out[b] += columns[b];
}

}  // namespace

void Tables::add_pairs() {
    if (!pairs) return;
    add(*pairs, single[0]);
    *pairs = Pairs{};
}

void Tables::sums(std::uint64_t (&out)[slots]) const {
    for (unsigned slot = 0; slot < slots; ++slot) out[slot] = single[0][slot] + single[1][slot];
    if (pairs && pairs->total > 0) add(*pairs, out);
}

const char* cross_bytes(const char* p, const char* end, Entry& e) {
    for (; p < end && !is_delimiter(static_cast<unsigned char>(*p)); ++p) e.add(*p);
    return p;
}

}  // namespace tally::scan
