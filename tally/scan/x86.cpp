// The block scanner with SSE2, which every x86-64 processor has and a 32-bit
// one may lack, and the choice of SSE2, AVX2 and AVX-512 where the processor
// has them. A 32-bit build compiles this file alone with SSE2 (and avx2.cpp
// with AVX2): the functions that choose use none of it.
#include "scan/scan.h"

#include <cstring>
#include <emmintrin.h>

namespace tally::scan {

const char* avx2_scan(const char* p, const char* end, Tables& tables, LineEnds& lines, Sink& sink);  // avx2.cpp
const char* avx2_cross(const char* p, const char* end, Entry& e);
const char* avx512_scan(const char* p, const char* end, Tables& tables, LineEnds& lines, Sink& sink);  // avx512.cpp
const char* avx512_cross(const char* p, const char* end, Entry& e);

namespace {

#include "bits.h"

__m128i splat(char c) { return _mm_set1_epi8(c); }
__m128i loadu(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// lo <= each byte <= hi, unsigned.
__m128i in_range(__m128i v, char lo, char hi) {
    const __m128i d = _mm_sub_epi8(v, splat(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(d, splat(static_cast<char>(hi - lo))), d);
}

// A block is four registers of 16 bytes; their masks are taken apart and
// joined.
struct Set {
    struct Block {
        __m128i part[4];
    };

    static Block load(const char* p) { return {{loadu(p), loadu(p + 16), loadu(p + 32), loadu(p + 48)}}; }
    static std::uint64_t eq(const Block& v, char c) {
        return join(_mm_cmpeq_epi8(v.part[0], splat(c)), _mm_cmpeq_epi8(v.part[1], splat(c)),
                    _mm_cmpeq_epi8(v.part[2], splat(c)), _mm_cmpeq_epi8(v.part[3], splat(c)));
    }
    static std::uint64_t within(const Block& v, char lo, char hi) {
        return join(in_range(v.part[0], lo, hi), in_range(v.part[1], lo, hi), in_range(v.part[2], lo, hi),
                    in_range(v.part[3], lo, hi));
    }

    struct Values {
        __m128i part[4];
    };

    static Values values(const char* p) {
        return {{last_three(p), last_three(p + 16), last_three(p + 32), last_three(p + 48)}};
    }

    static std::uint64_t above(const Values& v, unsigned char n) {
        const __m128i most = splat(static_cast<char>(n));
        const __m128i zero = _mm_setzero_si128();
        const auto at_most = [&](__m128i x) { return _mm_cmpeq_epi8(_mm_subs_epu8(x, most), zero); };
        return ~join(at_most(v.part[0]), at_most(v.part[1]), at_most(v.part[2]), at_most(v.part[3]));
    }

    static constexpr bool packs = false;
    static void store(const Values& v, unsigned char* all) {
        for (std::size_t i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(all + 16 * i), v.part[i]);
    }

    // Of 16 bytes from p, as values() has it. Ten times a digit by adding,
    // a hundred times it as 100 for a 1 and 255 for more.
    static __m128i last_three(const char* p) {
        const __m128i two = _mm_sub_epi8(loadu(p - 2), splat('0'));
        const __m128i digit_two = _mm_cmpeq_epi8(_mm_min_epu8(two, splat(9)), two);
        const __m128i tens = _mm_and_si128(two, digit_two);
        const __m128i twice = _mm_add_epi8(tens, tens);
        const __m128i eight = _mm_add_epi8(_mm_add_epi8(twice, twice), _mm_add_epi8(twice, twice));
        const __m128i three = digit_values(loadu(p - 3));
        const __m128i hundreds = _mm_and_si128(
            digit_two, _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(three, splat(1)), splat(100)),
                                    _mm_cmpgt_epi8(three, splat(1))));
        return _mm_adds_epu8(_mm_add_epi8(digit_values(loadu(p - 1)), _mm_add_epi8(eight, twice)), hundreds);
    }

    static __m128i digit_values(__m128i v) {
        const __m128i d = _mm_sub_epi8(v, splat('0'));
        return _mm_and_si128(d, _mm_cmpeq_epi8(_mm_min_epu8(d, splat(9)), d));
    }

    static std::uint64_t join(__m128i a, __m128i b, __m128i c, __m128i d) {
        const auto low = static_cast<std::uint32_t>(_mm_movemask_epi8(a) | _mm_movemask_epi8(b) << 16);
        const auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(c) | _mm_movemask_epi8(d) << 16);
        return low | std::uint64_t{high} << 32;
    }
};

#include "judge.h"

const char* sse2_scan(const char* p, const char* end, Tables& tables, LineEnds& lines, Sink& sink) {
    return scan(p, end, tables, lines, sink);
}
const char* sse2_cross(const char* p, const char* end, Entry& e) { return cross(p, end, e); }

}  // namespace

Scanner sse2() {
    static const bool has = sizeof(void*) >= 8 || __builtin_cpu_supports("sse2");
    return has ? Scanner{sse2_scan, sse2_cross, false} : Scanner{};
}

// Not in a 32-bit program: no processor here runs one with AVX-512 to test it.
Scanner avx512() {
    static const bool has = sizeof(void*) >= 8 && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
    return has ? Scanner{avx512_scan, avx512_cross, true} : Scanner{};
}

// avx2.cpp is built with the instructions for counting bits that every
// processor with AVX2 has.
Scanner avx2() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                            __builtin_cpu_supports("bmi");
    return has ? Scanner{avx2_scan, avx2_cross, true} : Scanner{};
}

}  // namespace tally::scan
