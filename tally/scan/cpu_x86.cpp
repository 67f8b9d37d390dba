// Which x86 instruction sets the processor has, asked once for each. Built
// for the oldest processor of its kind: only the scanners' own files use
// the sets.
namespace tally::scan {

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

}  // namespace tally::scan
