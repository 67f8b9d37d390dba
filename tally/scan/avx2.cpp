// The block scanner with AVX2. Built with AVX2 enabled, so it is called only
// after the processor was seen to have it (x86.cpp).
#include "scan.h"

#include <immintrin.h>

namespace tally::scan {

namespace {

#include "blocks.h"

// In each byte, saturating at 255.
__m256i times10(__m256i x) {
    const __m256i x2 = _mm256_adds_epu8(x, x);
    const __m256i x4 = _mm256_adds_epu8(x2, x2);
    return _mm256_adds_epu8(_mm256_adds_epu8(x4, x4), x2);
}

__m256i is_digit(__m256i d) { return _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d); }

// Whitespace and Ctrl-Z.
__m256i is_delim(__m256i v) {
    const __m256i control = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(13)),
                                                _mm256_cmpgt_epi8(v, _mm256_set1_epi8(8)));
    return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')),
                                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x1A))),
                           control);
}

__m256i loadu(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

struct Avx2 {
    using Block = ::tally::scan::Block;
    static constexpr bool has_values = true;

    // For each byte, the value of the entry starting there when it is 1 to
    // 3 digits and a delimiter; otherwise more than 100 (255, or the value
    // saturating at 255).
    static void values(const char* p, unsigned char* out) {
        const __m256i zero = _mm256_set1_epi8('0');
        for (std::size_t i = 0; i < 64; i += 32) {
            const __m256i b1 = loadu(p + i + 1);
            const __m256i b2 = loadu(p + i + 2);
            const __m256i b3 = loadu(p + i + 3);
            const __m256i d0 = _mm256_sub_epi8(loadu(p + i), zero);
            const __m256i d1 = _mm256_sub_epi8(b1, zero);
            const __m256i d2 = _mm256_sub_epi8(b2, zero);
            const __m256i two = is_digit(d1);
            const __m256i three = _mm256_and_si256(two, is_digit(d2));
            __m256i v = d0;
            v = _mm256_blendv_epi8(v, _mm256_adds_epu8(times10(v), d1), two);
            v = _mm256_blendv_epi8(v, _mm256_adds_epu8(times10(v), d2), three);
            // The byte after the digits: a delimiter, or the entry isn't plain.
            const __m256i after = _mm256_blendv_epi8(is_delim(b1), _mm256_blendv_epi8(is_delim(b2), is_delim(b3), three), two);
            const __m256i plain = _mm256_and_si256(is_digit(d0), after);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(v, _mm256_andnot_si256(plain, _mm256_set1_epi8(-1))));
        }
    }

    static Block load(const char* p) {
        std::uint64_t delims = 0;
        int z = 0;
        for (std::size_t i = 0; i < 64; i += 32) {
            const __m256i v = loadu(p + i);
            delims |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(is_delim(v)))} << i;
            z |= _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x1A)));
        }
        return {delims, z != 0};
    }
};

}  // namespace

const char* avx2_scan(const char* p, const char* end, Tables& tables, Sink& sink) {
    return scan_blocks<Avx2>(p, end, tables, sink);
}

}  // namespace tally::scan
