// The block scanner with SSE2, which every x86-64 processor has, and the
// choice of AVX2 where the processor has it.
#include "scan.h"

#include <emmintrin.h>

namespace tally::scan {

const char* avx2_scan(const char* p, const char* end, Table* tables, const Odd& odd);  // scan_avx2.cpp

namespace {

#include "scan_blocks.h"

// In each byte, saturating at 255.
__m128i times10(__m128i x) {
    // SSE2 has no byte multiply, so this adds 8x and 2x: 25 gives 250, while 26 passes 255 and
    // stays there.
    const __m128i x2 = _mm_adds_epu8(x, x);
    const __m128i x4 = _mm_adds_epu8(x2, x2);
    return _mm_adds_epu8(_mm_adds_epu8(x4, x4), x2);
}

__m128i digits(const char* p) { return _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0')); }

// Bytes below '0' have wrapped to large values in digits(), so one unsigned test is enough: min(d,
// 9) equals d just for 0 to 9.
__m128i is_digit(__m128i d) { return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d); }

// Each mask byte must be all ones or all zeros, as the compares give, or the two choices would
// mix.
__m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

struct Sse2 {
    static constexpr bool has_values = true;

    // For each byte, the value of up to 3 digits from it; 255 if the
    // digits go on to a fourth, or if the value passes 255.
    static void values(const char* p, unsigned char* out) {
        // The last round loads 16 bytes from p + 51, so 67 bytes must be readable from p.
        for (std::size_t i = 0; i < 64; i += 16) {
            const __m128i d1 = digits(p + i + 1);
            const __m128i d2 = digits(p + i + 2);
            const __m128i two = is_digit(d1);
            const __m128i three = _mm_and_si128(two, is_digit(d2));
            const __m128i four = _mm_and_si128(three, is_digit(digits(p + i + 3)));
            // The first byte is not tested: ':' alone gives 10, so a result has meaning only where
            // a digit stands. "256" goes 2, 25, then 250 + 6, which saturates at 255.
            __m128i v = digits(p + i);
            v = select(two, _mm_adds_epu8(times10(v), d1), v);
            v = select(three, _mm_adds_epu8(times10(v), d2), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(v, four));
        }
    }

    static Block load(const char* p) {
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i ctrl_z = _mm_set1_epi8(0x1A);
        // These compares are signed: bytes from 0x80 up count as negative and fail the lower
        // bounds.
        const __m128i above_8 = _mm_set1_epi8(8);
        const __m128i below_14 = _mm_set1_epi8(14);
        const __m128i below_0 = _mm_set1_epi8('0' - 1);
        const __m128i above_9 = _mm_set1_epi8('9' + 1);
        std::uint64_t delims = 0;
        int z = 0;
        int clean = 0xFFFF;
        for (std::size_t i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const __m128i cz = _mm_cmpeq_epi8(v, ctrl_z);
            const __m128i control = _mm_and_si128(_mm_cmpgt_epi8(v, above_8), _mm_cmplt_epi8(v, below_14));
            const __m128i d = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), cz), control);
            const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, below_0), _mm_cmplt_epi8(v, above_9));
            delims |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(d))} << (16 * i);
            z |= _mm_movemask_epi8(cz);
            // Stays all ones only while each byte is a digit or whitespace; a Ctrl-Z is a
            // delimiter but clears its bit.
            clean &= _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(cz, d), digit));
        }
        return {delims, z != 0, clean == 0xFFFF};
    }
};

const char* sse2_scan(const char* p, const char* end, Table* tables, const Odd& odd) {
    return scan_blocks<Sse2>(p, end, tables, odd);
}

}  // namespace

Fn sse2() { return sse2_scan; }

Fn avx2() {
    // The processor is asked once, on the first call; a null result means AVX2 can't be used.
    static const bool has = __builtin_cpu_supports("avx2");
    return has ? avx2_scan : nullptr;
}

}  // namespace tally::scan
