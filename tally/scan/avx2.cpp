// The block scanner with AVX2: a block of 64 bytes is two registers of 32,
// and the byte shuffle looks digits' worths up and packs values, within
// each half of 16.
#include "count/scanner.h"
#include "scan/sets.h"

#include <cstring>
#include <immintrin.h>

namespace tally::scan {

namespace {

#include "scan/bits.h"
#include "scan/shuffle_pack.h"

inline __m256i splat(char c) { return _mm256_set1_epi8(c); }

struct Set {
    using Vec = __m256i;
    using Flags = __m256i;  // 0xFF or 0 in each byte
    static constexpr unsigned width = 32;

    static Vec load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Flags equal(Vec v, char c) { return _mm256_cmpeq_epi8(v, splat(c)); }
    static Flags in_range(Vec v, char lo, char hi) {
        const __m256i d = _mm256_sub_epi8(v, splat(lo));
        return _mm256_cmpeq_epi8(_mm256_min_epu8(d, splat(static_cast<char>(hi - lo))), d);
    }
    static Flags above(Vec v, unsigned char n) {
        return _mm256_cmpeq_epi8(_mm256_max_epu8(v, splat(static_cast<char>(n + 1))), v);
    }
    static std::uint64_t bits(Flags f) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(f)); }

    static Vec ones(Vec v) {
        const __m256i d = _mm256_sub_epi8(v, splat('0'));
        return _mm256_and_si256(d, _mm256_cmpeq_epi8(_mm256_min_epu8(d, splat(9)), d));
    }
    // By a digit's value, in each half: ten times it, and a hundred times
    // it, saturating.
    static Vec tens(Vec v, Flags digit) {
        const __m256i times = _mm256_setr_epi8(0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0,  //
                                               0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0);
        return _mm256_shuffle_epi8(times, _mm256_and_si256(_mm256_sub_epi8(v, splat('0')), digit));
    }
    static Vec hundreds(Vec v, Flags digit_after) {
        const __m256i times = _mm256_setr_epi8(0, 100, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0,  //
                                               0, 100, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0);
        return _mm256_and_si256(_mm256_shuffle_epi8(times, ones(v)), digit_after);
    }
    static Vec add(Vec a, Vec b) { return _mm256_adds_epu8(a, b); }

    static constexpr bool packs = true;
    static unsigned char* pack(Vec v, std::uint64_t marks, unsigned char* out) {
        out = pack16(_mm256_castsi256_si128(v), marks, out);
        return pack16(_mm256_extracti128_si256(v, 1), marks >> 16, out);
    }
};

#include "scan/block.h"
#include "scan/judge.h"

const char* scan_avx2(const char* p, const char* end, std::uint64_t at, Tallies& tallies, Part& part) {
    return scan(p, end, at, tallies, part);
}
const char* cross_avx2(const char* p, const char* end, Entry& e) { return cross(p, end, e); }

}  // namespace

Scanner avx2_scanner() { return {scan_avx2, cross_avx2, true}; }

}  // namespace tally::scan
