// The block scanner with AVX2. Built with AVX2 enabled, so it is called only
// after the processor was seen to have it (scan_x86.cpp).
#include "scan.h"

#include <immintrin.h>

namespace tally::scan {

namespace {

#include "scan_blocks.h"

struct Avx2 {
    static Block load(const char* p) {
        const __m256i space = _mm256_set1_epi8(' ');
        const __m256i ctrl_z = _mm256_set1_epi8(0x1A);
        const __m256i above_8 = _mm256_set1_epi8(8);
        const __m256i above_13 = _mm256_set1_epi8(13);
        std::uint64_t delims = 0;
        int z = 0;
        for (int i = 0; i < 2; ++i) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
            const __m256i cz = _mm256_cmpeq_epi8(v, ctrl_z);
            const __m256i control = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, above_13), _mm256_cmpgt_epi8(v, above_8));
            const __m256i d = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, space), cz), control);
            delims |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(d))} << (32 * i);
            z |= _mm256_movemask_epi8(cz);
        }
        return {delims, z != 0};
    }
};

}  // namespace

const char* avx2_scan(const char* p, const char* end, Table* tables) { return scan_blocks<Avx2>(p, end, tables); }

}  // namespace tally::scan
