// The block scanner with SSE2, which every x86-64 processor has and a
// 32-bit one may lack: a block of 64 bytes is four registers of 16.
#include "count/scanner.h"
#include "scan/constants.h"
#include "scan/sets.h"

#include <cstring>
#include <emmintrin.h>

namespace tally::scan {

namespace {

#include "scan/bits.h"
#include "scan/compare_steps.h"
#include "scan/sse.h"

// No byte shuffle: a digit's worth is computed by adding, not looked up,
// and the values can't be packed under a mask, only stored whole.
struct Set : CompareSteps<Sse> {
    static Vec tens(Vec v, Flags digit) {
        const __m128i d = _mm_and_si128(_mm_sub_epi8(v, splat('0')), digit);
        const __m128i twice = _mm_add_epi8(d, d);
        const __m128i four = _mm_add_epi8(twice, twice);
        return _mm_add_epi8(_mm_add_epi8(four, four), twice);
    }
    // 100 for a 1, 255 for more (add() saturates).
    static Vec hundreds(Vec v, Flags digit_after) {
        const __m128i d = ones(v);
        const __m128i one = _mm_and_si128(_mm_cmpeq_epi8(d, splat(1)), splat(100));
        return _mm_and_si128(digit_after, _mm_or_si128(one, _mm_cmpgt_epi8(d, splat(1))));
    }

    static constexpr bool packs = false;
    static void store(Vec v, unsigned char* out) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }
};

#include "scan/block.h"
#include "scan/judge.h"

}  // namespace

Scanner sse2_scanner() { return built_scanner(); }

}  // namespace tally::scan
