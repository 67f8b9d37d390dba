// The block scanner with AVX-512 (BW, VBMI, VBMI2). Built with those
// enabled, so it is called only after the processor was seen to have them
// (x86.cpp), and only by 64-bit programs.
//
// Bytes are classified 64 at a time with vector compares into masks, one
// bit a byte, and every entry is judged at the delimiter that ends it. The
// common case, blocks of digits and whitespace whose entries are at most
// three bytes long, goes a block at a time, the entry open at a block's end
// carried into the next. Any other block is read as a window that begins
// where an entry may begin (the byte before it is a delimiter) and ends
// after its last delimiter, so that nothing is carried and no entry is seen
// in part: an entry is not a number if it holds a byte that is no digit (a
// sign aside at its first byte), or is a sign alone; it is out of range if
// it holds a digit other than 0 with three more bytes after it, or its last
// three digits are worth more than 100, or it is negative and not zero.
// Whether an entry holds a marked byte is found with one addition: adding
// the entry starts to the bytes that are not marked carries from each start
// to the delimiter only through an entry without a mark. The value of the
// last three digits is taken at every delimiter at once, and the slots of
// the entries (their value, or a kind of skipped entry) are packed together
// and counted two at a time, one increment for the pair of their slots
// (the whole program measured 6% quicker so on values one to a line than
// with two tables of single counters). An entry too long for a window is
// left to the crossing of long entries, a block at a time.
#include "scan.h"

#include <immintrin.h>

namespace tally::scan {

namespace {

constexpr std::size_t window = 64;
constexpr std::size_t batch = 1024;  // slots gathered before they are counted

__m512i splat(char c) { return _mm512_set1_epi8(c); }

std::uint64_t up_to(unsigned bit) { return ~std::uint64_t{0} >> (63 - bit); }

std::uint64_t spaces(__m512i v) {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, splat('\t')), splat('\r' - '\t')) |
           _mm512_cmpeq_epi8_mask(v, splat(' '));
}

std::uint64_t digits(__m512i v) { return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, splat('0')), splat(9)); }

// Byte i - n for each i of `now`, from `before` for the first n.
__m512i back(__m512i before, __m512i now, int n) {
    const __m512i index = _mm512_add_epi8(
        _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
                        39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
        splat(static_cast<char>(64 - n)));
    return _mm512_permutex2var_epi8(before, index, now);
}

// At each delimiter, the value of the last three digits before it, of an
// entry whose bytes 2 and 3 back are `in2` and `in3`; digit values of the
// block before in `before` (none before a window).
__m512i last_three(__m512i values, std::uint64_t in2, std::uint64_t in3,
                   __m512i before = _mm512_setzero_si512()) {
    const __m512i tens = _mm512_set_epi8(0, 0, 0, 0, 0, 0, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0, 0, 0, 0, 0, 0, 90,
                                         80, 70, 60, 50, 40, 30, 20, 10, 0, 0, 0, 0, 0, 0, 0, 90, 80, 70, 60, 50, 40,
                                         30, 20, 10, 0, 0, 0, 0, 0, 0, 0, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0);
    const __m512i hundreds = _mm512_set_epi8(
        0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -56, 100, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -56,
        100, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -56, 100, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1,
        -56, 100, 0);
    const __m512i ones = back(before, values, 1);
    const __m512i ten = _mm512_maskz_shuffle_epi8(in2, tens, back(before, values, 2));
    const __m512i hundred = _mm512_maskz_shuffle_epi8(in2 & in3, hundreds, back(before, values, 3));
    return _mm512_adds_epu8(_mm512_adds_epu8(hundred, ten), ones);
}

// Slots gathered, then counted two entries at once, one increment for the
// pair of their slots: half the increments of counting them apart.
struct Batch {
    Tables& tables;
    unsigned char slots[batch + window] = {};  // zeroed only for the compiler: vector stores fill it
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

// Whether the counter still wants the first entry of each kind, and telling
// it: a copy of the sink's, kept where the loop sees it without memory.
struct Wanted {
    Sink& sink;
    bool out = sink.want[0];
    bool bad = sink.want[1];

    // The first of `ends` ends an entry of `slot`, which began at the last
    // of `starts` before it.
    void tell(const char* b, std::uint64_t ends, std::uint64_t starts, unsigned slot) {
        const unsigned end = static_cast<unsigned>(__builtin_ctzll(ends));
        const unsigned start = 63u - static_cast<unsigned>(__builtin_clzll(starts & ((std::uint64_t{1} << end) - 1)));
        sink.first(sink.counter, b + start, end - start, slot);
        out = sink.want[0];
        bad = sink.want[1];
    }
};

// The entries that end in a window judged in full; their slots.
__m512i judge(const char* b, __m512i v, std::uint64_t in, std::uint64_t digit, std::uint64_t ends, Wanted& want) {
    const std::uint64_t in1 = in << 1, in2 = in << 2, in3 = in << 3;  // byte i - n is in an entry
    const std::uint64_t starts = in & ~in1;
    const std::uint64_t minus = _mm512_cmpeq_epi8_mask(v, splat('-'));
    const std::uint64_t sign = _mm512_cmpeq_epi8_mask(v, splat('+')) | minus;
    const __m512i values = _mm512_maskz_sub_epi8(digit, v, splat('0'));
    const std::uint64_t nonzero = _mm512_test_epi8_mask(values, values);
    const std::uint64_t bad_byte = in & ~digit & ~(sign & starts);
    const std::uint64_t long_mark = nonzero << 3 & in2 & in1 & in;
    // Adding the starts to the unmarked bytes of entries: a carry reaches an
    // entry's delimiter only through an entry without a mark.
    const std::uint64_t clean = ((in & ~bad_byte) + starts) & ends;
    const std::uint64_t short_ = ((in & ~long_mark) + starts) & ends;
    const std::uint64_t positive = ((in & ~minus) + starts) & ends;
    const std::uint64_t lone_sign = sign << 1 & ~in2;

    const __m512i value = last_three(values, in2, in3);
    const std::uint64_t big = _mm512_cmpgt_epu8_mask(value, splat(static_cast<char>(max_value)));
    const std::uint64_t zero = _mm512_cmpeq_epi8_mask(value, _mm512_setzero_si512());
    const std::uint64_t bad = ends & (~clean | lone_sign);
    const std::uint64_t out = ends & ~bad & (~short_ | big | (~positive & ~zero));
    if (out && want.out) want.tell(b, out, starts, out_of_range);
    if (bad && want.bad) want.tell(b, bad, starts, not_number);
    const __m512i slots = _mm512_mask_mov_epi8(value, out, splat(static_cast<char>(out_of_range)));
    return _mm512_mask_mov_epi8(slots, bad, splat(static_cast<char>(not_number)));
}

// Plain blocks, 64 bytes at a time from b, the common case: digits and
// whitespace only, no entry longer than three bytes; the entry open at a
// block's end, three digits at most, goes on in the next. Returns where
// the first block that is not plain must be read from: the start of the
// entry open before it, or the block.
const char* plain_blocks(const char* b, const char* end, Batch& counted, const Wanted& want) {
    std::uint64_t last_in = 0;  // the entry bytes of the block before
    __m512i last_values = _mm512_setzero_si512();
    const char* open = b;  // where the entry open at the end of the block before began
    while (static_cast<std::size_t>(end - b) >= window) {
        const __m512i v = _mm512_loadu_si512(b);
        const std::uint64_t space = spaces(v);
        const std::uint64_t in = digits(v);
        const std::uint64_t in1 = in << 1 | last_in >> 63;  // byte i - n is in an entry
        const std::uint64_t in2 = in << 2 | last_in >> 62;
        const std::uint64_t in3 = in << 3 | last_in >> 61;
        if ((space | in) != ~std::uint64_t{0} || (in & in1 & in2 & in3) != 0) break;
        const std::uint64_t ends = space & in1;
        const __m512i values = _mm512_maskz_sub_epi8(in, v, splat('0'));
        const __m512i value = last_three(values, in2, in3, last_values);
        const std::uint64_t big = _mm512_mask_cmpgt_epu8_mask(ends, value, splat(static_cast<char>(max_value)));
        if (big && want.out) break;  // the windows tell the counter
        counted.add(ends, _mm512_mask_mov_epi8(value, big, splat(static_cast<char>(out_of_range))));
        const std::uint64_t starts = in & ~in1;
        if (in >> 63 && starts) open = b + 63 - __builtin_clzll(starts);
        last_in = in;
        last_values = values;
        b += window;
    }
    return last_in >> 63 ? open : b;
}

// Windows from b on, each judged in full, until one is plain (true: the
// plain blocks go on after it) or the scan stops (false: at the end, a
// Ctrl-Z, or a long entry).
bool windows(const char*& b, const char* end, Batch& counted, Wanted& want) {
    while (static_cast<std::size_t>(end - b) >= window) {
        const __m512i v = _mm512_loadu_si512(b);
        const std::uint64_t space = spaces(v);
        const std::uint64_t ctrl_z = _mm512_cmpeq_epi8_mask(v, splat(0x1A));
        const std::uint64_t delims = space | ctrl_z;
        if (delims == 0) return false;  // a long entry: crossing it is quicker
        // What follows the last delimiter (or a Ctrl-Z) is the next window's.
        const unsigned last = ctrl_z ? static_cast<unsigned>(__builtin_ctzll(ctrl_z))
                                     : 63u - static_cast<unsigned>(__builtin_clzll(delims));
        const std::uint64_t in = ~delims & up_to(last);
        const std::uint64_t digit = digits(v);
        const std::uint64_t in1 = in << 1, in2 = in << 2, in3 = in << 3;
        const std::uint64_t ends = delims & in1;
        const bool plain = ((in & ~digit) | (in & in1 & in2 & in3)) == 0;
        counted.add(ends, judge(b, v, in, digit, ends, want));
        if (ctrl_z) {
            b += last;
            return false;
        }
        b += last + 1;
        if (plain) return true;
    }
    return false;
}

const char* scan(const char* p, const char* end, Tables& tables, Sink& sink) {
    Batch counted{tables};
    Wanted want{sink};
    const char* b = p;  // the byte before is a delimiter, or b is p
    do b = plain_blocks(b, end, counted, want);
    while (windows(b, end, counted, want));
    counted.count();
    return b;
}

// Whole blocks at once; of a block of digits, only the worth of those
// from its first other than 0 can matter, and only to an entry worth 0 so
// far.
const char* cross(const char* p, const char* end, Entry& e) {
    if (p < end && e.size == 0 && !is_delimiter(static_cast<unsigned char>(*p))) e.add(*p++);
    while (static_cast<std::size_t>(end - p) >= window) {
        const __m512i v = _mm512_loadu_si512(p);
        if ((spaces(v) | _mm512_cmpeq_epi8_mask(v, splat(0x1A))) != 0) break;
        const bool all_digits = !e.bad && digits(v) == ~std::uint64_t{0};
        std::uint32_t worth = 0;  // of the block's digits, when they may count
        if (all_digits && e.value == 0) {
            if (const std::uint64_t nonzero = _mm512_cmpneq_epi8_mask(v, splat('0'))) {
                const auto first = static_cast<unsigned>(__builtin_ctzll(nonzero));
                if (first + 3 < window) worth = max_value + 1;  // four digits or more after the zeros
                for (unsigned i = first; i < window && worth <= max_value; ++i)
                    worth = append_digits(worth, static_cast<std::uint32_t>(p[i] - '0'), 1);
            }
        }
        e.add_run(p, window, all_digits, worth);
        p += window;
    }
    return cross_bytes(p, end, e);
}

}  // namespace

const char* avx512_scan(const char* p, const char* end, Tables& tables, Sink& sink) { return scan(p, end, tables, sink); }
const char* avx512_cross(const char* p, const char* end, Entry& e) { return cross(p, end, e); }

}  // namespace tally::scan
