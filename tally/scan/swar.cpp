// The block scanner in plain C++ for any processor: eight bytes at a time
// in a 64-bit word (SWAR), a block of 64 bytes as eight words.
#include "count/scanner.h"
#include "scan/sets.h"

#include <cstring>

namespace tally::scan {

namespace {

#include "scan/bits.h"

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
std::uint64_t keep(std::uint64_t flags, std::uint64_t x) { return x & ((flags >> 7) * 0xFF); }

// No byte shuffle to look a digit's worth up in a table: the worths are
// computed, and the hundreds are 156 for 2 to 9 so that a plain add (which
// can't saturate) stays within the byte.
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
    // The high bits of the eight bytes gathered into eight low bits.
    static std::uint64_t bits(Flags f) { return ((f >> 7) * 0x0102040810204080u) >> 56; }

    static Vec ones(Vec v) { return keep(between(v, '0', '9'), v & low4); }
    static Vec tens(Vec v, Flags digit) {
        const Vec d = keep(digit, v & low4);
        return (d << 3) + (d << 1);  // below 10 each: no bit leaves its byte
    }
    static Vec hundreds(Vec v, Flags digit_after) {
        return ((scan::equal(v, '1') & digit_after) >> 7) * 100 + ((between(v, '2', '9') & digit_after) >> 7) * 156;
    }
    static Vec add(Vec a, Vec b) { return a + b; }

    static constexpr bool packs = false;
    static void store(Vec v, unsigned char* out) { store64(out, v); }
};

#include "scan/block.h"
#include "scan/judge.h"

}  // namespace

Scanner swar_scanner() { return built_scanner(); }

}  // namespace tally::scan
