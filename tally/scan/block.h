// A block of 64 bytes as the instruction set holds it, and what the
// scanner asks of it: masks of the bytes that are a given byte or within a
// range, the value of the number that ends at each byte (its last three
// digits), and those values packed under a mask. Written once over the
// set's own steps on one register, `Set`, which each set's source file
// defines in this namespace before it includes judge.h (and so this).
// Set provides:
//
//   Vec, Flags                   a register of bytes; a flag for each byte
//   width                        the bytes in a register (8 to 64)
//   load(p)                      `width` bytes from p
//   equal(v, c)                  flags: the byte is c
//   in_range(v, lo, hi)          flags: lo <= the byte <= hi (lo, hi < 0x80)
//   above(v, n)                  flags: the byte > n, unsigned
//   either(f, g)                 flags: f or g
//   weighs                       whether the set makes a block's mask from
//                                its registers' flags at once (weigh(f)),
//                                and then counts a block's line feeds
//                                without a mask (line_feeds(v): more than
//                                64 where a byte is a CR), or each
//                                register's apart (bits(f): bit i for byte i)
//   low_four(v)                  each byte's low four bits: a digit byte's
//                                value, and at most 15 for another
//   keep(v, f)                   v's bytes where f flags them; else 0
//   add(a, b)                    byte by byte (no sum here passes 206)
//   looks_up                     whether the set looks bytes up in a table
//                                of 16 (constants.h): look_up(table, v),
//                                a digit byte's entry (by its value), 0
//                                for another byte; if not, the set gives
//                                what computing needs: digit(v), a digit
//                                byte's value, 0 for another; splat(c), c
//                                in every byte; both(f, g), flags f and g;
//                                shift_up(v, n), each byte times 2^n,
//                                where none passes 255
//   packs                        whether pack() is quicker than store(): the
//                                values are then packed and counted in pairs
//   pack(v, m, out)              the bytes m marks (its low `width` bits),
//                                in order, from out on; returns where the
//                                next go (out has room for 64 more)
//   store(v, out)                all `width` bytes
#pragma once

#include "count/entry.h"
#include "count/scanner.h"
#include "scan/bits.h"
#include "scan/constants.h"

#include <cstddef>
#include <cstdint>

namespace tally::scan {
namespace {  // NOLINT: one copy per set's file, each built for its own instructions

inline constexpr std::size_t registers = block_size / Set::width;

struct Block {
    Set::Vec part[registers];
};

// Returns the block of bytes from p.
inline Block load(const char* p) {
    Block b;
    for (std::size_t i = 0; i < registers; ++i) b.part[i] = Set::load(p + i * Set::width);
    return b;
}

// Returns the mask of the bytes that `flag` flags, register by register.
template <class Flag, class S = Set>  // S: so that only the set's own way is built
inline Mask mask_of(const Block& b, Flag flag) {
    if constexpr (S::weighs) {
        typename S::Flags f[registers];
        for (std::size_t i = 0; i < registers; ++i) f[i] = flag(b.part[i]);
        return S::weigh(f);
    } else {
        Mask m = 0;
        for (std::size_t i = 0; i < registers; ++i) m |= Mask{S::bits(flag(b.part[i]))} << (i * S::width);
        return m;
    }
}

inline Mask eq(const Block& b, char c) {
    return mask_of(b, [c](Set::Vec v) { return Set::equal(v, c); });
}
inline Mask within(const Block& b, char lo, char hi) {
    return mask_of(b, [lo, hi](Set::Vec v) { return Set::in_range(v, lo, hi); });
}
// Returns the mask of the values (bytes of a block of values) above n.
inline Mask above(const Block& values, unsigned char n) {
    return mask_of(values, [n](Set::Vec v) { return Set::above(v, n); });
}

// Returns the flags of the bytes of v that are ASCII whitespace: is_space()
// of count/entry.h for a register at once, held to it as every rule the
// scanners repeat (doc/design.md, "Each rule twice").
inline Set::Flags space_flags(Set::Vec v) { return Set::either(Set::in_range(v, '\t', '\r'), Set::equal(v, ' ')); }

// Returns the mask of the whitespace bytes of a block.
inline Mask spaces(const Block& b) {
    return mask_of(b, [](Set::Vec v) { return space_flags(v); });
}
// Returns the mask of the bytes that end an entry, whitespace and Ctrl-Z:
// is_delimiter() of count/entry.h for a block.
inline Mask delimiters(const Block& b) {
    return mask_of(b, [](Set::Vec v) { return Set::either(space_flags(v), Set::equal(v, static_cast<char>(ctrl_z))); });
}
inline Mask digits(const Block& b) { return within(b, '0', '9'); }

// Returns ten times the value of each digit byte of v, 0 for another
// byte, or, where the set looks it up, for a byte below '0' (whitespace,
// Ctrl-Z, a sign): looked up, or 8d + 2d.
template <class S = Set>
inline typename S::Vec tens(typename S::Vec v) {
    if constexpr (S::looks_up) {
        return S::look_up(constants.ten_times, v);
    } else {
        const typename S::Vec d = S::digit(v);
        return S::add(S::shift_up(d, 3), S::shift_up(d, 1));
    }
}

// Returns, where `after` flags, a hundred times the value of each digit
// byte of v where that is 1, and 101 for 2 to 9 (only that the number
// passes 100 matters then); else 0.
template <class S = Set>
inline typename S::Vec hundreds(typename S::Vec v, typename S::Flags after) {
    if constexpr (S::looks_up) {
        return S::keep(S::look_up(constants.hundred_times, v), after);
    } else {
        constexpr auto past = static_cast<char>(max_value + 1);
        return S::add(S::keep(S::splat(100), S::both(S::equal(v, '1'), after)),
                      S::keep(S::splat(past), S::both(S::in_range(v, '2', '9'), after)));
    }
}

// Returns, for each byte from p on that follows a digit, the value of the
// last three digits before it, of the entry that ends there (if it is a
// number, its last byte is that digit): the digits p[i - 3], p[i - 2] and
// p[i - 1], where a byte that is no digit counts as 0, and the hundreds
// only if p[i - 2] is a digit (else p[i - 3] belongs to another entry, or
// the entry is not a number). Above 100 only that it is more matters;
// after another byte the value is of no use (and at most 206). Reads
// p - 3 to p + 63. For example, of "12 7 100 " the values at bytes 2, 4
// and 8 are 12, 7 and 100.
inline Block values(const char* p) {
    Block w;
    for (std::size_t i = 0; i < registers; ++i) {
        const char* const q = p + i * Set::width;
        const Set::Vec two = Set::load(q - 2);
        const Set::Vec last_two = Set::add(Set::low_four(Set::load(q - 1)), tens(two));
        w.part[i] = Set::add(last_two, hundreds(Set::load(q - 3), Set::in_range(two, '0', '9')));
    }
    return w;
}

// Writes the values that `at` marks, in order, from out on; returns where
// the next go. (Templates, so that a set gives only one of the two.)
template <class S = Set>
inline unsigned char* pack(const Block& values, Mask at, unsigned char* out) {
    for (std::size_t i = 0; i < registers; ++i) out = S::pack(values.part[i], at >> (i * S::width), out);
    return out;
}

// Writes all 64 values from out on.
template <class S = Set>
inline void store(const Block& values, unsigned char* out) {
    for (std::size_t i = 0; i < registers; ++i) S::store(values.part[i], out + i * S::width);
}

}  // namespace
}  // namespace tally::scan
