// The block scanner with Advanced SIMD (NEON), which every 64-bit Arm
// processor has: a block of 64 bytes is four registers of 16, and a table
// look-up (TBL) gives digits' tens and hundreds and packs the values under
// a mask, eight at a time.
#include "scan/constants.h"
#include "scan/pack_table.h"

#include <arm_neon.h>
#include <cstdint>

namespace tally::scan {
namespace {

// Bit i of a byte for byte i of eight: the weights that make a mask.
alignas(16) constexpr std::uint8_t bit_weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

inline uint8x16_t splat(char c) { return vdupq_n_u8(static_cast<std::uint8_t>(c)); }

// Writes the bytes of `table` at the eight places of mask byte m, from out
// on; returns where the next go. `from` is 0 for the low half, 8 for the
// high one.
inline unsigned char* pack8(uint8x16_t table, unsigned m, std::uint8_t from, unsigned char* out) {
    const uint8x8_t places = vadd_u8(vld1_u8(shuffles.places[m]), vdup_n_u8(from));
    vst1_u8(out, vqtbl1_u8(table, places));
    return out + shuffles.count[m];
}

// No instruction moves a register's flags to bits: a block's four
// registers are weighed and added in pairs at once (weigh).
struct Set {
    using Vec = uint8x16_t;
    using Flags = uint8x16_t;  // 0xFF or 0 in each byte
    static constexpr unsigned width = 16;

    static Vec load(const char* p) { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)); }
    static Flags equal(Vec v, char c) { return vceqq_u8(v, splat(c)); }
    static Flags in_range(Vec v, char lo, char hi) {
        return vcleq_u8(vsubq_u8(v, splat(lo)), splat(static_cast<char>(hi - lo)));
    }
    static Flags above(Vec v, unsigned char n) { return vcgtq_u8(v, vdupq_n_u8(n)); }
    static Flags either(Flags f, Flags g) { return vorrq_u8(f, g); }
    static constexpr bool weighs = true;
    // Each byte weighed by its bit, then added up in pairs three times:
    // eight bytes make a byte of the mask.
    static std::uint64_t weigh(const Flags* f) {
        const uint8x16_t weight = vld1q_u8(bit_weights);
        const uint8x16_t low = vpaddq_u8(vandq_u8(f[0], weight), vandq_u8(f[1], weight));
        const uint8x16_t high = vpaddq_u8(vandq_u8(f[2], weight), vandq_u8(f[3], weight));
        const uint8x16_t all = vpaddq_u8(low, high);
        return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(all, all)), 0);
    }

    // Without a mask: the flags added up (each is 0xFF, -1 as a byte: at
    // most -4 in a byte, 64 in all once negated), or their largest.
    static unsigned count(const Flags* f) {
        const uint8x16_t sum = vaddq_u8(vaddq_u8(f[0], f[1]), vaddq_u8(f[2], f[3]));
        return vaddvq_u8(vreinterpretq_u8_s8(vnegq_s8(vreinterpretq_s8_u8(sum))));
    }
    static bool any(const Flags* f) { return vmaxvq_u8(vorrq_u8(vorrq_u8(f[0], f[1]), vorrq_u8(f[2], f[3]))) != 0; }

    static Vec low_four(Vec v) { return vandq_u8(v, splat(0x0F)); }
    static Vec keep(Vec v, Flags f) { return vandq_u8(v, f); }
    static Vec add(Vec a, Vec b) { return vaddq_u8(a, b); }
    // A look-up gives 0 for an index of 16 or more, and the tables hold 0
    // from 10 to 15: no byte but a digit finds more than 0.
    static constexpr bool looks_up = true;
    static Vec look_up(const unsigned char* table, Vec v) { return vqtbl1q_u8(vld1q_u8(table), vsubq_u8(v, splat('0'))); }

    static constexpr bool packs = true;
    static unsigned char* pack(Vec v, std::uint64_t marks, unsigned char* out) {
        out = pack8(v, marks & 0xFF, 0, out);
        return pack8(v, marks >> 8 & 0xFF, 8, out);
    }
};

}  // namespace
}  // namespace tally::scan

#include "scan/judge.h"

namespace tally::scan {

Scanner neon_scanner() { return built_scanner(); }

}  // namespace tally::scan
