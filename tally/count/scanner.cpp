#include "count/scanner.h"

namespace tally {

namespace {

// Adds to `out` what the pairs hold for each slot: the sum of its row and
// of its column. Loops the compiler turns into vector instructions.
void add(const Pairs& pairs, std::uint64_t (&out)[slot_count]) {
    std::uint32_t columns[slot_count] = {};  // at most Pairs::most each
    for (unsigned a = 0; a < slot_count; ++a) {
        std::uint32_t row = 0;
        for (unsigned b = 0; b < slot_count; ++b) {
            row += pairs.count[a][b];
            columns[b] += pairs.count[a][b];
        }
        out[a] += row;
    }
    for (unsigned b = 0; b < slot_count; ++b) out[b] += columns[b];
}

}  // namespace

void Tallies::add_pairs() {
    if (!pairs) return;
    add(*pairs, slots[0]);
    *pairs = Pairs{};
}

void Tallies::sum(std::uint64_t (&out)[slot_count]) const {
    for (unsigned slot = 0; slot < slot_count; ++slot) out[slot] = slots[0][slot] + slots[1][slot];
    if (pairs && pairs->total > 0) add(*pairs, out);
}

const char* cross_bytes(const char* p, const char* end, Entry& e) {
    for (; p < end && !is_delimiter(static_cast<unsigned char>(*p)); ++p) e.add(*p);
    return p;
}

}  // namespace tally
