#include "counter.h"

#include <algorithm>

namespace tally {

namespace {

constexpr char bom[] = "\xEF\xBB\xBF";
constexpr std::size_t bom_size = 3;

// Plain loops over chunks small enough for a 16-bit sum, which compilers
// vectorize well (std::count they don't, here).
std::uint64_t count_newlines(const char* p, const char* end) {
    std::uint64_t n = 0;
    while (p < end) {
        const auto len = std::min<std::size_t>(static_cast<std::size_t>(end - p), 65535);
        std::uint16_t sub = 0;
        for (std::size_t i = 0; i < len; ++i) sub = static_cast<std::uint16_t>(sub + (p[i] == '\n'));
        n += sub;
        p += len;
    }
    return n;
}

static_assert(scan::values == max_value + 1, "the scanners count into the counter's tables");

void take_first(Skipped& earlier, const Skipped& later, std::uint64_t lines_before) {
    if (later.count == 0) return;
    if (earlier.count == 0) {
        earlier = later;
        earlier.line += lines_before;
    } else {
        earlier.count += later.count;
    }
}

}  // namespace

void merge(Result& earlier, const Result& later) {
    if (earlier.ctrl_z) return;  // the data ended before the later range
    for (std::size_t v = 0; v < earlier.counts.size(); ++v) earlier.counts[v] += later.counts[v];
    // A kind with no skip in the earlier ranges had its lines counted there
    // to the end, so the sum of line feeds is exact where it is used.
    take_first(earlier.out_of_range, later.out_of_range, earlier.line_feeds);
    take_first(earlier.invalid, later.invalid, earlier.line_feeds);
    earlier.line_feeds += later.line_feeds;
    earlier.ctrl_z = later.ctrl_z;
}

void Lines::end(const char* piece_end, bool needed) {
    if (needed) line_ += count_newlines(piece_, piece_end);
}

std::uint64_t Lines::at(const char* p) const { return line_ + (p ? count_newlines(piece_, p) : 0); }

Counter::Counter(Path path, Start start) : scan_(scan::get(path)), bom_possible_(start == Start::file) {}

void Counter::feed(const char* data, std::size_t size) {
    if (ended_ || size == 0) return;
    const char* end = data + size;
    lines_.begin(data);
    const char* p = skip_bom(data, end);
    if (scan_) p = feed_fast(p, end);
    while (p < end) p = read_entry(p, end);
    lines_.end(end, need_lines());
    entry_.start = nullptr;  // see Lines
}

void Counter::finish() {
    if (bom_possible_) not_bom();
    if (entry_.active) end_entry();
    ended_ = true;
}

// Steps over a byte order mark at the start, possibly cut between pieces.
const char* Counter::skip_bom(const char* p, const char* end) {
    while (bom_possible_ && p < end) {
        if (*p != bom[bom_matched_]) {
            not_bom();
            break;
        }
        ++p;
        if (++bom_matched_ == bom_size) bom_possible_ = false;
    }
    return p;
}

// The file's first bytes matched a byte order mark only in part: they are
// the start of an entry after all.
void Counter::not_bom() {
    bom_possible_ = false;
    for (std::size_t i = 0; i < bom_matched_; ++i) add_byte(bom[i], nullptr);
}

Counts Counter::counts() const {
    Counts sum{};
    for (const scan::Table& t : tables_)
        for (std::size_t v = 0; v < sum.size(); ++v) sum[v] += t[v];
    return sum;
}

Result Counter::result() const { return {counts(), range_, invalid_, lines_.feeds(), ctrl_z_}; }

// The scanner counts the plain entries and hands the others to
// read_whole(); where it stops, the entry there is read byte by byte and
// the scanner goes on after it. Returns where the portable reading must go
// on: the last bytes, too few for a block.
const char* Counter::feed_fast(const char* p, const char* end) {
    if (entry_.active) p = read_entry(p, end);  // cut at the last piece's end
    const scan::Odd odd{read_whole, this};
    while (!ended_ && static_cast<std::size_t>(end - p) >= scan::margin) {
        p = scan_(p, end, tables_, odd);
        if (static_cast<std::size_t>(end - p) < scan::margin) break;
        p = read_entry(p, end);
    }
    return ended_ ? end : p;
}

void Counter::read_whole(void* counter, const char* p, std::size_t size) {
    auto* self = static_cast<Counter*>(counter);
    for (std::size_t i = 0; i < size; ++i) self->add_byte(p[i], p + i);
    self->end_entry();
}

// Reads on to the end of the next entry, its delimiter included.
const char* Counter::read_entry(const char* p, const char* end) {
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (is_space(c)) {
            if (entry_.active) {
                end_entry();
                return p + 1;
            }
        } else if (c == ctrl_z) {
            if (entry_.active) end_entry();
            ctrl_z_ = ended_ = true;
            return end;
        } else {
            add_byte(*p, p);
        }
    }
    return p;
}

void Counter::add_byte(char c, const char* at) {
    Entry& e = entry_;
    if (!e.active) {
        e = Entry{};
        e.active = true;
        e.start = at;
    }
    if (e.size < e.text.size()) e.text[e.size] = c;
    ++e.size;
    const unsigned d = static_cast<unsigned char>(c) - unsigned{'0'};
    if (d < 10) {
        e.digits = true;
        e.value = std::min<std::uint32_t>(e.value * 10 + d, max_value + 1);
    } else if (e.size == 1 && (c == '+' || c == '-')) {
        e.negative = c == '-';
    } else {
        e.bad = true;
    }
}

void Counter::end_entry() {
    Entry& e = entry_;
    e.active = false;
    if (e.bad || !e.digits)
        skip(invalid_);
    else if (e.value > max_value || (e.negative && e.value != 0))
        skip(range_);
    else
        ++tables_[0][e.value];
}

void Counter::skip(Skipped& kind) {
    if (kind.count++ > 0) return;
    const Entry& e = entry_;
    kind.line = lines_.at(e.start);
    kind.size = std::min(e.size, e.text.size());
    std::copy_n(e.text.begin(), kind.size, kind.text.begin());
    kind.cut = e.size > e.text.size();
}

}  // namespace tally
