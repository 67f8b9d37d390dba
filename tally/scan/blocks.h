// The block loop shared by the scanners; each includes it inside an
// anonymous namespace with its own way of classifying a block's bytes, so
// that no code built for one processor leaks into another. Deliberately
// free of library templates for the same reason.
//
// Masks, for each scanner, provides:
//   using Block = ...;  // delims and ctrl_z as below, and clean without values()
//   static Block load(const char* p);  // the 64 bytes at p
//   static constexpr bool has_values;
// and, when has_values,
//   static void values(const char* p, unsigned char* values);
// which gives for each i the value of the entry that starts at p + i if it
// is 1 to 3 digits, or more than 100 if not (or if it is out of range);
// p + 66 may be read. Without values(), Block::clean says whether the block
// holds digits and whitespace only.

// Bit i stands for byte i of a block of 64.
struct Block {
    std::uint64_t delims;  // whitespace and Ctrl-Z
    bool ctrl_z;
};

// On a 32-bit processor a 64-bit count of trailing zeros is a library call
// and every 64-bit mask step takes two instructions, so there the masks are
// walked as two words of 32 bits. Word is the width of a machine register.
template <bool wide> struct MachineWord { using type = std::uint32_t; };
template <> struct MachineWord<true> { using type = std::uint64_t; };
using Word = MachineWord<(sizeof(void*) >= 8)>::type;
inline constexpr unsigned word_bits = 8 * sizeof(Word);

inline unsigned low_bit(std::uint32_t x) { return static_cast<unsigned>(__builtin_ctz(x)); }
inline unsigned low_bit(std::uint64_t x) {
    if (sizeof(Word) < 8) {
        const auto low = static_cast<std::uint32_t>(x);
        return low ? low_bit(low) : 32 + low_bit(static_cast<std::uint32_t>(x >> 32));
    }
    return static_cast<unsigned>(__builtin_ctzll(x));
}

inline std::uint32_t load32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | std::uint32_t{u[1]} << 8 | std::uint32_t{u[2]} << 16 | std::uint32_t{u[3]} << 24;
}

// Four digit values, one per byte, first digit in the low byte, to the
// number they write: adds neighbours pairwise, then the pairs.
inline std::uint32_t four_digits(std::uint32_t y) {
    y = (y * 10 + (y >> 8)) & 0x00FF00FFu;
    return (y * 100 + (y >> 16)) & 0xFFFFu;
}

// The value of an entry of `len` bytes at p, or more than 100 unless it
// is 1 to 4 digits. Reads 4 bytes; pads the digits on the left with '0'.
inline std::uint32_t small_number(const char* p, unsigned len) {
    if (len > 4) return ~0u;
    const unsigned shift = 8 * (4 - len);
    const std::uint32_t x = (load32(p) << shift) | (0x30303030u & ((1u << shift) - 1));
    const bool digits = (x & 0xF0F0F0F0u) == 0x30303030u && ((x + 0x06060606u) & 0xF0F0F0F0u) == 0x30303030u;
    return digits ? four_digits(x - 0x30303030u) : ~0u;
}

// Among digits and whitespace, bit 4 is set in digits only: one load gives
// the value of an entry of 1 to 3 digits at p; more than 100 otherwise.
inline std::uint32_t clean_number(const char* p) {
    const std::uint32_t x = load32(p);
    const std::uint32_t others = ~x & 0x10101010u;
    if (!others) return ~0u;  // 4 digits or more
    return four_digits((x & 0x0F0F0F0Fu) << (36 - low_bit(others)));  // low bit: 8 * length + 4
}

// Counts one entry in its slot, alternating between two tables so that a
// run of one value doesn't chain its increments on one memory cell.
struct Tally {
    std::uint64_t* table;
    std::uint64_t* other;

    void add(std::uint32_t slot) {
        ++table[slot];
        std::uint64_t* t = table;
        table = other;
        other = t;
    }
};

// An entry the block loop doesn't count by itself: by the counter's own
// rules, and the first of its kind told to the counter if it wants it.
inline void add_odd(Tally& tally, const char* p, unsigned len, tally::scan::Sink& sink) {
    const unsigned slot = tally::slot_of(p, len);
    tally.add(slot);
    if (slot > tally::max_value && sink.want[slot - tally::out_of_range]) sink.first(sink.counter, p, len, slot);
}

// The length of the entry starting at bit s of the block `cur`, from the
// delimiters of that block and the next; 0 if it runs past both.
inline unsigned entry_length(std::uint64_t cur, std::uint64_t next, unsigned s) {
    const std::uint64_t after = s ? (cur >> s) | (next << (64 - s)) : cur;
    return after ? low_bit(after) : 0;
}

inline constexpr std::size_t margin = 128;  // two blocks

template <class Masks>
const char* scan_blocks(const char* p, const char* end, tally::scan::Tables& tables, tally::scan::Sink& sink) {
    const char* b = p;
    if (static_cast<std::size_t>(end - b) < margin) return b;
    Tally tally{tables.single[0], tables.single[1]};
    using Block = typename Masks::Block;
    Block cur = Masks::load(b);
    std::uint64_t carry = 1;  // the byte before b is a delimiter
    while (static_cast<std::size_t>(end - b) >= margin) {
        const Block next = Masks::load(b + 64);
        if (cur.ctrl_z) break;
        const std::uint64_t starts = ~cur.delims & ((cur.delims << 1) | carry);
        if constexpr (Masks::has_values) {
            unsigned char values[64];  // of an entry starting at each byte
            Masks::values(b, values);
            for (unsigned half = 0; half < 64; half += word_bits) {
                for (auto w = static_cast<Word>(starts >> half); w; w &= w - 1) {
                    const unsigned s = half + low_bit(w);
                    if (values[s] <= 100) {
                        tally.add(values[s]);
                    } else {
                        const unsigned len = entry_length(cur.delims, next.delims, s);
                        if (!len) return b + s;  // too long to see its end here
                        add_odd(tally, b + s, len, sink);
                    }
                }
            }
        } else {
            const bool clean = cur.clean && next.clean;
            for (unsigned half = 0; half < 64; half += word_bits) {
                for (auto w = static_cast<Word>(starts >> half); w; w &= w - 1) {
                    const unsigned s = half + low_bit(w);
                    const std::uint32_t v = clean ? clean_number(b + s) : ~0u;
                    if (v <= 100) {
                        tally.add(v);
                        continue;
                    }
                    const unsigned len = entry_length(cur.delims, next.delims, s);
                    if (!len) return b + s;  // too long to see its end here
                    const std::uint32_t u = clean ? v : small_number(b + s, len);
                    if (u <= 100) tally.add(u);
                    else add_odd(tally, b + s, len, sink);
                }
            }
        }
        carry = cur.delims >> 63;
        cur = next;
        b += 64;
    }
    // An entry of the last block may run into this one: stop past its end.
    return carry ? b : b + low_bit(cur.delims);
}
