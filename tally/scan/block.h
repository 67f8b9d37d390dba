// A block of 64 bytes as the instruction set holds it, and what the
// scanner asks of it: masks of the bytes that are a given byte or within a
// range, the worth of the digits before each byte, and those worths packed
// under a mask. Written once over the set's own steps on one register
// (`Set`, defined by each set's source file before it includes this, in an
// anonymous namespace, like bits.h). Set provides:
//
//   Vec, Flags                   a register of bytes; a flag for each byte
//   width                        the bytes in a register (8 to 64)
//   load(p)                      `width` bytes from p
//   equal(v, c)                  flags: the byte is c
//   in_range(v, lo, hi)          flags: lo <= the byte <= hi (lo, hi < 0x80)
//   above(v, n)                  flags: the byte > n, unsigned
//   bits(f)                      bit i: byte i is flagged
//   ones(v)                      a digit byte's value; 0 for another byte
//   tens(v, f), hundreds(v, f)   ten times that, and a hundred times it,
//                                where f flags; else 0. Hundreds of 2 to 9
//                                need only pass 100 beside the ones and
//                                tens, without add() passing 255: 156 with
//                                a plain add, 255 with a saturating one
//   add(a, b)                    byte by byte
//   packs                        whether pack() is quicker than store()
//   pack(v, m, out)              the bytes m marks (its low `width` bits),
//                                in order, from out on; returns where the
//                                next go (out has room for 64 more)
//   store(v, out)                all `width` bytes

inline constexpr std::size_t registers = 64 / Set::width;

struct Block {
    Set::Vec part[registers];
};

// Returns the 64 bytes from p.
inline Block load(const char* p) {
    Block b;
    for (std::size_t i = 0; i < registers; ++i) b.part[i] = Set::load(p + i * Set::width);
    return b;
}

// Returns the mask of the bytes that `flag` flags, register by register.
template <class Flag>
inline Mask mask_of(const Block& b, Flag flag) {
    Mask m = 0;
    for (std::size_t i = 0; i < registers; ++i) m |= Mask{Set::bits(flag(b.part[i]))} << (i * Set::width);
    return m;
}

inline Mask eq(const Block& b, char c) {
    return mask_of(b, [c](Set::Vec v) { return Set::equal(v, c); });
}
inline Mask within(const Block& b, char lo, char hi) {
    return mask_of(b, [lo, hi](Set::Vec v) { return Set::in_range(v, lo, hi); });
}
// Returns the mask of the bytes worth more than n.
inline Mask above(const Block& worths, unsigned char n) {
    return mask_of(worths, [n](Set::Vec v) { return Set::above(v, n); });
}

inline Mask spaces(const Block& b) { return within(b, '\t', '\r') | eq(b, ' '); }
inline Mask digits(const Block& b) { return within(b, '0', '9'); }

// Returns, for each byte from p on, the worth of the last three digits
// before it, of the entry that ends there (if it is a number): the digits
// p[i - 3], p[i - 2] and p[i - 1], where a byte that is no digit is worth
// 0, and the hundreds only if p[i - 2] is a digit (else p[i - 3] belongs to
// another entry, or the entry is not a number). Above 100 only that it is
// more matters. Reads p - 3 to p + 63. For example, of "12 7 100 " the
// worths at bytes 2, 4 and 8 are 12, 7 and 100.
inline Block worths(const char* p) {
    Block w;
    for (std::size_t i = 0; i < registers; ++i) {
        const char* const q = p + i * Set::width;
        const Set::Vec two = Set::load(q - 2);
        const Set::Flags two_is_digit = Set::in_range(two, '0', '9');
        w.part[i] = Set::add(Set::add(Set::ones(Set::load(q - 1)), Set::tens(two, two_is_digit)),
                             Set::hundreds(Set::load(q - 3), two_is_digit));
    }
    return w;
}

// Writes the worths that `at` marks, in order, from out on; returns where
// the next go. (Templates, so that a set gives only one of the two.)
template <class S = Set>
inline unsigned char* pack(const Block& worths, Mask at, unsigned char* out) {
    for (std::size_t i = 0; i < registers; ++i) out = S::pack(worths.part[i], at >> (i * S::width), out);
    return out;
}

// Writes all 64 worths from out on.
template <class S = Set>
inline void store(const Block& worths, unsigned char* out) {
    for (std::size_t i = 0; i < registers; ++i) S::store(worths.part[i], out + i * S::width);
}
