// The block scanner with AVX2. Built with AVX2 enabled, so it is called only
// after the processor was seen to have it (x86.cpp). A block is two
// registers of 32 bytes; their masks are taken apart and joined.
#include "scan.h"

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

    static unsigned char* values(const char* p, std::uint64_t at, unsigned char* out) {
        const __m256i tens = _mm256_setr_epi8(0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0,  //
                                              0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0);
        for (std::size_t i = 0; i < 64; i += 32) {
            const __m256i value = _mm256_add_epi8(digit_values(loadu(p + i - 1)),
                                                  _mm256_shuffle_epi8(tens, digit_values(loadu(p + i - 2))));
            out = packed(_mm256_castsi256_si128(value), static_cast<std::uint32_t>(at >> i), out);
            out = packed(_mm256_extracti128_si256(value, 1), static_cast<std::uint32_t>(at >> (i + 16)), out);
        }
        return out;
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
