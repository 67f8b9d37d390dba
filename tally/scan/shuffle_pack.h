// Packing the bytes a mask marks with SSSE3's byte shuffle (which AVX2
// also has), eight at a time.
#pragma once

#include "scan/pack_table.h"

#include <cstdint>
#include <tmmintrin.h>

namespace tally::scan {
namespace {  // NOLINT: one copy per set's file, each built for its own instructions

// Writes the bytes of `value` that the low 16 bits of `marks` mark, in
// order, from out on, eight at a time; returns where the next go.
inline unsigned char* pack16(__m128i value, std::uint64_t marks, unsigned char* out) {
    for (unsigned i = 0; i < 16; i += 8, marks >>= 8, value = _mm_srli_si128(value, 8)) {
        const unsigned m = marks & 0xFF;
        const __m128i places = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shuffles.places[m]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(value, places));
        out += shuffles.count[m];
    }
    return out;
}

}  // namespace
}  // namespace tally::scan
