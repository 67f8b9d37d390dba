// The block scanner in plain C++ for any processor: eight bytes at a time
// in a 64-bit word (SWAR), a block of 64 bytes as eight words.
#include "scan/scan.h"

#include <cstring>

namespace tally::scan {

namespace {

#include "bits.h"

constexpr std::uint64_t byte_ones = 0x0101010101010101u;
constexpr std::uint64_t high = 0x8080808080808080u;
constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;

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

// The high bit of each byte equal to c.
std::uint64_t equal(std::uint64_t x, unsigned char c) {
    const std::uint64_t y = x ^ (byte_ones * c);
    return ~(((y & low7) + low7) | y | low7);
}

// The high bit of each byte from lo to hi, both below 0x80. The high bit is
// set before subtracting so that no byte borrows from its neighbour.
std::uint64_t between(std::uint64_t x, unsigned char lo, unsigned char hi) {
    return ((x | high) - byte_ones * lo) & ~((x | high) - byte_ones * (hi + 1u)) & ~x & high;
}

// The high bits of the 8 bytes gathered into 8 low bits.
std::uint64_t gather(std::uint64_t highs) { return ((highs >> 7) * 0x0102040810204080u) >> 56; }

struct Set {
    struct Block {
        std::uint64_t word[8];
    };

    static Block load(const char* p) {
        Block b;
        for (std::size_t i = 0; i < 8; ++i) b.word[i] = load64(p + 8 * i);
        return b;
    }
    static std::uint64_t eq(const Block& v, char c) {
        std::uint64_t m = 0;
        for (std::size_t i = 0; i < 8; ++i) m |= gather(equal(v.word[i], static_cast<unsigned char>(c))) << (8 * i);
        return m;
    }
    static std::uint64_t within(const Block& v, char lo, char hi) {
        std::uint64_t m = 0;
        for (std::size_t i = 0; i < 8; ++i)
            m |= gather(between(v.word[i], static_cast<unsigned char>(lo), static_cast<unsigned char>(hi))) << (8 * i);
        return m;
    }

    struct Values {
        std::uint64_t word[8];
    };

    // A digit's value is its low four bits. The hundreds are 100 for a 1 and
    // 156 for more: no byte's sum passes 255, so none carries into its
    // neighbour.
    static Values values(const char* p) {
        Values v;
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint64_t two = load64(p + 8 * i - 2), three = load64(p + 8 * i - 3);
            const std::uint64_t digit_two = between(two, '0', '9');
            const std::uint64_t tens = digit_values(two);
            const std::uint64_t hundreds = ((equal(three, '1') & digit_two) >> 7) * 100 +
                                           ((between(three, '2', '9') & digit_two) >> 7) * 156;
            v.word[i] = digit_values(load64(p + 8 * i - 1)) + (tens << 3) + (tens << 1) + hundreds;
        }
        return v;
    }

    static std::uint64_t above(const Values& v, unsigned char n) {
        std::uint64_t m = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint64_t x = v.word[i];
            m |= gather((((x & low7) + byte_ones * (127u - n)) | x) & high) << (8 * i);
        }
        return m;
    }

    static constexpr bool packs = false;
    static void store(const Values& v, unsigned char* all) {
        for (std::size_t i = 0; i < 8; ++i) store64(all + 8 * i, v.word[i]);
    }

    static std::uint64_t digit_values(std::uint64_t x) {
        return x & 0x0F0F0F0F0F0F0F0Fu & ((between(x, '0', '9') >> 7) * 0xFF);
    }
};

#include "judge.h"

const char* swar_scan(const char* p, const char* end, Tables& tables, LineEnds& lines, Sink& sink) {
    return scan(p, end, tables, lines, sink);
}
const char* swar_cross(const char* p, const char* end, Entry& e) { return cross(p, end, e); }

}  // namespace

Scanner swar() { return {swar_scan, swar_cross, false}; }

}  // namespace tally::scan
