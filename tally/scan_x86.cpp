// The block scanner with SSE2, which every x86-64 processor has, and the
// choice of AVX2 where the processor has it.
#include "scan.h"

#include <emmintrin.h>

namespace tally::scan {

const char* avx2_scan(const char* p, const char* end, Table* tables);  // scan_avx2.cpp

namespace {

#include "scan_blocks.h"

struct Sse2 {
    static Block load(const char* p) {
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i ctrl_z = _mm_set1_epi8(0x1A);
        const __m128i above_8 = _mm_set1_epi8(8);
        const __m128i below_14 = _mm_set1_epi8(14);
        std::uint64_t delims = 0;
        int z = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const __m128i cz = _mm_cmpeq_epi8(v, ctrl_z);
            const __m128i control = _mm_and_si128(_mm_cmpgt_epi8(v, above_8), _mm_cmplt_epi8(v, below_14));
            const __m128i d = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), cz), control);
            delims |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(d))} << (16 * i);
            z |= _mm_movemask_epi8(cz);
        }
        return {delims, z != 0};
    }
};

const char* sse2_scan(const char* p, const char* end, Table* tables) { return scan_blocks<Sse2>(p, end, tables); }

}  // namespace

Fn sse2() { return sse2_scan; }

Fn avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has ? avx2_scan : nullptr;
}

}  // namespace tally::scan
