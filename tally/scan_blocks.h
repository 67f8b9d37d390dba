// The block loop shared by the scanners; each includes it inside an
// anonymous namespace with its own way of finding the delimiters of a
// block, so that no code built for one processor leaks into another.
// Deliberately free of library templates for the same reason.

// Delimiters of 64 bytes, bit i for byte i: whitespace and Ctrl-Z.
struct Block {
    std::uint64_t delims;
    bool ctrl_z;
};

inline unsigned low_bit(std::uint64_t x) { return static_cast<unsigned>(__builtin_ctzll(x)); }

// The value of an entry of 1 to 4 bytes at p, or ~0u unless it is all
// digits. Reads 4 bytes. Pads the digits on the left with '0' and adds
// them up pairwise in one 32-bit word (little-endian byte order).
inline std::uint32_t small_number(const char* p, unsigned len) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    std::uint32_t x = u[0] | std::uint32_t{u[1]} << 8 | std::uint32_t{u[2]} << 16 | std::uint32_t{u[3]} << 24;
    const unsigned shift = 8 * (4 - len);
    x = (x << shift) | (0x30303030u & ((1u << shift) - 1));
    const bool digits = (x & 0xF0F0F0F0u) == 0x30303030u && ((x + 0x06060606u) & 0xF0F0F0F0u) == 0x30303030u;
    if (!digits) return ~0u;
    std::uint32_t y = x - 0x30303030u;
    y = (y * 10 + (y >> 8)) & 0x00FF00FFu;
    return (y * 100 + (y >> 16)) & 0xFFFFu;
}

template <class Masks>
const char* scan_blocks(const char* p, const char* end, tally::scan::Table* tables) {
    using tally::scan::margin;
    const char* b = p;
    const char* done = p;  // end of the last entry counted
    if (static_cast<std::size_t>(end - b) < margin) return b;
    Block cur = Masks::load(b);
    std::uint64_t carry = 1;  // the byte before p is a delimiter
    unsigned k = 0;
    while (static_cast<std::size_t>(end - b) >= margin) {
        const Block next = Masks::load(b + 64);
        if (cur.ctrl_z) break;
        std::uint64_t starts = ~cur.delims & ((cur.delims << 1) | carry);
        while (starts) {
            const unsigned s = low_bit(starts);
            starts &= starts - 1;
            const char* q = b + s;
            const std::uint64_t after = s ? (cur.delims >> s) | (next.delims << (64 - s)) : cur.delims;
            if (!after) return q;  // 64 bytes or more
            const unsigned len = low_bit(after);
            if (len > 4) return q;
            const std::uint32_t v = small_number(q, len);
            if (v > 100) return q;
            ++tables[k][v];  // rotating tables keep a run of one value from
            k = (k + 1) & 3;  // chaining increments on one memory cell
            done = q + len;
        }
        carry = cur.delims >> 63;
        cur = next;
        b += 64;
    }
    return done > b ? done : b;
}
