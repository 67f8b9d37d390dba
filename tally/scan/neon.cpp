// The block scanner with Advanced SIMD (NEON), which every 64-bit Arm
// processor has: a block of 64 bytes is four registers of 16, and a table
// look-up (TBL) gives digits' tens and hundreds, packs the values under a
// mask, eight at a time, and finds the line ends.
#include "scan/constants.h"
#include "scan/pack_table.h"

#include <arm_neon.h>
#include <cstdint>

namespace tally::scan {
namespace {

// Bit i of a byte for byte i of eight: the weights that make a mask.
alignas(16) constexpr std::uint8_t bit_weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

// By a byte less '\t': 1 for an LF, 65 for a CR, 0 for any other byte
// (line_feeds()).
alignas(16) constexpr std::uint8_t line_weights[16] = {0, 1, 0, 0, 65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Returns c in every byte, read from memory (constants.h): where the
// compiler builds it, it builds it anew in every block, on the vector
// units that bound the scan.
inline uint8x16_t splat(char c) { return vld1q_u8(constants.splat[static_cast<unsigned char>(c) & 0x7F]); }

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
    static Flags above(Vec v, unsigned char n) { return vcgtq_u8(v, splat(static_cast<char>(n))); }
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

    // Returns the LFs of a block's registers, or more than 64 where a byte
    // is a CR: each byte's line weight, added up with saturation across the
    // registers, then across the bytes, so that a CR's 65 shows whatever
    // is added to it. One look-up a register, where a compare for each
    // kind and their sums apart took twice the instructions.
    static unsigned line_feeds(const Vec* v) {
        const uint8x16_t table = vld1q_u8(line_weights);
        uint8x16_t w[4];
        for (unsigned i = 0; i < 4; ++i) w[i] = vqtbl1q_u8(table, vsubq_u8(v[i], splat('\t')));
        return vaddlvq_u8(vqaddq_u8(vqaddq_u8(w[0], w[1]), vqaddq_u8(w[2], w[3])));
    }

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
