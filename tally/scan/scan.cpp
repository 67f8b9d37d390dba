/*
 * Maps an instruction set to its name and its scanner, and picks the quickest one usable here.
 * Availability is decided by scanner() alone, which available() and both forms of fastest() go
 * through. The searches for the fastest keep the last hit, so the order of slowest_first decides
 * the winner.
 */
#include "scan/scan.h"

#include "scan/sets.h"

namespace tally::scan {

namespace {

// Returns the set's place in slowest_first.
unsigned rank(Isa isa) {
    unsigned i = 0;
    while (slowest_first[i] != isa) ++i;
    return i;
}

}  // namespace

const char* name(Isa isa) {
    switch (isa) {
    case Isa::portable: return "portable";
    case Isa::swar: return "swar";
    case Isa::sse2: return "sse2";
    case Isa::ssse3: return "ssse3";
    case Isa::avx2: return "avx2";
    case Isa::avx512: return "avx512";
    }
    return "?";
}

std::optional<Isa> named(std::string_view text) {
    for (Isa isa : slowest_first)
        if (text == name(isa)) return isa;
    return std::nullopt;
}

std::optional<Scanner> scanner(Isa isa) {
    switch (isa) {
    case Isa::portable: return Scanner{nullptr, cross_bytes, false};
    case Isa::swar: return swar_scanner();
    default: return x86_scanner(isa);
    }
}

bool available(Isa isa) { return scanner(isa).has_value(); }

Isa fastest() {
    // Worked out on the first call and kept; later calls probe nothing.
    static const Isa best = [] {
        Isa found = Isa::portable;
        for (Isa isa : slowest_first)
            if (available(isa)) found = isa;
        return found;
    }();
    return best;
}

Isa fastest(Isa cap) {
    Isa found = Isa::portable;
    // With cap ssse3 (rank 3), avx2 (rank 4) is passed over even if available.
    for (Isa isa : slowest_first)
        if (rank(isa) <= rank(cap) && available(isa)) found = isa;
    return found;
}

}  // namespace tally::scan
