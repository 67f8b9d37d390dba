// The block scanner, written once for every instruction set. Each set's
// source file includes bits.h, defines `Set`, its way of looking at 64
// bytes, and includes this, all inside an anonymous namespace, so that no code built for one
// processor leaks into another (deliberately free of library templates for
// the same reason).
//
// Set provides:
//   struct Block;                        // 64 bytes as the set holds them
//   static Block load(const char* p);
//   static Mask eq(const Block& v, char c);                // bit i: byte i is c
//   static Mask within(const Block& v, char lo, char hi);  // lo <= byte i <= hi
//   static unsigned char* values(const char* p, Mask at, unsigned char* out);
//       for each bit i of `at`, in order, 10 * d(p[i - 2]) + d(p[i - 1]),
//       where d(c) is the value of c if it is a digit and 0 if not; written
//       from out on, which has room for 64 more. Returns where the next
//       goes. Reads p - 2 to p + 63.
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
// through an entry without a mark. Of the numbers left, those whose last
// three digits are a 1 and two zeros are 100; the others are worth their
// last two digits, which the set gives for all of them at once. Their slots
// are gathered, then counted two at a time, one increment for the pair of
// their slots: half the increments of counting them apart. An entry too
// long for a window is left to the crossing of long entries, a block at a
// time. Line ends are counted from masks as the blocks go by, so that the
// notes have their lines without reading the file again.

inline constexpr std::size_t batch = 1024;  // slots gathered before they are counted

inline Mask spaces(const Set::Block& v) { return Set::within(v, '\t', '\r') | Set::eq(v, ' '); }
inline Mask digits(const Set::Block& v) { return Set::within(v, '0', '9'); }

// Slots gathered, then counted two entries at once.
struct Batch {
    Tables& tables;
    unsigned char slots[batch + 64] = {};  // zeroed only for the compiler: stores fill it
    std::size_t used = 0;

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

// One call of the scanner: what it adds to, and where it may read.
class Scan {
public:
    Scan(const char* start, const char* end, Tables& tables, LineEnds& lines, Sink& sink)
        : end_(end), lines_(lines), sink_(sink), start_(start), counted_{tables} {
        // The set's values() reads two bytes before a block: for the first
        // blocks, which may begin at the start or just after it, from a copy.
        first_[0] = first_[1] = ' ';
        const auto n = static_cast<std::size_t>(end - start < 66 ? end - start : 66);
        for (std::size_t i = 0; i < n; ++i) first_[2 + i] = start[i];
    }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    const char* end() const { return end_; }
    bool want_out() const { return want_out_; }
    bool want_bad() const { return want_bad_; }

    // The entries of `good`, worth their last two digits, and those of
    // `out`, `bad` and `hundred`, counted in their slots.
    void add(const char* b, Mask good, Mask out, Mask bad, Mask hundred) {
        const char* from = b - start_ < 2 ? first_ + 2 + (b - start_) : b;
        counted_.used = static_cast<std::size_t>(Set::values(from, good, counted_.slots + counted_.used) - counted_.slots);
        if (counted_.used >= batch) counted_.count();
        if ((out | bad | hundred) == 0) return;
        std::uint64_t* single = counted_.tables.single[0];
        single[out_of_range] += ones(out);
        single[not_number] += ones(bad);
        single[max_value] += ones(hundred);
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
    std::uint64_t line_ends() const { return lines_.count; }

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

    void finish() { counted_.count(); }

private:
    const char* const end_;
    LineEnds& lines_;
    Sink& sink_;
    // Whether the counter still wants the first entry of each kind: a copy
    // of the sink's, kept where the loop sees it without memory.
    bool want_out_ = sink_.want[0];
    bool want_bad_ = sink_.want[1];
    const char* const start_;
    Batch counted_;
    char first_[2 + 66];
};

// The entries that end in a window judged in full, counted; `lines` are
// the window's line ends.
inline void judge(Scan& s, const char* b, const Set::Block& v, Mask in, Mask digit, Mask ends, Mask lines) {
    const Mask in1 = in << 1, in2 = in << 2;  // byte i - n is in an entry
    const Mask starts = in & ~in1;
    const Mask minus = Set::eq(v, '-');
    const Mask sign = Set::eq(v, '+') | minus;
    const Mask nonzero = Set::within(v, '1', '9');
    const Mask one = Set::eq(v, '1');
    const Mask bad_byte = in & ~digit & ~(sign & starts);
    const Mask long_mark = nonzero << 3 & in2 & in1 & in;
    // Adding the starts to the unmarked bytes of entries: a carry reaches an
    // entry's delimiter only through an entry without a mark.
    const Mask clean = ((in & ~bad_byte) + starts) & ends;
    const Mask short_ = ((in & ~long_mark) + starts) & ends;
    const Mask positive = ((in & ~minus) + starts) & ends;
    const Mask lone_sign = sign << 1 & ~in2;
    // The last three digits: one of 2 to 9 then any two, or a 1 then two
    // not both 0, are worth more than 100; three zeros are zero.
    const Mask nonzero_last_two = nonzero << 1 | nonzero << 2;
    const Mask one_third = one << 3 & in2;
    const Mask big = (in2 & (nonzero & ~one) << 3) | (one_third & nonzero_last_two);
    const Mask zero = ~(nonzero_last_two | (nonzero << 3 & in2));

    const Mask bad = ends & (~clean | lone_sign);
    const Mask out = ends & ~bad & (~short_ | big | (~positive & ~zero));
    const Mask good = ends & ~bad & ~out;
    const Mask hundred = good & one_third;  // the others with a 1 there are big
    if (out && s.want_out()) s.tell(b, out, starts, lines, out_of_range);
    if (bad && s.want_bad()) s.tell(b, bad, starts, lines, not_number);
    s.add(b, good & ~hundred, out, bad, hundred);
}

// Of the entries of three digits that `three` ends, those worth exactly
// 100 and those worth more: few, so one at a time.
inline void three_digits(const char* b, Mask three, Mask& hundred, Mask& big) {
    for (Mask w = three; w; w &= w - 1) {
        const unsigned end = low_bit(w);
        const auto* e = reinterpret_cast<const unsigned char*>(b) + end - 3;
        const unsigned value = (e[0] - '0') * 100u + (e[1] - '0') * 10u + (e[2] - '0');
        if (value == max_value) hundred |= Mask{1} << end;
        if (value > max_value) big |= Mask{1} << end;
    }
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
        const Mask in2 = shifted(digit, last, 2);
        const Mask in3 = shifted(digit, last, 3);
        if ((space | digit) != all_bytes || (digit & in1 & in2 & in3) != 0) break;
        const Mask ends = space & in1;
        Mask hundred = 0, big = 0;
        three_digits(b, ends & in2 & in3, hundred, big);
        if (big && s.want_out()) break;  // the windows tell the counter
        s.count_lines(v, all_bytes);
        s.add(b, ends & ~big & ~hundred, big, 0, hundred);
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
    Scan s(p, end, tables, lines, sink);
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
