// Masks of 64 bits, one for each byte of a block of 64, and the steps the
// block scanners take on them. Each set's source file, built for its own
// instruction set, has its own copy (the anonymous namespace): nothing of
// it may be shared with code built for another set.
//
// Pictures in the comments show bit i under byte i, so that `x << 1` moves
// a mask one byte to the right: a mark on a byte moves to the byte after.
#pragma once

#include "count/scanner.h"

#include <cstdint>

namespace tally::scan {
namespace {  // NOLINT: one copy per set's file, each built for its own instructions

static_assert(block_size == 64, "a mask has a bit for each byte of a block");

using Mask = std::uint64_t;  // bit i stands for byte i of a block of 64

inline constexpr Mask all_bytes = ~Mask{0};

// On a 32-bit processor a 64-bit count of zeros or ones is a library call
// and every 64-bit step takes two instructions, so there masks are walked
// as two words of 32 bits. Word is the width of a machine register.
template <bool wide> struct MachineWord { using type = std::uint32_t; };
template <> struct MachineWord<true> { using type = std::uint64_t; };
using Word = MachineWord<(sizeof(void*) >= 8)>::type;
inline constexpr unsigned word_bits = 8 * sizeof(Word);

// Returns the number of the lowest set bit; x is not 0.
inline unsigned low_bit(std::uint32_t x) { return static_cast<unsigned>(__builtin_ctz(x)); }
inline unsigned low_bit(std::uint64_t x) {
    if (sizeof(Word) < 8) {
        const auto low = static_cast<std::uint32_t>(x);
        return low ? low_bit(low) : 32 + low_bit(static_cast<std::uint32_t>(x >> 32));
    }
    return static_cast<unsigned>(__builtin_ctzll(x));
}

// Returns the number of the highest set bit; x is not 0.
inline unsigned high_bit(std::uint64_t x) {
    if (sizeof(Word) < 8) {
        const auto high = static_cast<std::uint32_t>(x >> 32);
        return high ? 63 - static_cast<unsigned>(__builtin_clz(high))
                    : 31 - static_cast<unsigned>(__builtin_clz(static_cast<std::uint32_t>(x)));
    }
    return 63 - static_cast<unsigned>(__builtin_clzll(x));
}

// Returns the number of set bits. Without an instruction for it, counting
// bits in halves, then quarters... is quicker than the library's call.
inline unsigned bit_count(std::uint64_t x) {
#ifdef __POPCNT__
    if (sizeof(Word) < 8)
        return static_cast<unsigned>(__builtin_popcount(static_cast<std::uint32_t>(x)) +
                                     __builtin_popcount(static_cast<std::uint32_t>(x >> 32)));
    return static_cast<unsigned>(__builtin_popcountll(x));
#else
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
#endif
}

// Returns how many of the highest bits are set, one after another; x is
// not all ones.
inline unsigned leading_ones(std::uint64_t x) { return x >> 63 ? 63 - high_bit(~x) : 0; }

inline Mask up_to(unsigned bit) { return all_bytes >> (63 - bit); }  // bits 0 to `bit`
inline Mask below(unsigned bit) { return (Mask{1} << bit) - 1; }

// Returns x moved n bits up, the n bits below it from the block before.
inline Mask shifted(Mask x, Mask before, unsigned n) { return x << n | before >> (64 - n); }

// Returns the bits of `ends` that end an entry holding no byte of `marked`:
// adding the entries' first bytes (`starts`) to their unmarked bytes
// carries from each start through the entry only if no mark breaks the
// run, and the carry lands on the byte after it, its end.
//
//   bytes:           " 12 -5 7a "
//   in entries:       .11.11.11.
//   starts:           .1..1..1..
//   marked (no digit) ....1...1.
//   in & ~marked:     .11..1.1..
//   + starts:         ...111..1.   (the first entry carries to its end)
//   ends:             ...1..1..1
//   result:           ...1......
inline Mask ends_without(Mask marked, Mask in, Mask starts, Mask ends) { return ((in & ~marked) + starts) & ends; }

}  // namespace
}  // namespace tally::scan
