// The block scanner with SSSE3: SSE2's registers of 16 bytes, and a byte
// shuffle that looks digits' tens and hundreds up in a table and packs the
// values under a mask.
#include "scan/compare_steps.h"
#include "scan/shuffle_pack.h"
#include "scan/sse.h"

namespace tally::scan {
namespace {

// SSE2's instructions and the byte shuffle.
struct Ssse3 : Sse {
    static Vec shuffle(Vec table, Vec v) { return _mm_shuffle_epi8(table, v); }
};

struct Set : LookupSteps<Ssse3> {
    static constexpr bool packs = true;
    static unsigned char* pack(Vec v, std::uint64_t marks, unsigned char* out) { return pack16(v, marks, out); }
};

}  // namespace
}  // namespace tally::scan

#include "scan/judge.h"

namespace tally::scan {

Scanner ssse3_scanner() { return built_scanner(); }

}  // namespace tally::scan
