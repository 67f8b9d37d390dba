// The block scanner in plain C++: eight bytes at a time in a 64-bit word
// (SWAR), for any processor.
#include "scan.h"

namespace tally::scan {

namespace {

#include "blocks.h"

constexpr std::uint64_t ones = 0x0101010101010101u;
constexpr std::uint64_t high = 0x8080808080808080u;
constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;

std::uint64_t load64(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    std::uint64_t x = 0;
    for (int i = 7; i >= 0; --i) x = x << 8 | u[i];
    return x;
}

// The high bit of each byte equal to c.
std::uint64_t equal(std::uint64_t x, unsigned char c) {
    const std::uint64_t y = x ^ (ones * c);
    return ~(((y & low7) + low7) | y | low7);
}

// The high bit of each byte from 9 to 13 (\t \n \v \f \r). The high bit is
// set before subtracting so that no byte borrows from its neighbour.
std::uint64_t control_space(std::uint64_t x) {
    const std::uint64_t at_least_9 = (x | high) - ones * 9;
    const std::uint64_t at_least_14 = (x | high) - ones * 14;
    return at_least_9 & ~at_least_14 & ~x & high;
}

// The high bit of each byte from '0' to '9'.
std::uint64_t digit(std::uint64_t x) {
    return ((x | high) - ones * '0') & ~((x | high) - ones * ('9' + 1)) & ~x & high;
}

// The high bits of the 8 bytes gathered into 8 low bits.
unsigned gather(std::uint64_t highs) {
    return static_cast<unsigned>(((highs >> 7) * 0x0102040810204080u) >> 56);
}

struct Swar {
    struct Block {
        std::uint64_t delims;
        bool ctrl_z;
        bool clean;
    };
    static constexpr bool has_values = false;

    static Block load(const char* p) {
        Block block{0, false, true};
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint64_t x = load64(p + 8 * i);
            const std::uint64_t z = equal(x, 0x1A);
            const std::uint64_t space = equal(x, ' ') | control_space(x);
            block.delims |= std::uint64_t{gather(space | z)} << (8 * i);
            block.ctrl_z |= z != 0;
            block.clean &= (space | digit(x)) == high;
        }
        return block;
    }
};

const char* swar_scan(const char* p, const char* end, Tables& tables, Sink& sink) {
    return scan_blocks<Swar>(p, end, tables, sink);
}

std::uint64_t delimiters(std::uint64_t x) { return equal(x, ' ') | control_space(x) | equal(x, 0x1A); }

}  // namespace

Scanner swar() { return {swar_scan, cross_words, margin}; }

// Whole words at once where they can't change what the entry is worth: it
// is no number already, or its value has passed 100, or the word is more
// leading zeros. Byte by byte elsewhere, as at its first byte, where a
// sign may stand.
const char* cross_words(const char* p, const char* end, Entry& e) {
    while (p < end) {
        if (end - p >= 8 && e.size > 0) {
            const std::uint64_t x = load64(p);
            const bool all_digits = digit(x) == high;
            const bool settled = e.bad || e.value > max_value || (e.value == 0 && x == ones * '0');
            if (delimiters(x) == 0 && (!all_digits || settled)) {
                e.add_run(p, 8, all_digits, 0);  // worth nothing that changes the value
                p += 8;
                continue;
            }
        }
        if (is_delimiter(static_cast<unsigned char>(*p))) return p;
        e.add(*p++);
    }
    return p;
}

}  // namespace tally::scan
