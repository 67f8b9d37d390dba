// The block scanner with AVX-512 (BW, VBMI, VBMI2). Built with those
// enabled, so it is called only after the processor was seen to have them
// (x86.cpp), and only by 64-bit programs.
//
// Each block of 64 bytes is classified with vector compares into masks, one
// bit a byte, and every entry is judged at the delimiter that ends it, from
// that block and the few bits carried from the one before, so an entry of
// any length, across any number of blocks, costs nothing apart. An entry
// is not a number if it holds a byte that is no digit (a sign aside at its
// first byte), or is a sign alone; it is out of range if it holds a digit
// other than 0 with three more bytes after it, or its last three digits
// are worth more than 100, or it is negative and not zero. Whether an
// entry holds a marked byte is found with one addition: adding the entry
// starts to the bytes that are not marked carries from each start to the
// delimiter only through an entry without a mark. The value of the last
// three digits is taken at every delimiter at once, and the slots of the
// entries ended in the block (their value, or a kind of skipped entry) are
// packed together with a compress and counted in a tight loop.
#include "scan.h"

#include <immintrin.h>

namespace tally::scan {

namespace {

constexpr std::size_t block = 64;
constexpr std::size_t batch = 1024;  // slots gathered before they are counted

// x + y + carry, and the carry out.
std::uint64_t add(std::uint64_t x, std::uint64_t y, std::uint64_t& carry) {
    const std::uint64_t s = x + y;
    const std::uint64_t t = s + carry;
    carry = static_cast<std::uint64_t>(s < x) | static_cast<std::uint64_t>(t < s);
    return t;
}

std::uint64_t up_to(unsigned bit) { return ~std::uint64_t{0} >> (63 - bit); }

__m512i splat(char c) { return _mm512_set1_epi8(c); }

std::uint64_t delimiters(__m512i v) {
    const std::uint64_t control = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, splat('\t')), splat('\r' - '\t'));
    return control | _mm512_cmpeq_epi8_mask(v, splat(' ')) | _mm512_cmpeq_epi8_mask(v, splat(0x1A));
}

std::uint64_t digits(__m512i v) { return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, splat('0')), splat(9)); }

// Bytes i - 1, i - 2, i - 3 of the 128 of `before` and `now`, for each i of `now`.
__m512i back(__m512i before, __m512i now, int n) {
    const __m512i index = _mm512_add_epi8(
        _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
                        39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
        splat(static_cast<char>(64 - n)));
    return _mm512_permutex2var_epi8(before, index, now);
}

// Two entries at once, one increment for the pair of their slots: half the
// increments of counting them apart, four pairs a turn.
void count(const unsigned char* s, std::size_t n, Tables& tables) {
    Pairs& pairs = *tables.pairs;
    if (pairs.total + n / 2 > Pairs::most) tables.add_pairs();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        ++pairs.count[s[i]][s[i + 1]];
        ++pairs.count[s[i + 2]][s[i + 3]];
        ++pairs.count[s[i + 4]][s[i + 5]];
        ++pairs.count[s[i + 6]][s[i + 7]];
    }
    for (; i + 2 <= n; i += 2) ++pairs.count[s[i]][s[i + 1]];
    if (i < n) ++tables.single[0][s[i]];
    pairs.total += static_cast<std::uint32_t>(n / 2);
}

// What one block leaves for the next.
struct Carried {
    std::uint64_t entry = 0;   // byte 63 is in an entry
    std::uint64_t inside = 0;  // entry bytes, for the bits 2 and 3 back
    std::uint64_t signs = 0;
    std::uint64_t nonzero = 0;  // digits 1-9
    std::uint64_t clean = 0, short_ = 0, positive = 0;  // carries of the three additions
    __m512i values = _mm512_setzero_si512();  // digit values
};

// A block's bytes by kind, one bit a byte.
struct Masks {
    std::uint64_t in;        // in an entry
    std::uint64_t in1, in2, in3;  // byte i - 1, i - 2, i - 3 is in an entry
    std::uint64_t digits;
    std::uint64_t nonzero;   // digits 1-9
    std::uint64_t starts;    // first bytes of entries
    std::uint64_t ends;      // delimiters that end an entry
    __m512i values;          // digit values, 0 elsewhere
};

Masks masks(__m512i v, std::uint64_t delims, const Carried& c) {
    Masks m;
    m.in = ~delims;
    m.in1 = m.in << 1 | c.entry;
    m.in2 = m.in << 2 | c.inside >> 62;
    m.in3 = m.in << 3 | c.inside >> 61;
    m.digits = digits(v);
    m.nonzero = _mm512_mask_cmpneq_epi8_mask(m.digits, v, splat('0'));
    m.starts = m.in & ~m.in1;
    m.ends = delims & m.in1;
    m.values = _mm512_maskz_sub_epi8(m.digits, v, splat('0'));
    return m;
}

// Digits only, no entry longer than three bytes, and the entry carried in
// (if any) no number's worse: the common case, without the additions.
bool plain(const Masks& m, const Carried& c) {
    return ((m.in & ~m.digits) | (m.in & m.in1 & m.in2 & m.in3)) == 0 &&
           ((c.clean ^ c.entry) | (c.short_ ^ c.entry) | (c.positive ^ c.entry)) == 0;
}

// At each delimiter, the value of the last three digits before it.
__m512i last_three(const Masks& m, const Carried& c) {
    const __m512i tens = _mm512_set_epi8(0, 0, 0, 0, 0, 0, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0, 0, 0, 0, 0, 0, 90,
                                         80, 70, 60, 50, 40, 30, 20, 10, 0, 0, 0, 0, 0, 0, 0, 90, 80, 70, 60, 50, 40,
                                         30, 20, 10, 0, 0, 0, 0, 0, 0, 0, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0);
    const __m512i hundreds = _mm512_set_epi8(
        0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -56, 100, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -56,
        100, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -56, 100, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1,
        -56, 100, 0);
    const __m512i ones = back(c.values, m.values, 1);
    const __m512i ten = _mm512_maskz_shuffle_epi8(m.in2, tens, back(c.values, m.values, 2));
    const __m512i hundred = _mm512_maskz_shuffle_epi8(m.in2 & m.in3, hundreds, back(c.values, m.values, 3));
    return _mm512_adds_epu8(_mm512_adds_epu8(hundred, ten), ones);
}

struct Judged {
    std::uint64_t out;   // delimiters after entries out of range
    std::uint64_t bad;   // and after entries that are not numbers
    __m512i slots;       // each entry's slot, at its end
};

void pass_on(const Masks& m, std::uint64_t signs, Carried& c) {
    c.entry = m.in >> 63;
    c.inside = m.in;
    c.signs = signs;
    c.nonzero = m.nonzero;
    c.values = m.values;
}

Judged judge_plain(const Masks& m, Carried& c) {
    Judged j;
    const __m512i value = last_three(m, c);
    j.out = m.ends & _mm512_cmpgt_epu8_mask(value, splat(static_cast<char>(max_value)));
    j.bad = 0;
    j.slots = _mm512_mask_mov_epi8(value, j.out, splat(static_cast<char>(out_of_range)));
    c.clean = c.short_ = c.positive = m.in >> 63;  // the entry open at the end, if any, is plain so far
    pass_on(m, 0, c);
    return j;
}

Judged judge(__m512i v, const Masks& m, Carried& c) {
    const std::uint64_t sign = _mm512_cmpeq_epi8_mask(v, splat('+')) | _mm512_cmpeq_epi8_mask(v, splat('-'));
    const std::uint64_t minus = _mm512_cmpeq_epi8_mask(v, splat('-'));
    const std::uint64_t bad_byte = m.in & ~m.digits & ~(sign & m.starts);
    const std::uint64_t long_mark = (m.nonzero << 3 | c.nonzero >> 61) & m.in2 & m.in1 & m.in;
    const std::uint64_t clean = add(m.in & ~bad_byte, m.starts, c.clean) & m.ends;
    const std::uint64_t short_ = add(m.in & ~long_mark, m.starts, c.short_) & m.ends;
    const std::uint64_t positive = add(m.in & ~minus, m.starts, c.positive) & m.ends;
    const std::uint64_t lone_sign = (sign << 1 | c.signs >> 63) & ~m.in2;

    const __m512i value = last_three(m, c);
    const std::uint64_t big = _mm512_cmpgt_epu8_mask(value, splat(static_cast<char>(max_value)));
    const std::uint64_t zero = _mm512_cmpeq_epi8_mask(value, _mm512_setzero_si512());

    Judged j;
    j.bad = m.ends & (~clean | lone_sign);
    j.out = m.ends & ~j.bad & (~short_ | big | (~positive & ~zero));
    j.slots = _mm512_mask_mov_epi8(value, j.out, splat(static_cast<char>(out_of_range)));
    j.slots = _mm512_mask_mov_epi8(j.slots, j.bad, splat(static_cast<char>(not_number)));
    pass_on(m, sign, c);
    return j;
}

// The first entry of a kind in the block, for the counter, which wants it:
// it ends at the first of `ends`, and began in this block or at `open`.
void tell_first(const char* b, std::uint64_t ends, std::uint64_t starts, const char* open, unsigned slot, Sink& sink) {
    const unsigned end = static_cast<unsigned>(__builtin_ctzll(ends));
    const std::uint64_t before = starts & ((std::uint64_t{1} << end) - 1);
    const char* start = before ? b + 63 - __builtin_clzll(before) : open;
    sink.first(sink.counter, start, static_cast<std::size_t>(b + end - start), slot);
}

const char* scan(const char* p, const char* end, Tables& tables, Sink& sink) {
    unsigned char slots[batch + block] = {};  // zeroed only for the compiler: vector stores fill it
    std::size_t used = 0;
    Carried carried;
    const char* open = p;  // where the entry open at the end of the last block began
    const char* b = p;
    for (; static_cast<std::size_t>(end - b) >= block; b += block) {
        const __m512i v = _mm512_loadu_si512(b);
        const std::uint64_t delims = delimiters(v);
        if (delims == 0) break;  // a long entry: crossing it is quicker
        const std::uint64_t ctrl_z = _mm512_cmpeq_epi8_mask(v, splat(0x1A));
        const Masks m = masks(v, delims, carried);
        std::uint64_t ends = m.ends;
        Judged j = plain(m, carried) ? judge_plain(m, carried) : judge(v, m, carried);
        if (ctrl_z) {  // the data ends there: nothing after it counts
            const std::uint64_t keep = up_to(static_cast<unsigned>(__builtin_ctzll(ctrl_z)));
            ends &= keep;
            j.out &= keep;
            j.bad &= keep;
        }
        if ((j.out && sink.want[0]) || (j.bad && sink.want[1])) {
            if (j.out && sink.want[0]) tell_first(b, j.out, m.starts, open, out_of_range, sink);
            if (j.bad && sink.want[1]) tell_first(b, j.bad, m.starts, open, not_number, sink);
        }
        _mm512_storeu_si512(slots + used, _mm512_maskz_compress_epi8(ends, j.slots));
        used += static_cast<std::size_t>(__builtin_popcountll(ends));
        if (used >= batch) {
            count(slots, used, tables);
            used = 0;
        }
        if (ctrl_z) {
            count(slots, used, tables);
            return b + __builtin_ctzll(ctrl_z);
        }
        if (carried.entry && m.starts) open = b + 63 - __builtin_clzll(m.starts);
    }
    count(slots, used, tables);
    return carried.entry ? open : b;  // an entry open there is left whole
}

// Whole blocks at once where they can't change what the entry is worth:
// it is no number already, or its value has passed 100, or the block is
// more leading zeros. A block of digits that brings its first other than
// 0 saves the last three.
const char* cross(const char* p, const char* end, Entry& e) {
    if (p < end && e.size == 0 && !is_delimiter(static_cast<unsigned char>(*p))) e.add(*p++);
    while (static_cast<std::size_t>(end - p) >= block) {
        const __m512i v = _mm512_loadu_si512(p);
        if (delimiters(v) != 0) break;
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
