// The block scanner with AVX2. Built with AVX2 enabled, so it is called only
// after the processor was seen to have it (x86.cpp). A block is two
// registers of 32 bytes; their masks are taken apart and joined.
#include "scan/scan.h"

#include <cstring>
#include <immintrin.h>

namespace tally::scan {

namespace {

#include "bits.h"

__m256i splat(char c) { return _mm256_set1_epi8(c); }
__m256i loadu(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

std::uint64_t join(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// lo <= each byte <= hi, unsigned.
__m256i in_range(__m256i v, char lo, char hi) {
    const __m256i d = _mm256_sub_epi8(v, splat(lo));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(d, splat(static_cast<char>(hi - lo))), d);
}

// For each byte of mask bits, the places of its set bits, in order: the
// shuffle that packs the bytes it marks among eight.
struct Packing {
    unsigned char places[256][8];
    unsigned char count[256];
};

constexpr Packing packing() {
    Packing t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned n = 0;
        for (unsigned i = 0; i < 8; ++i)
            if (m >> i & 1) t.places[m][n++] = static_cast<unsigned char>(i);
        t.count[m] = static_cast<unsigned char>(n);
    }
    return t;
}

constexpr Packing pack = packing();

// The bytes of `value` that `at` marks, written at out, in order, eight at
// a time; returns where the next go.
unsigned char* packed(__m128i value, std::uint32_t at, unsigned char* out) {
    for (unsigned i = 0; i < 16; i += 8, at >>= 8, value = _mm_srli_si128(value, 8)) {
        const unsigned m = at & 0xFF;
        const __m128i places = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pack.places[m]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(value, places));
        out += pack.count[m];
    }
    return out;
}

struct Set {
    struct Block {
        __m256i low, high;
    };

    static Block load(const char* p) { return {loadu(p), loadu(p + 32)}; }
    static std::uint64_t eq(const Block& v, char c) {
        return join(_mm256_cmpeq_epi8(v.low, splat(c)), _mm256_cmpeq_epi8(v.high, splat(c)));
    }
    static std::uint64_t within(const Block& v, char lo, char hi) {
        return join(in_range(v.low, lo, hi), in_range(v.high, lo, hi));
    }

    struct Values {
        __m256i low, high;
    };

    static Values values(const char* p) { return {last_three(p), last_three(p + 32)}; }

    static std::uint64_t above(const Values& v, unsigned char n) {
        const __m256i more = splat(static_cast<char>(n + 1));
        return join(_mm256_cmpeq_epi8(_mm256_max_epu8(v.low, more), v.low),
                    _mm256_cmpeq_epi8(_mm256_max_epu8(v.high, more), v.high));
    }

    static constexpr bool packs = true;
    static unsigned char* pack(const Values& v, std::uint64_t at, unsigned char* out) {
        out = packed(_mm256_castsi256_si128(v.low), static_cast<std::uint32_t>(at), out);
        out = packed(_mm256_extracti128_si256(v.low, 1), static_cast<std::uint32_t>(at >> 16), out);
        out = packed(_mm256_castsi256_si128(v.high), static_cast<std::uint32_t>(at >> 32), out);
        return packed(_mm256_extracti128_si256(v.high, 1), static_cast<std::uint32_t>(at >> 48), out);
    }

    // Of 32 bytes from p, as values() has it.
    static __m256i last_three(const char* p) {
        // By a digit's value, in each lane of 16: ten times it, and a
        // hundred times it, saturating.
        const __m256i ten_times = _mm256_setr_epi8(0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0,  //
                                                   0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0);
        const __m256i hundred_times = _mm256_setr_epi8(0, 100, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0,  //
                                                       0, 100, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0);
        const __m256i two = _mm256_sub_epi8(loadu(p - 2), splat('0'));
        const __m256i digit_two = _mm256_cmpeq_epi8(_mm256_min_epu8(two, splat(9)), two);
        const __m256i tens = _mm256_shuffle_epi8(ten_times, _mm256_and_si256(two, digit_two));
        const __m256i hundreds = _mm256_and_si256(_mm256_shuffle_epi8(hundred_times, digit_values(loadu(p - 3))), digit_two);
        return _mm256_adds_epu8(_mm256_add_epi8(digit_values(loadu(p - 1)), tens), hundreds);
    }

    static __m256i digit_values(__m256i v) {
        const __m256i d = _mm256_sub_epi8(v, splat('0'));
        return _mm256_and_si256(d, _mm256_cmpeq_epi8(_mm256_min_epu8(d, splat(9)), d));
    }
};

#include "judge.h"

}  // namespace

const char* avx2_scan(const char* p, const char* end, Tables& tables, LineEnds& lines, Sink& sink) {
    return scan(p, end, tables, lines, sink);
}
const char* avx2_cross(const char* p, const char* end, Entry& e) { return cross(p, end, e); }

}  // namespace tally::scan
