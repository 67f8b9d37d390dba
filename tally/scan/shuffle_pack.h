// Packing the bytes a mask marks with SSSE3's byte shuffle (which AVX2
// also has), sixteen at a time.
#pragma once

#include "scan/pack_table.h"

#include <cstdint>
#include <tmmintrin.h>

namespace tally::scan {
namespace {  // NOLINT: one copy per set's file, each built for its own instructions

// Writes the bytes of `value` that the low 16 bits of `marks` mark, in
// order, from out on; returns where the next go. One shuffle packs each
// half of eight in place, its control made of the two halves' places from
// the table; the halves are then stored one after the other.
inline unsigned char* pack16(__m128i value, std::uint64_t marks, unsigned char* out) {
    const unsigned low = marks & 0xFF;
    const unsigned high = marks >> 8 & 0xFF;
    const __m128i places = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(shuffles.places[0][low])),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shuffles.places[1][high])));
    const __m128i packed = _mm_shuffle_epi8(value, places);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    out += shuffles.count[low];
    _mm_storeh_pd(reinterpret_cast<double*>(out), _mm_castsi128_pd(packed));
    return out + shuffles.count[high];
}

}  // namespace
}  // namespace tally::scan
