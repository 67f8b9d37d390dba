// The block scanner with SSSE3: SSE2's registers of 16 bytes, and a byte
// shuffle that looks digits' worths up in a table and packs the values
// under a mask.
#include "count/scanner.h"
#include "scan/sets.h"

#include <cstring>
#include <tmmintrin.h>

namespace tally::scan {

namespace {

#include "scan/bits.h"
#include "scan/sse.h"
#include "scan/shuffle_pack.h"

struct Set : Sse {
    // By a digit's value: ten times it, and a hundred times it, saturating.
    static Vec tens(Vec v, Flags digit) {
        const __m128i times = _mm_setr_epi8(0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0);
        return _mm_shuffle_epi8(times, _mm_and_si128(_mm_sub_epi8(v, splat('0')), digit));
    }
    static Vec hundreds(Vec v, Flags digit_after) {
        const __m128i times = _mm_setr_epi8(0, 100, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0);
        return _mm_and_si128(_mm_shuffle_epi8(times, ones(v)), digit_after);
    }

    static constexpr bool packs = true;
    static unsigned char* pack(Vec v, std::uint64_t marks, unsigned char* out) { return pack16(v, marks, out); }
};

#include "scan/block.h"
#include "scan/judge.h"

const char* scan_ssse3(const char* p, const char* end, std::uint64_t at, Tallies& tallies, Part& part) {
    return scan(p, end, at, tallies, part);
}
const char* cross_ssse3(const char* p, const char* end, Entry& e) { return cross(p, end, e); }

}  // namespace

Scanner ssse3_scanner() { return {scan_ssse3, cross_ssse3, true}; }

}  // namespace tally::scan
