// The block scanner with AVX2: a block of 64 bytes is two registers of 32,
// and the byte shuffle looks digits' tens and hundreds up and packs
// values, within each half of 16.
#include "scan/compare_steps.h"
#include "scan/constants.h"
#include "scan/shuffle_pack.h"

#include <immintrin.h>

namespace tally::scan {
namespace {

// The instructions on a register of 32 bytes that the steps are made of
// (compare_steps.h); the byte shuffle works in each half of 16.
struct Avx2 {
    using Vec = __m256i;
    static constexpr unsigned width = 32;

    static Vec splat(char c) { return aligned(constants.splat[static_cast<unsigned char>(c) & 0x7F]); }
    static Vec load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Vec aligned(const unsigned char* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
    static Vec sub(Vec a, Vec b) { return _mm256_sub_epi8(a, b); }
    static Vec add(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
    static Vec min(Vec a, Vec b) { return _mm256_min_epu8(a, b); }
    static Vec max(Vec a, Vec b) { return _mm256_max_epu8(a, b); }
    static Vec cmpeq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    static Vec and_(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    static Vec or_(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static int movemask(Vec v) { return _mm256_movemask_epi8(v); }
    static Vec shuffle(Vec table, Vec v) { return _mm256_shuffle_epi8(table, v); }
};

struct Set : LookupSteps<Avx2> {
    static constexpr bool packs = true;
    static unsigned char* pack(Vec v, std::uint64_t marks, unsigned char* out) {
        out = pack16(_mm256_castsi256_si128(v), marks, out);
        return pack16(_mm256_extracti128_si256(v, 1), marks >> 16, out);
    }
};

}  // namespace
}  // namespace tally::scan

#include "scan/judge.h"

namespace tally::scan {

Scanner avx2_scanner() { return built_scanner(); }

}  // namespace tally::scan
