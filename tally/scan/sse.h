// The instructions on a register of 16 bytes that the SSE2 and SSSE3 sets
// make their steps of (compare_steps.h).
#pragma once

#include "scan/constants.h"

#include <emmintrin.h>

namespace tally::scan {
namespace {  // NOLINT: one copy per set's file, each built for its own instructions

struct Sse {
    using Vec = __m128i;
    static constexpr unsigned width = 16;

    static Vec splat(char c) { return aligned(constants.splat[static_cast<unsigned char>(c) & 0x7F]); }
    static Vec load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    // A constant, aligned: an operand the instructions without VEX can take.
    static Vec aligned(const unsigned char* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static Vec sub(Vec a, Vec b) { return _mm_sub_epi8(a, b); }
    static Vec add(Vec a, Vec b) { return _mm_add_epi8(a, b); }
    static Vec min(Vec a, Vec b) { return _mm_min_epu8(a, b); }
    static Vec max(Vec a, Vec b) { return _mm_max_epu8(a, b); }
    static Vec cmpeq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    static Vec and_(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static Vec or_(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static int movemask(Vec v) { return _mm_movemask_epi8(v); }
};

}  // namespace
}  // namespace tally::scan
