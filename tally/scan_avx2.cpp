// The block scanner with AVX2. Built with AVX2 enabled, so it is called only
// after the processor was seen to have it (scan_x86.cpp).
#include "scan.h"

#include <immintrin.h>

namespace tally::scan {

namespace {

#include "scan_blocks.h"

// In each byte, saturating at 255.
__m256i times10(__m256i x) {
    const __m256i x2 = _mm256_adds_epu8(x, x);
    const __m256i x4 = _mm256_adds_epu8(x2, x2);
    return _mm256_adds_epu8(_mm256_adds_epu8(x4, x4), x2);
}

__m256i digits(const char* p) {
    return _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), _mm256_set1_epi8('0'));
}

__m256i is_digit(__m256i d) { return _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d); }

struct Avx2 {
    static constexpr bool has_values = true;

    // For each byte, the value of up to 3 digits from it; 255 if the
    // digits go on to a fourth, or if the value passes 255.
    static void values(const char* p, unsigned char* out) {
        for (std::size_t i = 0; i < 64; i += 32) {
            const __m256i d1 = digits(p + i + 1);
            const __m256i d2 = digits(p + i + 2);
            const __m256i two = is_digit(d1);
            const __m256i three = _mm256_and_si256(two, is_digit(d2));
            const __m256i four = _mm256_and_si256(three, is_digit(digits(p + i + 3)));
            __m256i v = digits(p + i);
            v = _mm256_blendv_epi8(v, _mm256_adds_epu8(times10(v), d1), two);
            v = _mm256_blendv_epi8(v, _mm256_adds_epu8(times10(v), d2), three);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(v, four));
        }
    }

    static Block load(const char* p) {
        const __m256i space = _mm256_set1_epi8(' ');
        const __m256i ctrl_z = _mm256_set1_epi8(0x1A);
        const __m256i above_8 = _mm256_set1_epi8(8);
        const __m256i above_13 = _mm256_set1_epi8(13);
        const __m256i below_0 = _mm256_set1_epi8('0' - 1);
        const __m256i above_9 = _mm256_set1_epi8('9');
        std::uint64_t delims = 0;
        int z = 0;
        int clean = -1;
        for (std::size_t i = 0; i < 2; ++i) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
            const __m256i cz = _mm256_cmpeq_epi8(v, ctrl_z);
            const __m256i control = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, above_13), _mm256_cmpgt_epi8(v, above_8));
            const __m256i d = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, space), cz), control);
            const __m256i digit = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, above_9), _mm256_cmpgt_epi8(v, below_0));
            delims |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(d))} << (32 * i);
            z |= _mm256_movemask_epi8(cz);
            clean &= _mm256_movemask_epi8(_mm256_or_si256(_mm256_andnot_si256(cz, d), digit));
        }
        return {delims, z != 0, clean == -1};
    }
};

}  // namespace

const char* avx2_scan(const char* p, const char* end, Table* tables, const Odd& odd) {
    return scan_blocks<Avx2>(p, end, tables, odd);
}

}  // namespace tally::scan
