// The block scanner, written once for every instruction set. Each set's
// source file includes bits.h, defines `Set`, its way of looking at 64
// bytes, and includes this, all inside an anonymous namespace, so that no
// code built for one processor leaks into another (deliberately free of
// library templates for the same reason).
//
// Set provides:
//   struct Block;                        // 64 bytes as the set holds them
//   static Block load(const char* p);
//   static Mask eq(const Block& v, char c);                // bit i: byte i is c
//   static Mask within(const Block& v, char lo, char hi);  // lo <= byte i <= hi
//   struct Values;                       // a byte's worth for each of 64
//   static Values values(const char* p);
//       for each i, the value of the last three digits before p[i], of the
//       entry that ends there, or more than 100 (saturating at 255): the
//       digits p[i - 3], p[i - 2] and p[i - 1], where a byte that is no
//       digit is worth 0, and the hundreds only if p[i - 2] is a digit.
//       Reads p - 3 to p + 63.
//   static Mask above(const Values& v, unsigned char n);   // bit i: v[i] > n
//   static constexpr bool packs;  // whether it can pack values under a mask
//   static unsigned char* pack(const Values& v, Mask at, unsigned char* out);
//       if it packs: the values that `at` marks, in order, written from out
//       on, which has room for 64 more; returns where the next goes.
//   static void store(const Values& v, unsigned char* all);
//       if not: all 64 of them.
//
// Bytes are classified 64 at a time into masks, one bit a byte, and every
// entry is judged at the delimiter that ends it. The common case, blocks
// of digits and whitespace whose entries are at most three bytes long, goes
// a block at a time, the entry open at a block's end carried into the next.
// Any other block is read as a window that begins where an entry may begin
// (the byte before it is a delimiter) and ends after its last delimiter, so
// that nothing is carried and no entry is seen in part: an entry is not a
// number if it holds a byte that is no digit (a sign aside at its first
// byte), or is a sign alone; it is out of range if it holds a digit other
// than 0 with three more bytes after it, or its last three digits are worth
// more than 100, or it is negative and not zero. Whether an entry holds a
// marked byte is found with one addition: adding the entry starts to the
// bytes that are not marked carries from each start to the delimiter only
// through an entry without a mark. The numbers left are worth their last
// three digits, which the set gives for all of them at once. Where the set
// can pack them under a mask, they are gathered, then counted two at a
// time, one increment for the pair of their values: half the increments of
// counting them apart; where it can't, they are counted as the mask is
// walked, into two tables in turn, so that a run of one value doesn't chain
// its increments on one memory cell. An entry too long for a window is
// left to the crossing of long entries, a block at a time. Line ends are
// counted from masks as the blocks go by, so that the notes have their
// lines without reading the file again.

inline constexpr std::size_t batch = 1024;  // slots gathered before they are counted

inline Mask spaces(const Set::Block& v) { return Set::within(v, '\t', '\r') | Set::eq(v, ' '); }
inline Mask digits(const Set::Block& v) { return Set::within(v, '0', '9'); }

// One call of the scanner: what it adds to, and where it may read. What
// changes block by block is kept here, apart from memory that the stores
// of slots might reach, so that it stays in registers.
class Scan {
public:
    Scan(const char* start, const char* end, Tables& tables, LineEnds& lines, Sink& sink, unsigned char* slots)
        : end_(end), start_(start), tables_(tables), home_(lines), lines_(lines), sink_(sink), slots_(slots),
          next_(slots) {
        // The set's values() reads three bytes before a block: for the first
        // blocks, which may begin at the start or just after it, from a copy.
        first_[0] = first_[1] = first_[2] = ' ';
        const auto n = static_cast<std::size_t>(end - start < copied ? end - start : copied);
        for (std::size_t i = 0; i < n; ++i) first_[3 + i] = start[i];
    }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    const char* end() const { return end_; }
    bool want_out() const { return want_out_; }
    bool want_bad() const { return want_bad_; }

    // The set's values of the block at b.
    Set::Values values(const char* b) const {
        return Set::values(b - start_ < 3 ? first_ + 3 + (b - start_) : b);
    }

    // The entries of `good`, worth their values, and those of `out` and
    // `bad`, counted in their slots.
    template <class S = Set>  // so that only one way is built
    void add(const typename S::Values& v, Mask good, Mask out, Mask bad) {
        if constexpr (S::packs) {
            next_ = S::pack(v, good, next_);
            if (next_ - slots_ >= static_cast<std::ptrdiff_t>(batch)) count();
        } else {
            unsigned char all[64];
            S::store(v, all);
            std::uint64_t* const one = tables_.single[0];
            std::uint64_t* const other = tables_.single[1];
            for (unsigned half = 0; half < 64; half += word_bits) {
                for (auto w = static_cast<Word>(good >> half); w; w &= w - 1) {
                    ++one[all[half + low_bit(w)]];
                    if (!(w &= w - 1)) break;
                    ++other[all[half + low_bit(w)]];
                }
            }
        }
        if ((out | bad) == 0) return;
        tables_.single[0][out_of_range] += ones(out);
        tables_.single[0][not_number] += ones(bad);
    }

    // The line ends among the bytes of `mine` (bits 0 to some bit), which
    // the scan goes past, counted; returns them.
    Mask count_lines(const Set::Block& v, Mask mine) {
        const Mask cr = Set::eq(v, '\r');
        const Mask ends = (cr | (Set::eq(v, '\n') & ~(cr << 1 | Mask{lines_.after_cr}))) & mine;
        lines_.count += ones(ends);
        if (mine) lines_.after_cr = (cr & mine & ~(mine >> 1)) != 0;  // at the last of mine
        return ends;
    }

    // The first of `ends` ends an entry of `slot`, which began at the last
    // of `starts` before it; `lines` holds the line ends of the block.
    void tell(const char* b, Mask ends, Mask starts, Mask lines, unsigned slot) {
        const unsigned end = low_bit(ends);
        const unsigned start = high_bit(starts & below(end));
        const std::uint64_t before = lines_.count - ones(lines) + ones(lines & below(start));
        sink_.first(sink_.counter, b + start, end - start, slot, before);
        want_out_ = sink_.want[0];
        want_bad_ = sink_.want[1];
    }

    void finish() {
        count();
        home_ = lines_;
    }

private:
    // The slots gathered, counted two entries at once, one increment for
    // the pair of their slots.
    void count() {
        const auto used = static_cast<std::size_t>(next_ - slots_);
        if (used == 0) return;  // as ever where the set doesn't pack
        Pairs& pairs = *tables_.pairs;
        if (pairs.total + used / 2 > Pairs::most) tables_.add_pairs();
        // A pair's index, its two bytes read as one number (in either byte
        // order: the pair is counted for both its slots).
        const auto pair = [&](std::size_t i) {
            std::uint16_t n;
            std::memcpy(&n, slots_ + i, 2);
            return n;
        };
        std::uint16_t* count = &pairs.count[0][0];
        std::size_t i = 0;
        for (; i + 8 <= used; i += 8) {
            ++count[pair(i)];
            ++count[pair(i + 2)];
            ++count[pair(i + 4)];
            ++count[pair(i + 6)];
        }
        for (; i + 2 <= used; i += 2) ++count[pair(i)];
        if (i < used) ++tables_.single[0][slots_[i]];
        pairs.total += static_cast<std::uint32_t>(used / 2);
        next_ = slots_;
    }

    static constexpr std::ptrdiff_t copied = 64 + 3;  // for blocks up to start + 3

    const char* const end_;
    const char* const start_;
    Tables& tables_;
    LineEnds& home_;
    LineEnds lines_;  // a copy, given back at the end
    Sink& sink_;
    // Whether the counter still wants the first entry of each kind: a copy
    // of the sink's.
    bool want_out_ = sink_.want[0];
    bool want_bad_ = sink_.want[1];
    unsigned char* const slots_;
    unsigned char* next_;
    char first_[3 + copied];
};

// The entries that end in a window judged in full, counted; `lines` are
// the window's line ends.
inline void judge(Scan& s, const char* b, const Set::Block& v, Mask in, Mask digit, Mask ends, Mask lines) {
    const Mask in1 = in << 1, in2 = in << 2;  // byte i - n is in an entry
    const Mask starts = in & ~in1;
    const Mask minus = Set::eq(v, '-');
    const Mask sign = Set::eq(v, '+') | minus;
    const Mask bad_byte = in & ~digit & ~(sign & starts);
    const Mask long_mark = Set::within(v, '1', '9') << 3 & in2 & in1 & in;
    // Adding the starts to the unmarked bytes of entries: a carry reaches an
    // entry's delimiter only through an entry without a mark.
    const Mask clean = ((in & ~bad_byte) + starts) & ends;
    const Mask short_ = ((in & ~long_mark) + starts) & ends;
    const Mask positive = ((in & ~minus) + starts) & ends;
    const Mask lone_sign = sign << 1 & ~in2;
    const Set::Values values = s.values(b);
    const Mask bad = ends & (~clean | lone_sign);
    const Mask zero = ~Set::above(values, 0);
    const Mask out = ends & ~bad & (~short_ | Set::above(values, max_value) | (~positive & ~zero));
    if (out && s.want_out()) s.tell(b, out, starts, lines, out_of_range);
    if (bad && s.want_bad()) s.tell(b, bad, starts, lines, not_number);
    s.add(values, ends & ~bad & ~out, out, bad);
}

// Plain blocks, 64 bytes at a time from b, the common case: digits and
// whitespace only, no entry longer than three bytes; the entry open at a
// block's end, three digits at most, goes on in the next. Returns where the
// first block that is not plain must be read from: the start of the entry
// open before it, or the block.
inline const char* plain_blocks(Scan& s, const char* b) {
    Mask last = 0;  // the digits of the block before: none, a delimiter is before b
    const char* open = b;  // where the entry open at the end of the block before began
    while (s.end() - b >= 64) {
        const Set::Block v = Set::load(b);
        const Mask space = spaces(v);
        const Mask digit = digits(v);
        const Mask in1 = shifted(digit, last, 1);  // byte i - n is in an entry
        if ((space | digit) != all_bytes || (digit & in1 & shifted(digit, last, 2) & shifted(digit, last, 3)) != 0)
            break;
        const Mask ends = space & in1;
        const Set::Values values = s.values(b);
        const Mask big = ends & Set::above(values, max_value);
        if (big && s.want_out()) break;  // the windows tell the counter
        s.count_lines(v, all_bytes);
        s.add(values, ends & ~big, big, 0);
        const Mask starts = digit & ~in1;
        if (digit >> 63 && starts) open = b + high_bit(starts);
        last = digit;
        b += 64;
    }
    return last >> 63 ? open : b;
}

// Windows from b on, each judged in full, until one is plain (true: the
// plain blocks go on after it) or the scan stops (false: at the end, a
// Ctrl-Z, or a long entry).
inline bool windows(Scan& s, const char*& b) {
    while (s.end() - b >= 64) {
        const Set::Block v = Set::load(b);
        const Mask ctrl_z = Set::eq(v, 0x1A);
        const Mask delims = spaces(v) | ctrl_z;
        if (delims == 0) return false;  // a long entry: crossing it is quicker
        // What follows the last delimiter (or a Ctrl-Z) is the next window's.
        const unsigned last = ctrl_z ? low_bit(ctrl_z) : high_bit(delims);
        const Mask mine = up_to(last);
        const Mask in = ~delims & mine;
        const Mask digit = digits(v);
        const Mask ends = delims & in << 1;
        const Mask lines = s.count_lines(v, ctrl_z ? mine >> 1 : mine);  // a Ctrl-Z is the counter's
        judge(s, b, v, in, digit, ends, lines);
        if (ctrl_z) {
            b += last;
            return false;
        }
        b += last + 1;
        if (((in & ~digit) | (in & in << 1 & in << 2 & in << 3)) == 0) return true;
    }
    return false;
}

inline const char* scan(const char* p, const char* end, Tables& tables, LineEnds& lines, Sink& sink) {
    unsigned char slots[batch + 64];  // gathered before they are counted
    Scan s(p, end, tables, lines, sink, slots);
    const char* b = p;  // the byte before is a delimiter, or b is p
    do b = plain_blocks(s, b);
    while (windows(s, b));
    s.finish();
    return b;
}

// A long entry, whole blocks at once; of a block of digits, only the worth
// of those from its first other than 0 can matter, and only to an entry
// worth 0 so far.
inline const char* cross(const char* p, const char* end, Entry& e) {
    if (p < end && e.size == 0 && !is_delimiter(static_cast<unsigned char>(*p))) e.add(*p++);
    while (end - p >= 64) {
        const Set::Block v = Set::load(p);
        if ((spaces(v) | Set::eq(v, 0x1A)) != 0) break;
        const bool all_digits = !e.bad && digits(v) == all_bytes;
        std::uint32_t worth = 0;  // of the block's digits, when they may count
        if (all_digits && e.value == 0) {
            if (const Mask nonzero = Set::within(v, '1', '9')) {
                const unsigned first = low_bit(nonzero);
                if (first + 3 < 64) worth = max_value + 1;  // four digits or more after the zeros
                for (unsigned i = first; i < 64 && worth <= max_value; ++i)
                    worth = append_digits(worth, static_cast<std::uint32_t>(p[i] - '0'), 1);
            }
        }
        e.add_run(p, 64, all_digits, worth);
        p += 64;
    }
    return cross_bytes(p, end, e);
}
