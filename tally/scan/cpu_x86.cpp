// Which x86 instruction sets the processor has, asked once, and their
// scanners. Built for the oldest processor of its kind: only the scanners'
// own files use the sets.
#include "scan/sets.h"

namespace tally::scan {

namespace {

// Every x86-64 processor has SSE2; a 32-bit one may lack it.
bool has_sse2() {
    static const bool has = sizeof(void*) >= 8 || __builtin_cpu_supports("sse2");
    return has;
}

bool has_ssse3() {
    static const bool has = has_sse2() && __builtin_cpu_supports("ssse3");
    return has;
}

// avx2.cpp is also built with the instructions for counting bits that every
// processor with AVX2 has.
bool has_avx2() {
    static const bool has =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
    return has;
}

// Not in a 32-bit program: no processor here runs one with AVX-512 to test it.
bool has_avx512() {
    static const bool has = sizeof(void*) >= 8 && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
    return has;
}

}  // namespace

std::optional<Scanner> x86_scanner(Isa isa) {
    switch (isa) {
    case Isa::sse2: return has_sse2() ? std::optional<Scanner>(sse2_scanner()) : std::nullopt;
    case Isa::ssse3: return has_ssse3() ? std::optional<Scanner>(ssse3_scanner()) : std::nullopt;
    case Isa::avx2: return has_avx2() ? std::optional<Scanner>(avx2_scanner()) : std::nullopt;
    case Isa::avx512: return has_avx512() ? std::optional<Scanner>(avx512_scanner()) : std::nullopt;
    default: return std::nullopt;
    }
}

}  // namespace tally::scan
