// The block scanner with SSE2, which every x86-64 processor has and a 32-bit
// one may lack, and the choice of SSE2 and AVX2 where the processor has them.
// A 32-bit build compiles this file alone with SSE2 (and avx2.cpp with
// AVX2): the functions that choose use none of it.
#include "scan.h"

#include <emmintrin.h>

namespace tally::scan {

const char* avx2_scan(const char* p, const char* end, Tables& tables, Sink& sink);  // avx2.cpp
const char* avx512_scan(const char* p, const char* end, Tables& tables, Sink& sink);  // avx512.cpp
const char* avx512_cross(const char* p, const char* end, Entry& e);

namespace {

#include "blocks.h"

// In each byte, saturating at 255.
__m128i times10(__m128i x) {
    const __m128i x2 = _mm_adds_epu8(x, x);
    const __m128i x4 = _mm_adds_epu8(x2, x2);
    return _mm_adds_epu8(_mm_adds_epu8(x4, x4), x2);
}

__m128i is_digit(__m128i d) { return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d); }

// Whitespace and Ctrl-Z.
__m128i is_delim(__m128i v) {
    const __m128i control = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(8)), _mm_cmplt_epi8(v, _mm_set1_epi8(14)));
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x1A))),
                        control);
}

__m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

__m128i loadu(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

struct Sse2 {
    using Block = ::tally::scan::Block;
    static constexpr bool has_values = true;

    // For each byte, the value of the entry starting there when it is 1 to
    // 3 digits and a delimiter; otherwise more than 100 (255, or the value
    // saturating at 255).
    static void values(const char* p, unsigned char* out) {
        const __m128i zero = _mm_set1_epi8('0');
        for (std::size_t i = 0; i < 64; i += 16) {
            const __m128i b1 = loadu(p + i + 1);
            const __m128i b2 = loadu(p + i + 2);
            const __m128i b3 = loadu(p + i + 3);
            const __m128i d0 = _mm_sub_epi8(loadu(p + i), zero);
            const __m128i d1 = _mm_sub_epi8(b1, zero);
            const __m128i d2 = _mm_sub_epi8(b2, zero);
            const __m128i two = is_digit(d1);
            const __m128i three = _mm_and_si128(two, is_digit(d2));
            __m128i v = d0;
            v = select(two, _mm_adds_epu8(times10(v), d1), v);
            v = select(three, _mm_adds_epu8(times10(v), d2), v);
            // The byte after the digits: a delimiter, or the entry isn't plain.
            const __m128i after = select(two, select(three, is_delim(b3), is_delim(b2)), is_delim(b1));
            const __m128i plain = _mm_and_si128(is_digit(d0), after);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(v, _mm_andnot_si128(plain, _mm_set1_epi8(-1))));
        }
    }

    static Block load(const char* p) {
        std::uint64_t delims = 0;
        int z = 0;
        for (std::size_t i = 0; i < 64; i += 16) {
            const __m128i v = loadu(p + i);
            delims |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(is_delim(v)))} << i;
            z |= _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x1A)));
        }
        return {delims, z != 0};
    }
};

const char* sse2_scan(const char* p, const char* end, Tables& tables, Sink& sink) {
    return scan_blocks<Sse2>(p, end, tables, sink);
}

}  // namespace

Scanner sse2() {
    static const bool has = sizeof(void*) >= 8 || __builtin_cpu_supports("sse2");
    return has ? Scanner{sse2_scan, cross_words, margin} : Scanner{};
}

// Not in a 32-bit program: no processor here runs one with AVX-512 to test it.
Scanner avx512() {
    static const bool has = sizeof(void*) >= 8 && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
    return has ? Scanner{avx512_scan, avx512_cross, 64, true} : Scanner{};
}

Scanner avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has ? Scanner{avx2_scan, cross_words, margin} : Scanner{};
}

}  // namespace tally::scan
