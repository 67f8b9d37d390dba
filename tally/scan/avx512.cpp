// The block scanner with AVX-512 (BW, VBMI, VBMI2). Built with those
// enabled, so it is called only after the processor was seen to have them
// (x86.cpp), and only by 64-bit programs.
//
// Each block of 64 bytes is classified with vector compares into masks, one
// bit a byte, and every entry is judged at the delimiter that ends it, from
// that block and what is carried from the one before, so an entry of any
// length, across any number of blocks, costs nothing apart. An entry is
// not a number if it holds a byte that is no digit (a sign aside at its
// first byte), or is a sign alone; it is out of range if it holds a digit
// other than 0 with three more bytes after it, or its last three digits
// are worth more than 100, or it is negative and not zero. Whether an
// entry holds a marked byte is found with one addition: adding the entry
// starts to the bytes that are not marked carries from each start to the
// delimiter only through an entry without a mark. A block of digits and
// whitespace with no entry longer than three bytes, the common case, needs
// none of that. The value of the last three digits is taken at every
// delimiter at once, and the slots of the entries ended in the block (their
// value, or a kind of skipped entry) are packed together and counted two
// at a time in a tight loop.
#include "scan.h"

#include <immintrin.h>

namespace tally::scan {

namespace {

constexpr std::size_t block = 64;
constexpr std::size_t batch = 1024;  // slots gathered before they are counted

__m512i splat(char c) { return _mm512_set1_epi8(c); }

// x + y + carry, and the carry out.
std::uint64_t add(std::uint64_t x, std::uint64_t y, std::uint64_t& carry) {
    const std::uint64_t s = x + y;
    const std::uint64_t t = s + carry;
    carry = static_cast<std::uint64_t>(s < x) | static_cast<std::uint64_t>(t < s);
    return t;
}

std::uint64_t up_to(unsigned bit) { return ~std::uint64_t{0} >> (63 - bit); }

std::uint64_t spaces(__m512i v) {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, splat('\t')), splat('\r' - '\t')) |
           _mm512_cmpeq_epi8_mask(v, splat(' '));
}

std::uint64_t digits(__m512i v) { return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, splat('0')), splat(9)); }

// Bytes i - n of the 128 of `before` and `now`, for each i of `now`.
__m512i back(__m512i before, __m512i now, int n) {
    const __m512i index = _mm512_add_epi8(
        _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
                        39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
        splat(static_cast<char>(64 - n)));
    return _mm512_permutex2var_epi8(before, index, now);
}

// What one block leaves for the next.
struct Carried {
    std::uint64_t in = 0;     // its entry bytes
    std::uint64_t signs = 0;  // its '+' and '-'
    __m512i values = _mm512_setzero_si512();  // its digit values, 0 elsewhere
    // The carries of the three additions, and whether they are those of a
    // plain entry: clean, short and not negative so far.
    std::uint64_t clean = 0, short_ = 0, positive = 0;
    bool plain = true;
};

// At each delimiter, the value of the last three digits before it.
__m512i last_three(__m512i values, std::uint64_t in2, std::uint64_t in3, const Carried& c) {
    const __m512i tens = _mm512_set_epi8(0, 0, 0, 0, 0, 0, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0, 0, 0, 0, 0, 0, 90,
                                         80, 70, 60, 50, 40, 30, 20, 10, 0, 0, 0, 0, 0, 0, 0, 90, 80, 70, 60, 50, 40,
                                         30, 20, 10, 0, 0, 0, 0, 0, 0, 0, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0);
    const __m512i hundreds = _mm512_set_epi8(
        0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -56, 100, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -56,
        100, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -56, 100, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1,
        -56, 100, 0);
    const __m512i ones = back(c.values, values, 1);
    const __m512i ten = _mm512_maskz_shuffle_epi8(in2, tens, back(c.values, values, 2));
    const __m512i hundred = _mm512_maskz_shuffle_epi8(in2 & in3, hundreds, back(c.values, values, 3));
    return _mm512_adds_epu8(_mm512_adds_epu8(hundred, ten), ones);
}

// Slots gathered, then counted two entries at once, one increment for the
// pair of their slots: half the increments of counting them apart.
struct Batch {
    Tables& tables;
    unsigned char slots[batch + block] = {};  // zeroed only for the compiler: vector stores fill it
    std::size_t used = 0;

    void add(std::uint64_t ends, __m512i slot) {
        _mm512_storeu_si512(slots + used, _mm512_maskz_compress_epi8(ends, slot));
        used += static_cast<std::size_t>(__builtin_popcountll(ends));
        if (used >= batch) count();
    }

    void count() {
        Pairs& pairs = *tables.pairs;
        if (pairs.total + used / 2 > Pairs::most) tables.add_pairs();
        const unsigned char* s = slots;
        std::size_t i = 0;
        for (; i + 8 <= used; i += 8) {
            ++pairs.count[s[i]][s[i + 1]];
            ++pairs.count[s[i + 2]][s[i + 3]];
            ++pairs.count[s[i + 4]][s[i + 5]];
            ++pairs.count[s[i + 6]][s[i + 7]];
        }
        for (; i + 2 <= used; i += 2) ++pairs.count[s[i]][s[i + 1]];
        if (i < used) ++tables.single[0][s[i]];
        pairs.total += static_cast<std::uint32_t>(used / 2);
        used = 0;
    }
};

// The first entry of a kind in the block, for the counter, which wants it:
// it ends at the first of `ends`, and began in this block or at `open`.
void tell_first(const char* b, std::uint64_t ends, std::uint64_t starts, const char* open, unsigned slot, Sink& sink) {
    const unsigned end = static_cast<unsigned>(__builtin_ctzll(ends));
    const std::uint64_t before = starts & ((std::uint64_t{1} << end) - 1);
    const char* start = before ? b + 63 - __builtin_clzll(before) : open;
    sink.first(sink.counter, start, static_cast<std::size_t>(b + end - start), slot);
}

// A block judged in full. Returns where the scan goes on: after the block,
// or at a Ctrl-Z in it.
const char* judge(const char* b, __m512i v, std::uint64_t space, std::uint64_t ctrl_z, std::uint64_t digit,
                  Carried& c, Batch& batch, Sink& sink, const char*& open) {
    const std::uint64_t delims = space | ctrl_z;
    if (c.plain) c.clean = c.short_ = c.positive = c.in >> 63;
    const std::uint64_t in = ~delims;
    const std::uint64_t in1 = in << 1 | c.in >> 63;  // byte i - 1 is in an entry
    const std::uint64_t in2 = in << 2 | c.in >> 62;
    const std::uint64_t in3 = in << 3 | c.in >> 61;
    const std::uint64_t starts = in & ~in1;
    std::uint64_t ends = delims & in1;
    const std::uint64_t minus = _mm512_cmpeq_epi8_mask(v, splat('-'));
    const std::uint64_t sign = _mm512_cmpeq_epi8_mask(v, splat('+')) | minus;
    const __m512i values = _mm512_maskz_sub_epi8(digit, v, splat('0'));
    const std::uint64_t nonzero = _mm512_test_epi8_mask(values, values);
    const std::uint64_t last_nonzero = _mm512_test_epi8_mask(c.values, c.values);
    const std::uint64_t bad_byte = in & ~digit & ~(sign & starts);
    const std::uint64_t long_mark = (nonzero << 3 | last_nonzero >> 61) & in2 & in1 & in;
    const std::uint64_t clean = add(in & ~bad_byte, starts, c.clean) & ends;
    const std::uint64_t short_ = add(in & ~long_mark, starts, c.short_) & ends;
    const std::uint64_t positive = add(in & ~minus, starts, c.positive) & ends;
    const std::uint64_t lone_sign = (sign << 1 | c.signs >> 63) & ~in2;

    const __m512i value = last_three(values, in2, in3, c);
    const std::uint64_t big = _mm512_cmpgt_epu8_mask(value, splat(static_cast<char>(max_value)));
    const std::uint64_t zero = _mm512_cmpeq_epi8_mask(value, _mm512_setzero_si512());
    std::uint64_t bad = ends & (~clean | lone_sign);
    std::uint64_t out = ends & ~bad & (~short_ | big | (~positive & ~zero));
    c.in = in;
    c.signs = sign;
    c.values = values;
    // A sign last may be a sign alone: its delimiter, in the next block, must judge it.
    c.plain = ((c.clean ^ in >> 63) | (c.short_ ^ in >> 63) | (c.positive ^ in >> 63) | sign >> 63) == 0;

    if (ctrl_z) {  // the data ends there: nothing after it counts
        const std::uint64_t keep = up_to(static_cast<unsigned>(__builtin_ctzll(ctrl_z)));
        ends &= keep;
        out &= keep;
        bad &= keep;
    }
    if (out && sink.want[0]) tell_first(b, out, starts, open, out_of_range, sink);
    if (bad && sink.want[1]) tell_first(b, bad, starts, open, not_number, sink);
    __m512i slot = _mm512_mask_mov_epi8(value, out, splat(static_cast<char>(out_of_range)));
    slot = _mm512_mask_mov_epi8(slot, bad, splat(static_cast<char>(not_number)));
    batch.add(ends, slot);
    if (ctrl_z) return b + __builtin_ctzll(ctrl_z);
    if (in >> 63 && starts) open = b + 63 - __builtin_clzll(starts);
    return b + block;
}

const char* scan(const char* p, const char* end, Tables& tables, Sink& sink) {
    Batch counted{tables};
    Carried c;
    const char* open = p;  // where the entry open at the end of the last block began
    const char* b = p;
    while (static_cast<std::size_t>(end - b) >= block) {
        const __m512i v = _mm512_loadu_si512(b);
        const std::uint64_t space = spaces(v);
        const std::uint64_t digit = digits(v);
        // The common case: digits and whitespace only, no entry longer than
        // three bytes, nothing odd carried in.
        const std::uint64_t in = digit;
        const std::uint64_t in1 = in << 1 | c.in >> 63;  // byte i - 1 is in an entry
        const std::uint64_t in2 = in << 2 | c.in >> 62;
        const std::uint64_t in3 = in << 3 | c.in >> 61;
        if (c.plain && (space | digit) == ~std::uint64_t{0} && (in & in1 & in2 & in3) == 0) {
            const std::uint64_t ends = space & in1;
            const __m512i values = _mm512_maskz_sub_epi8(digit, v, splat('0'));
            const __m512i value = last_three(values, in2, in3, c);
            const std::uint64_t big = _mm512_mask_cmpgt_epu8_mask(ends, value, splat(static_cast<char>(max_value)));
            if (!(big && sink.want[0])) {
                counted.add(ends, _mm512_mask_mov_epi8(value, big, splat(static_cast<char>(out_of_range))));
                const std::uint64_t starts = in & ~in1;
                if (in >> 63 && starts) open = b + 63 - __builtin_clzll(starts);
                c.in = in;
                c.signs = 0;
                c.values = values;
                b += block;
                continue;
            }
        }
        const std::uint64_t ctrl_z = _mm512_cmpeq_epi8_mask(v, splat(0x1A));
        if ((space | ctrl_z) == 0) break;  // a long entry: crossing it is quicker
        const char* next = judge(b, v, space, ctrl_z, digit, c, counted, sink, open);
        if (next != b + block) {  // at a Ctrl-Z
            counted.count();
            return next;
        }
        b = next;
    }
    counted.count();
    return c.in >> 63 ? open : b;  // an entry open there is left whole
}

// Whole blocks at once where they can't change what the entry is worth:
// it is no number already, or its value has passed 100, or the block is
// more leading zeros. A block of digits that brings its first other than
// 0 saves the last three.
const char* cross(const char* p, const char* end, Entry& e) {
    if (p < end && e.size == 0 && !is_delimiter(static_cast<unsigned char>(*p))) e.add(*p++);
    while (static_cast<std::size_t>(end - p) >= block) {
        const __m512i v = _mm512_loadu_si512(p);
        if ((spaces(v) | _mm512_cmpeq_epi8_mask(v, splat(0x1A))) != 0) break;
        if (!e.bad) {
            if (digits(v) != ~std::uint64_t{0}) {
                e.bad = true;  // past the first byte, a sign is no better
            } else if (e.value != 0) {
                e.value = max_value + 1;
            } else if (const std::uint64_t nonzero = _mm512_cmpneq_epi8_mask(v, splat('0'))) {
                const auto first = static_cast<unsigned>(__builtin_ctzll(nonzero));
                if (first + 3 < block) e.value = max_value + 1;  // four digits or more after the zeros
                for (unsigned i = first; i < block && e.value <= max_value; ++i)
                    e.value = append_digits(e.value, static_cast<std::uint32_t>(p[i] - '0'), 1);
            }
            e.digits = true;
        }
        for (std::uint64_t i = e.size; i < Entry::text_max && i < e.size + block; ++i)
            e.text[static_cast<std::size_t>(i)] = p[i - e.size];
        e.size += block;
        p += block;
    }
    return cross_bytes(p, end, e);
}

}  // namespace

const char* avx512_scan(const char* p, const char* end, Tables& tables, Sink& sink) { return scan(p, end, tables, sink); }
const char* avx512_cross(const char* p, const char* end, Entry& e) { return cross(p, end, e); }

}  // namespace tally::scan
