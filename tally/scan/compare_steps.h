// The steps of block.h that SSE2, SSSE3 and AVX2 make alike, from the same
// few instructions on a register whose compares give each byte 0xFF or 0,
// written once over `Ops`: the set's own intrinsics on one register, of 16
// or 32 bytes. Ops provides Vec and width, and splat(c), load(p),
// aligned(p) (a constant), sub, add, min and max (unsigned), cmpeq, and_,
// or_ and movemask, as their instructions do; with a byte shuffle (SSSE3,
// AVX2), also shuffle(table, v) in each 16 bytes.
#pragma once

#include "scan/constants.h"

#include <cstdint>

namespace tally::scan {
namespace {  // NOLINT: one copy per set's file, each built for its own instructions

template <class Ops>
struct CompareSteps : Ops {
    using Vec = typename Ops::Vec;
    using Flags = Vec;  // 0xFF or 0 in each byte

    static constexpr bool weighs = false;

    static Flags equal(Vec v, char c) { return Ops::cmpeq(v, Ops::splat(c)); }
    // Subtracting lo turns the range into 0 to hi - lo, unsigned.
    static Flags in_range(Vec v, char lo, char hi) {
        const Vec d = Ops::sub(v, Ops::splat(lo));
        return Ops::cmpeq(Ops::min(d, Ops::splat(static_cast<char>(hi - lo))), d);
    }
    static Flags above(Vec v, unsigned char n) {
        return Ops::cmpeq(Ops::max(v, Ops::splat(static_cast<char>(n + 1))), v);
    }
    static Flags either(Flags f, Flags g) { return Ops::or_(f, g); }
    static std::uint64_t bits(Flags f) { return static_cast<std::uint32_t>(Ops::movemask(f)); }

    static Vec digit(Vec v) { return keep(Ops::sub(v, Ops::splat('0')), in_range(v, '0', '9')); }
    static Vec low_four(Vec v) { return Ops::and_(v, Ops::splat(0x0F)); }
    static Vec keep(Vec v, Flags f) { return Ops::and_(v, f); }
};

// With a byte shuffle, a digit's tens and hundreds are looked up by its
// value in the tables of constants.h.
template <class Ops>
struct LookupSteps : CompareSteps<Ops> {
    using Vec = typename Ops::Vec;
    using Steps = CompareSteps<Ops>;

    static constexpr bool looks_up = true;
    // A byte below '0' gives an index with its high bit set, which the
    // shuffle turns into 0.
    static Vec look_up(const unsigned char* table, Vec v) {
        return Ops::shuffle(Ops::aligned(table), Ops::sub(v, Ops::splat('0')));
    }
};

}  // namespace
}  // namespace tally::scan
