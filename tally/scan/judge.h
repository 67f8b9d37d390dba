// The block scanner, written once for every instruction set over the
// masks and digits' values of block.h. Each set's source file defines
// `Set` (block.h says what it gives) in tally::scan's anonymous namespace,
// then includes this: every set's file has its own copy, built for its
// own instructions, so that no code built for one processor leaks into
// another (and the code here is deliberately free of library templates
// for the same reason).
//
// Bytes are classified 64 at a time into masks, one bit a byte, and every
// entry is judged at the delimiter that ends it:
// - Plain blocks, the common case: digits and whitespace only, no entry
//   longer than three bytes. They go a block at a time, the entry open at
//   a block's end carried into the next; each entry is a number, and its
//   value is that of its last three digits.
// - Any other block is read as a span that begins where an entry may begin
//   (the byte before it is a delimiter) and ends after its last delimiter,
//   so that nothing is carried and no entry is seen in part; every entry
//   that ends there is judged whole (judge()).
// - An entry longer than a block is crossed 64 bytes at a time (cross()).
// The values of the numbers are counted: where the set packs them under a
// mask, two at a time, one increment for the pair (half the increments of
// counting them apart), a batch packed while the one before is counted
// (Batches); where it can't, as the mask is walked (walk()). Line
// ends are counted from masks as the blocks go by, so that the notes have
// their lines without reading the file again.
#pragma once

#include "count/entry.h"
#include "count/lines.h"
#include "count/part.h"
#include "count/scanner.h"
#include "scan/bits.h"
#include "scan/block.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tally::scan {
namespace {  // NOLINT: one copy per set's file, each built for its own instructions

inline constexpr std::size_t batch = 1024;  // values packed before they are counted

// The values a pass packs to count them in pairs, in two batches: one
// filled as the blocks are scanned, while the one before is counted a
// block's worth at a time, so that the counting's loads and stores overlap
// the scanning (counting a batch once it is full left the processor's
// vector units idle meanwhile).
class Batches {
public:
    Batches(Tallies& tallies, unsigned char* one, unsigned char* other)
        : tallies_(tallies), filling_(one), next_(one), counting_(other), read_(other), read_end_(other) {}
    Batches(const Batches&) = delete;
    Batches& operator=(const Batches&) = delete;

    // Packs the values `good` marks into the batch being filled, and counts
    // the next pairs of the one before.
    template <class S = Set>  // built only for the sets that pack
    void add(const Block& values, Mask good) {
        next_ = pack<S>(values, good, next_);
        count_some();
        if (next_ - filling_ >= static_cast<std::ptrdiff_t>(batch)) next_batch();
    }

    // Counts all that is packed.
    void count_all() {
        count_pairs(read_, read_end_);
        make_room(next_ - filling_);
        count_pairs(filling_, next_);
        read_ = read_end_;
        next_ = filling_;
    }

private:
    // Counts the next twelve pairs of the batch before, if it has them: a
    // block's worth of values 0..100 one a line.
    void count_some() {
        if (__builtin_expect(read_end_ - read_ < 24, 0)) return;  // lay the counting out in line
        std::uint16_t* const count = &tallies_.pairs->count[0][0];
        count_four(count, read_);
        count_four(count, read_ + 8);
        count_four(count, read_ + 16);
        read_ += 24;
    }

    // Counts what is left of the batch before, then takes the full one to
    // count block by block, and fills the other.
    void next_batch() {
        count_pairs(read_, read_end_);
        make_room(next_ - filling_);
        read_ = filling_;
        read_end_ = next_;
        unsigned char* const emptied = counting_;
        counting_ = filling_;
        filling_ = emptied;
        next_ = emptied;
    }

    // Adds the pairs into the 64-bit counts where the pairs of `values`
    // more might overflow them, and adds those pairs to their total.
    void make_room(std::ptrdiff_t values) {
        Pairs& pairs = *tallies_.pairs;
        const auto more = static_cast<std::uint32_t>(values / 2);
        if (pairs.total + more > Pairs::most) tallies_.add_pairs();
        pairs.total += more;
    }

    // Counts four pairs from p: a pair's index is its two bytes read as
    // one number (in either byte order: the pair is counted for both its
    // slots). Each read as two bytes: quicker than reading eight and
    // splitting them, where the scan keeps the arithmetic units busy.
    static void count_four(std::uint16_t* count, const unsigned char* p) {
        std::uint16_t pair[4];
        std::memcpy(pair, p, 8);
        ++count[pair[0]];
        ++count[pair[1]];
        ++count[pair[2]];
        ++count[pair[3]];
    }

    // Counts the values from p to end, one increment for each pair; an odd
    // one left is counted alone.
    void count_pairs(const unsigned char* p, const unsigned char* end) {
        std::uint16_t* const count = &tallies_.pairs->count[0][0];
        for (; end - p >= 8; p += 8) count_four(count, p);
        for (; end - p >= 2; p += 2) {
            std::uint16_t two;
            std::memcpy(&two, p, 2);
            ++count[two];
        }
        if (p < end) ++tallies_.slots[0][*p];
    }

    Tallies& tallies_;
    unsigned char* filling_;          // the batch being filled
    unsigned char* next_;             // where its next values go
    unsigned char* counting_;         // the batch before, being counted
    const unsigned char* read_;       // its next values to count
    const unsigned char* read_end_;   // and its end
};

// Counts the values `good` marks into two tables in turn, as the mask is
// walked, so that a run of one value doesn't chain its increments on one
// memory cell: the way of the sets that can't pack.
template <class S = Set>  // built only for the sets that can't pack
inline void walk(const Block& values, Mask good, Tallies& tallies) {
    unsigned char all[block_size];
    store<S>(values, all);
    std::uint64_t* const one = tallies.slots[0];
    std::uint64_t* const other = tallies.slots[1];
    for (unsigned half = 0; half < block_size; half += word_bits) {
        for (auto w = static_cast<Word>(good >> half); w; w &= w - 1) {
            ++one[all[half + low_bit(w)]];
            if (!(w &= w - 1)) break;
            ++other[all[half + low_bit(w)]];
        }
    }
}

// One pass of the scanner over a piece: what it adds to, and where it may
// read. What changes block by block is kept here, apart from memory that
// the stores of packed values might reach, so that it stays in registers.
class Pass {
public:
    Pass(const char* start, const char* end, std::uint64_t at, Tallies& tallies, Part& part, Batches& batches)
        : end_(end), start_(start), at_(at), tallies_(tallies), part_(part), lines_(part.lines),
          want_outside_(part.out_of_range.precedes(at)), want_invalid_(part.invalid.precedes(at)), batches_(batches) {
        // values() reads three bytes before a block: for the first blocks,
        // which may begin at the start or just after it, from a copy.
        first_[0] = first_[1] = first_[2] = ' ';
        const auto n = static_cast<std::size_t>(end - start < copied ? end - start : copied);
        for (std::size_t i = 0; i < n; ++i) first_[3 + i] = start[i];
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    const char* end() const { return end_; }
    // Whether the part still takes a first entry out of range, or not a
    // number: asked of the part once a pass (the entries the pass meets
    // begin after any it noted), and kept here, in a register.
    bool want_outside() const { return want_outside_; }
    bool want_invalid() const { return want_invalid_; }

    // Returns the values of the numbers that end in the block at b (see
    // values() in block.h).
    Block values_at(const char* b) const { return values(bytes_at(b)); }
    // Returns b, or where its copy is for the first blocks, whose three
    // bytes before may be before the start.
    const char* bytes_at(const char* b) const { return b - start_ < 3 ? first_ + 3 + (b - start_) : b; }

    // Counts the entries that `good` ends, by their values, and those that
    // `outside` and `invalid` end, in their slots.
    void add(const Block& values, Mask good, Mask outside, Mask invalid) {
        if constexpr (Set::packs) {
            batches_.add(values, good);
        } else {
            walk(values, good, tallies_);
        }
        if (__builtin_expect((outside | invalid) == 0, 1)) return;
        tallies_.slots[0][out_of_range] += bit_count(outside);
        tallies_.slots[0][not_number] += bit_count(invalid);
    }

    // Counts the line ends among the bytes of `mine` (bits 0 to some bit),
    // which the scan goes past; returns them. The mask form of LineEnds::add
    // (count/lines.h): a line ends at each CR and at each LF not right
    // after a CR.
    Mask count_lines(const Block& v, Mask mine) {
        const Mask cr = eq(v, '\r');
        Mask ends = eq(v, '\n') & mine;
        if ((cr | Mask{lines_.after_cr}) != 0) {  // not where a file has only LF: no branch taken there
            ends = (cr | (ends & ~(cr << 1 | Mask{lines_.after_cr}))) & mine;
            if (mine) lines_.after_cr = (cr & mine & ~(mine >> 1)) != 0;  // at the last of mine
        }
        lines_.count += bit_count(ends);
        return ends;
    }

    // Counts the line ends of a whole block. Where the set weighs its
    // flags into masks (NEON), counting the LFs and seeing that no byte is
    // a CR at once costs it less than the two masks.
    template <class S = Set>  // so that only the set's own way is built
    void count_block_lines(const Block& v) {
        if constexpr (S::weighs) {
            const unsigned feeds = S::line_feeds(v.part);
            if (__builtin_expect(!lines_.after_cr && feeds <= block_size, 1)) {  // as with LF alone
                lines_.count += feeds;
                return;
            }
        }
        count_lines(v, all_bytes);
    }

    // Notes in the part the entry that the first of `ends` ends, which
    // began at the last of `starts` before it, as the first one of `slot`;
    // `lines` holds the line ends of the block at b.
    void note_first(const char* b, Mask ends, Mask starts, Mask lines, unsigned slot) {
        const unsigned end = low_bit(ends);
        const unsigned start = high_bit(starts & below(end));
        const std::uint64_t line = lines_.count - bit_count(lines) + bit_count(lines & below(start)) + 1;
        Skipped& kind = slot == out_of_range ? part_.out_of_range : part_.invalid;
        kind.note_first(at_ + static_cast<std::uint64_t>(b + start - start_), line, b + start, end - start);
        (slot == out_of_range ? want_outside_ : want_invalid_) = false;
    }

    // Counts what is still packed, and gives the part its line ends.
    void hand_back() {
        if constexpr (Set::packs) batches_.count_all();
        part_.lines = lines_;
    }

private:
    static constexpr std::ptrdiff_t copied = block_size + 3;  // for blocks up to start + 3

    const char* const end_;
    const char* const start_;
    const std::uint64_t at_;  // the file offset of start_
    Tallies& tallies_;
    Part& part_;
    LineEnds lines_;  // the part's, given back at the end
    bool want_outside_;
    bool want_invalid_;
    Batches& batches_;
    char first_[3 + copied];
};

// Counts the entries that end in a span (each seen whole): `in` marks the
// bytes in entries, `ends` the delimiters right after one, `lines` the
// span's line ends. The rules of count/entry.h in masks, held equal to
// them by the tests (doc/design.md, "Each rule twice"). An entry is not a
// number if it holds a byte that is no digit (a sign aside at its first
// byte), or is a sign alone; it is out of range if it holds a digit other
// than 0 with three more bytes after it, or the value of its last three
// digits is more than 100, or it holds a minus and is not zero. For
// example:
//
//   bytes:              " 7 -3 1000 x- + 0042 "
//   in entries:          .1.11.1111.11.1.1111.
//   starts:              .1.1..1....1..1.1....
//   ends:                ..1..1....1..1.1....1
//   no-number bytes:     ...........11........
//   third after 1-9:     .........1...........
//   after a first sign:  ....1..........1.....
//   minus:               ...1........1........
//   not a number:        .............1.1.....
//   out of range:        .....1....1..........
//   counted (7, 42):     ..1.................1
inline void judge(Pass& s, const char* b, const Block& v, Mask in, Mask digit, Mask ends, Mask lines) {
    const Mask starts = in & ~(in << 1);
    const Mask minus = eq(v, '-');
    const Mask sign = eq(v, '+') | minus;
    const Mask no_number_byte = in & ~digit & ~(sign & starts);
    const Mask third_after_nonzero = within(v, '1', '9') << 3 & in << 2 & in << 1 & in;
    const Mask after_first_sign = sign << 1 & ~(in << 2);  // where that is an end, the entry is the sign alone
    const Mask invalid = ends & (~ends_without(no_number_byte, in, starts, ends) | after_first_sign);
    const Block value = s.values_at(b);
    const Mask zero = ~above(value, 0);
    const Mask too_long = ~ends_without(third_after_nonzero, in, starts, ends);
    const Mask negative = ~ends_without(minus, in, starts, ends) & ~zero;
    const Mask outside = ends & ~invalid & (too_long | above(value, max_value) | negative);
    if (outside && s.want_outside()) s.note_first(b, outside, starts, lines, out_of_range);
    if (invalid && s.want_invalid()) s.note_first(b, invalid, starts, lines, not_number);
    s.add(value, ends & ~invalid & ~outside, outside, invalid);
}

// Returns the mask of the bytes n places after a digit (n from 1 to 3) in
// the block at b, whose digits are `digit`, those of the block before
// `last`. Where one register holds a block (AVX-512), a compare of the
// bytes n places before gives it at once, from the loads values() makes,
// quicker than moving the digits' mask up with a carry from the block
// before.
template <class S = Set>
inline Mask after_digit(const Pass& s, const char* b, Mask digit, Mask last, unsigned n) {
    if constexpr (S::width == block_size) {
        return digits(load(s.bytes_at(b) - n));
    } else {
        return shifted(digit, last, n);
    }
}

// Counts plain blocks, 64 bytes at a time from b: digits and whitespace
// only, no entry longer than three bytes; the entry open at a block's end,
// three digits at most, goes on in the next. Returns where the first block
// that is not plain must be read from: the start of the entry open before
// it, or the block.
//
//   bytes:           "12 7 100\n"
//   digits:           11.1.111.
//   after a digit:    .11.1.111
//   ends (counted):   ..1.1...1
inline const char* plain_blocks(Pass& s, const char* b) {
    Mask last = 0;  // the digits of the block before: none, a delimiter is before b
    while (s.end() - b >= static_cast<std::ptrdiff_t>(block_size)) {
        const Block v = load(b);
        const Mask space = spaces(v);
        const Mask digit = digits(v);
        const Mask after_one = after_digit(s, b, digit, last, 1);
        const Mask fourth_digit = digit & after_one & after_digit(s, b, digit, last, 2) & after_digit(s, b, digit, last, 3);
        if ((space | digit) != all_bytes || fourth_digit != 0) break;
        const Mask ends = space & after_one;
        const Block value = s.values_at(b);
        const Mask big = ends & above(value, max_value);
        if (big && s.want_outside()) break;  // the spans note it
        s.count_block_lines(v);
        s.add(value, ends & ~big, big, 0);
        last = digit;
        b += block_size;
    }
    return b - leading_ones(last);  // the digits at the end of the block before
}

// Judges spans from b on, each up to the last delimiter of its block of
// 64, until one is followed by a plain block (true: the plain blocks go on
// from b) or the scan stops (false: at the end, a Ctrl-Z, or an entry
// longer than a block).
inline bool judge_spans(Pass& s, const char*& b) {
    while (s.end() - b >= static_cast<std::ptrdiff_t>(block_size)) {
        const Block v = load(b);
        const Mask ctrl_zs = eq(v, static_cast<char>(ctrl_z));
        const Mask delims = delimiters(v);
        if (delims == 0) return false;  // a long entry: crossing it is quicker
        // What follows the last delimiter (or a Ctrl-Z) is the next span's.
        const unsigned last = ctrl_zs ? low_bit(ctrl_zs) : high_bit(delims);
        const Mask mine = up_to(last);
        const Mask in = ~delims & mine;
        const Mask digit = digits(v);
        const Mask ends = delims & in << 1;
        const Mask lines = s.count_lines(v, ctrl_zs ? mine >> 1 : mine);  // a Ctrl-Z is the counter's
        judge(s, b, v, in, digit, ends, lines);
        if (ctrl_zs) {
            b += last;
            return false;
        }
        b += last + 1;
        const Mask plain_after = (in & ~digit) | (in & in << 1 & in << 2 & in << 3);
        if (plain_after == 0) return true;
    }
    return false;
}

// Counts the whole entries from p, where the byte before is a delimiter or
// p is the start of the part; returns where it stopped.
inline const char* count_blocks(const char* p, const char* end, std::uint64_t at, Tallies& tallies, Part& part) {
    unsigned char packed[2][batch + block_size];
    Batches batches(tallies, packed[0], packed[1]);
    Pass s(p, end, at, tallies, part, batches);
    const char* b = p;
    do b = plain_blocks(s, b);
    while (judge_spans(s, b));
    s.hand_back();
    return b;
}

// Adds to e, which is not a number, the whole blocks from p on that hold
// no delimiter, at once: only its length can change, and adding it block
// by block chained every block on the last one's store; returns where it
// stopped.
inline const char* skip_blocks(const char* p, const char* end, Entry& e) {
    const char* q = p;
    while (end - q >= static_cast<std::ptrdiff_t>(block_size) && delimiters(load(q)) == 0) q += block_size;
    e.add_run(p, static_cast<std::uint64_t>(q - p), false, 0);
    return q;
}

// Adds a long entry to e, whole blocks at once; returns where it stopped.
// Of a block of digits only the value of those from its first other than
// 0 can matter, and only to an entry of value 0 so far.
inline const char* cross(const char* p, const char* end, Entry& e) {
    if (p < end && e.size == 0 && !is_delimiter(static_cast<unsigned char>(*p))) e.add(*p++);
    while (end - p >= static_cast<std::ptrdiff_t>(block_size)) {
        if (e.bad) {
            p = skip_blocks(p, end, e);
            break;
        }
        const Block v = load(p);
        if (delimiters(v) != 0) break;
        const bool all_digits = digits(v) == all_bytes;
        std::uint32_t value = 0;  // of the block's digits, when they may count
        if (all_digits && e.value == 0) {
            if (const Mask nonzero = within(v, '1', '9')) {
                const unsigned first = low_bit(nonzero);
                if (first + 3 < block_size) value = max_value + 1;  // four digits or more after the zeros
                for (unsigned i = first; i < block_size && value <= max_value; ++i)
                    value = append_digits(value, static_cast<std::uint32_t>(p[i] - '0'), 1);
            }
        }
        e.add_run(p, block_size, all_digits, value);
        p += block_size;
    }
    return cross_bytes(p, end, e);
}

// Returns the scanner of the set this file is built for.
inline Scanner built_scanner() { return {count_blocks, cross, Set::packs}; }

}  // namespace
}  // namespace tally::scan
