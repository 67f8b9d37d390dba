// The block scanner with AVX-512 (BW, VBMI, VBMI2), in 64-bit programs: a
// block of 64 bytes is one register, a compare gives its mask at once, and
// the values are packed under a mask by one instruction (compress).
#include "scan/constants.h"

#include <cstdint>
#include <immintrin.h>

namespace tally::scan {
namespace {

inline __m512i splat(char c) { return _mm512_load_si512(constants.splat[static_cast<unsigned char>(c) & 0x7F]); }

// Flags are a mask register, which steps take as they are: a digit's tens
// and hundreds are looked up only where the byte is a digit (a masked
// shuffle).
struct Set {
    using Vec = __m512i;
    using Flags = __mmask64;
    static constexpr unsigned width = 64;

    static Vec load(const char* p) { return _mm512_loadu_si512(p); }
    static Flags equal(Vec v, char c) { return _mm512_cmpeq_epi8_mask(v, splat(c)); }
    static Flags in_range(Vec v, char lo, char hi) {
        return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, splat(lo)), splat(static_cast<char>(hi - lo)));
    }
    static Flags above(Vec v, unsigned char n) { return _mm512_cmpgt_epu8_mask(v, splat(static_cast<char>(n))); }
    static Flags either(Flags f, Flags g) { return f | g; }
    static constexpr bool weighs = false;
    static std::uint64_t bits(Flags f) { return f; }

    static Vec low_four(Vec v) { return _mm512_and_si512(v, splat(0x0F)); }
    static Vec keep(Vec v, Flags f) { return _mm512_maskz_mov_epi8(f, v); }
    static Vec add(Vec a, Vec b) { return _mm512_add_epi8(a, b); }
    static constexpr bool looks_up = true;
    static Vec look_up(const unsigned char* table, Vec v) {
        return _mm512_shuffle_epi8(_mm512_load_si512(table), _mm512_sub_epi8(v, splat('0')));
    }

    static constexpr bool packs = true;
    static unsigned char* pack(Vec v, std::uint64_t marks, unsigned char* out) {
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(marks, v));
        return out + __builtin_popcountll(marks);
    }
};

}  // namespace
}  // namespace tally::scan

#include "scan/judge.h"

namespace tally::scan {

Scanner avx512_scanner() { return built_scanner(); }

}  // namespace tally::scan
