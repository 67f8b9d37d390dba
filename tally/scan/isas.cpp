#include "scan/isas.h"

namespace tally::scan {

// Each set's scanner, defined in its own file (swar.cpp, avx2.cpp, ...),
// which is built only with that set's instructions.
Scanner swar_scanner();
Scanner sse2_scanner();
Scanner ssse3_scanner();
Scanner avx2_scanner();
Scanner avx512_scanner();
Scanner neon_scanner();

// Whether the processor has the x86 sets (cpu_x86.cpp).
bool has_sse2();
bool has_ssse3();
bool has_avx2();
bool has_avx512();

namespace {

// Returns the portable reading's scanner: no fast path, the counter reads
// each byte.
Scanner portable_scanner() { return {nullptr, cross_bytes, false}; }

bool always() { return true; }

// The sets, slowest first. A set is its source file in this folder, its
// row here, and the line of CMakeLists.txt that builds the file for the
// processors that may have the set and defines TALLY_ISA_<NAME> here;
// doc/design.md ("Scanners") lists every file a new one touches.
constexpr Isa table[] = {
    {"portable", "", always, portable_scanner},
    {"swar", "", always, swar_scanner},
#ifdef TALLY_ISA_SSE2
    {"sse2", "sse2", has_sse2, sse2_scanner},
#endif
#ifdef TALLY_ISA_SSSE3
    {"ssse3", "ssse3", has_ssse3, ssse3_scanner},
#endif
#ifdef TALLY_ISA_AVX2
    {"avx2", "avx2 popcnt bmi1", has_avx2, avx2_scanner},
#endif
#ifdef TALLY_ISA_AVX512
    {"avx512", "avx512bw avx512vbmi avx512_vbmi2", has_avx512, avx512_scanner},
#endif
#ifdef TALLY_ISA_NEON
    {"neon", "asimd", always, neon_scanner},  // every 64-bit Arm processor has it
#endif
};

}  // namespace

IsaList isas() { return {table, sizeof table / sizeof table[0]}; }

const Isa* named(std::string_view text) {
    for (const Isa& isa : isas())
        if (text == isa.name) return &isa;
    return nullptr;
}

const Isa& fastest() {
    static const Isa& best = fastest(*(isas().end() - 1));
    return best;
}

const Isa& fastest(const Isa& cap) {
    const Isa* found = isas().begin();
    for (const Isa& isa : isas())
        if (&isa <= &cap && isa.present()) found = &isa;
    return *found;
}

}  // namespace tally::scan
