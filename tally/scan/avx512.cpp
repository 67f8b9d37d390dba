// The block scanner with AVX-512 (BW, VBMI, VBMI2). Built with those
// enabled, so it is called only after the processor was seen to have them
// (x86.cpp), and only by 64-bit programs. A compare gives a mask of 64
// bytes at once, and the values are packed under a mask by one instruction
// (compress).
#include "scan/scan.h"

#include <cstring>
#include <immintrin.h>

namespace tally::scan {

namespace {

#include "bits.h"

__m512i splat(char c) { return _mm512_set1_epi8(c); }

struct Set {
    using Block = __m512i;

    static Block load(const char* p) { return _mm512_loadu_si512(p); }
    static std::uint64_t eq(const Block& v, char c) { return _mm512_cmpeq_epi8_mask(v, splat(c)); }
    static std::uint64_t within(const Block& v, char lo, char hi) {
        return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, splat(lo)), splat(static_cast<char>(hi - lo)));
    }

    struct Values {
        __m512i v;
    };

    static Values values(const char* p) {
        // By a digit's value, in each lane of 16: ten times it, and a
        // hundred times it, saturating.
        alignas(64) static const unsigned char table[2][64] = {
            {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0,
             0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0},
            {0, 100, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0,
             0, 100, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0,
             0, 100, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0,
             0, 100, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0}};
        const __m512i two = _mm512_sub_epi8(load(p - 2), splat('0'));
        const std::uint64_t digit_two = _mm512_cmple_epu8_mask(two, splat(9));
        const __m512i tens = _mm512_maskz_shuffle_epi8(digit_two, _mm512_load_si512(table[0]), two);
        const __m512i hundreds = _mm512_maskz_shuffle_epi8(digit_two, _mm512_load_si512(table[1]), digit_values(load(p - 3)));
        return {_mm512_adds_epu8(_mm512_add_epi8(digit_values(load(p - 1)), tens), hundreds)};
    }

    static std::uint64_t above(const Values& v, unsigned char n) {
        return _mm512_cmpgt_epu8_mask(v.v, splat(static_cast<char>(n)));
    }

    static constexpr bool packs = true;
    static unsigned char* pack(const Values& v, std::uint64_t at, unsigned char* out) {
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(at, v.v));
        return out + __builtin_popcountll(at);
    }

    static __m512i digit_values(__m512i v) {
        const __m512i d = _mm512_sub_epi8(v, splat('0'));
        return _mm512_maskz_mov_epi8(_mm512_cmple_epu8_mask(d, splat(9)), d);
    }
};

#include "judge.h"

}  // namespace

const char* avx512_scan(const char* p, const char* end, Tables& tables, LineEnds& lines, Sink& sink) {
    return scan(p, end, tables, lines, sink);
}
const char* avx512_cross(const char* p, const char* end, Entry& e) { return cross(p, end, e); }

}  // namespace tally::scan
