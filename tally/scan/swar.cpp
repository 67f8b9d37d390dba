// The block scanner in plain C++ for any processor: eight bytes at a time
// in a 64-bit word (SWAR), a block of 64 bytes as eight words.
#include <cstdint>
#include <cstring>

namespace tally::scan {
namespace {

constexpr std::uint64_t byte_ones = 0x0101010101010101u;
constexpr std::uint64_t high = 0x8080808080808080u;
constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t low4 = 0x0F0F0F0F0F0F0F0Fu;

// Eight bytes, the first in the low byte, whatever the processor's order.
constexpr bool big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

std::uint64_t load64(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return big_endian ? __builtin_bswap64(x) : x;
}

void store64(unsigned char* p, std::uint64_t x) {
    if (big_endian) x = __builtin_bswap64(x);
    std::memcpy(p, &x, 8);
}

// Returns the high bit of each byte equal to c. The low seven bits are
// added apart, so that no byte carries into its neighbour.
std::uint64_t equal(std::uint64_t x, unsigned char c) {
    const std::uint64_t y = x ^ (byte_ones * c);
    return ~(((y & low7) + low7) | y | low7);
}

// Returns the high bit of each byte from lo to hi, both below 0x80. The
// high bit is set before subtracting so that no byte borrows from its
// neighbour.
std::uint64_t between(std::uint64_t x, unsigned char lo, unsigned char hi) {
    return ((x | high) - byte_ones * lo) & ~((x | high) - byte_ones * (hi + 1u)) & ~x & high;
}

// Returns each byte of x where the high bit of its byte in flags is set,
// else 0.
std::uint64_t keep(std::uint64_t x, std::uint64_t flags) { return x & ((flags >> 7) * 0xFF); }

// No byte shuffle to look a digit's tens and hundreds up in a table: they
// are computed (block.h).
struct Set {
    using Vec = std::uint64_t;    // eight bytes, the first in the low byte
    using Flags = std::uint64_t;  // the high bit of each byte
    static constexpr unsigned width = 8;

    static Vec load(const char* p) { return load64(p); }
    static Flags equal(Vec v, char c) { return scan::equal(v, static_cast<unsigned char>(c)); }
    static Flags in_range(Vec v, char lo, char hi) {
        return between(v, static_cast<unsigned char>(lo), static_cast<unsigned char>(hi));
    }
    static Flags above(Vec v, unsigned char n) { return (((v & low7) + byte_ones * (127u - n)) | v) & high; }
    static Flags either(Flags f, Flags g) { return f | g; }
    static constexpr bool weighs = false;
    // The high bits of the eight bytes moved into eight low bits.
    static std::uint64_t bits(Flags f) { return ((f >> 7) * 0x0102040810204080u) >> 56; }

    static Vec low_four(Vec v) { return v & low4; }
    static Vec digit(Vec v) { return keep(low_four(v), between(v, '0', '9')); }
    static Vec keep(Vec v, Flags f) { return scan::keep(v, f); }
    static Vec add(Vec a, Vec b) { return a + b; }  // no byte passes 255 here: none carries
    static constexpr bool looks_up = false;
    static Vec splat(char c) { return byte_ones * static_cast<unsigned char>(c); }
    static Flags both(Flags f, Flags g) { return f & g; }
    static Vec shift_up(Vec v, int n) { return v << n; }  // no byte passes 255: none spills

    static constexpr bool packs = false;
    static void store(Vec v, unsigned char* out) { store64(out, v); }
};

}  // namespace
}  // namespace tally::scan

#include "scan/judge.h"

namespace tally::scan {

Scanner swar_scanner() { return built_scanner(); }

}  // namespace tally::scan
