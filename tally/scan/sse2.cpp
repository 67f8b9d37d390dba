// The block scanner with SSE2, which every x86-64 processor has and a
// 32-bit one may lack: a block of 64 bytes is four registers of 16.
#include "scan/compare_steps.h"
#include "scan/sse.h"

namespace tally::scan {
namespace {

// No byte shuffle: a digit's tens and hundreds are computed, not looked
// up, and the values can't be packed under a mask, only stored whole.
struct Set : CompareSteps<Sse> {
    static constexpr bool looks_up = false;
    static Flags both(Flags f, Flags g) { return _mm_and_si128(f, g); }
    // No byte passes 255, so none shifts into the next (of a pair of 16 bits).
    static Vec shift_up(Vec v, int n) { return _mm_slli_epi16(v, n); }
    static constexpr bool packs = false;
    static void store(Vec v, unsigned char* out) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }
};

}  // namespace
}  // namespace tally::scan

#include "scan/judge.h"

namespace tally::scan {

Scanner sse2_scanner() { return built_scanner(); }

}  // namespace tally::scan
