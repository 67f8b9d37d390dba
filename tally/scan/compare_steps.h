// The steps of block.h that SSE2, SSSE3 and AVX2 make alike, from the same
// few instructions on a register whose compares give each byte 0xFF or 0,
// written once over `Ops`: the set's own intrinsics on one register, of 16
// or 32 bytes. Included inside the anonymous namespace of each of their
// files, which are built for their own set. Ops provides Vec and width,
// and splat(c), load(p), aligned(p) (a constant), sub, min and max
// (unsigned), cmpeq, and_, adds (unsigned, saturating) and movemask, as
// their instructions do; with a byte shuffle (SSSE3, AVX2), also
// shuffle(table, v) in each 16 bytes.

template <class Ops>
struct CompareSteps : Ops {
    using Vec = typename Ops::Vec;
    using Flags = Vec;  // 0xFF or 0 in each byte

    static Flags equal(Vec v, char c) { return Ops::cmpeq(v, Ops::splat(c)); }
    // Subtracting lo turns the range into 0 to hi - lo, unsigned.
    static Flags in_range(Vec v, char lo, char hi) {
        const Vec d = Ops::sub(v, Ops::splat(lo));
        return Ops::cmpeq(Ops::min(d, Ops::splat(static_cast<char>(hi - lo))), d);
    }
    static Flags above(Vec v, unsigned char n) {
        return Ops::cmpeq(Ops::max(v, Ops::splat(static_cast<char>(n + 1))), v);
    }
    static std::uint64_t bits(Flags f) { return static_cast<std::uint32_t>(Ops::movemask(f)); }

    static Vec ones(Vec v) {
        const Vec d = Ops::sub(v, Ops::splat('0'));
        return Ops::and_(d, Ops::cmpeq(Ops::min(d, Ops::splat(9)), d));
    }
    static Vec add(Vec a, Vec b) { return Ops::adds(a, b); }
};

// With a byte shuffle, a digit's tens and hundreds are looked up by its
// value in the tables of constants.h.
template <class Ops>
struct LookupSteps : CompareSteps<Ops> {
    using Vec = typename Ops::Vec;
    using Flags = Vec;

    static Vec tens(Vec v, Flags digit) {
        return Ops::shuffle(Ops::aligned(constants.ten_times), Ops::and_(Ops::sub(v, Ops::splat('0')), digit));
    }
    static Vec hundreds(Vec v, Flags digit_after) {
        return Ops::and_(Ops::shuffle(Ops::aligned(constants.hundred_times), CompareSteps<Ops>::ones(v)), digit_after);
    }
};
