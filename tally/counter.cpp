#include "counter.h"

#include <algorithm>

namespace tally {

namespace {

constexpr char bom[] = "\xEF\xBB\xBF";
constexpr std::size_t bom_size = 3;

// Line ends in [p, end): LF, CR LF (once), a lone CR; a CR last counts.
// Plain loops over chunks small enough for a 16-bit sum, which compilers
// vectorize well.
std::uint64_t count_line_ends(const char* p, const char* end) {
    if (p >= end) return 0;
    const char* last = end - 1;
    std::uint64_t n = *last == '\n' || *last == '\r';
    while (p < last) {
        const auto len = std::min<std::size_t>(static_cast<std::size_t>(last - p), 65535);
        std::uint16_t sub = 0;
        for (std::size_t i = 0; i < len; ++i)
            sub = static_cast<std::uint16_t>(sub + ((p[i] == '\n') | ((p[i] == '\r') & (p[i + 1] != '\n'))));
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

bool holds_data(const Result& r) {
    if (r.out_of_range.count || r.invalid.count || r.data_after_ctrl_z) return true;
    for (std::uint64_t n : r.counts)
        if (n) return true;
    return false;
}

void merge(Result& earlier, const Result& later) {
    if (earlier.ctrl_z) {  // the data ended before the later range
        earlier.data_after_ctrl_z = earlier.data_after_ctrl_z || holds_data(later);
        return;
    }
    if (later.empty) return;
    // A CR LF across the cut was counted on both sides.
    const std::uint64_t before = earlier.line_ends - (earlier.ends_with_cr && later.starts_with_lf);
    for (std::size_t v = 0; v < earlier.counts.size(); ++v) earlier.counts[v] += later.counts[v];
    take_first(earlier.out_of_range, later.out_of_range, before);
    take_first(earlier.invalid, later.invalid, before);
    earlier.ctrl_z = later.ctrl_z;
    earlier.ctrl_z_line = later.ctrl_z_line + before;
    earlier.data_after_ctrl_z = later.data_after_ctrl_z;
    earlier.line_ends = before + later.line_ends;
    if (earlier.empty) earlier.starts_with_lf = later.starts_with_lf;
    earlier.empty = false;
    earlier.ends_with_cr = later.ends_with_cr;
}

void Lines::end(const char* piece_end) {
    line_ += count_line_ends(piece_, piece_end) - (after_cr_ && *piece_ == '\n');
    after_cr_ = piece_end[-1] == '\r';
}

std::uint64_t Lines::at(const char* p) const {
    if (!p || p == piece_) return line_;
    return line_ + count_line_ends(piece_, p) - (after_cr_ && *piece_ == '\n');
}

Counter::Counter(Path path, Start start) : scan_(scan::get(path)), bom_possible_(start == Start::file) {}

void Counter::feed(const char* data, std::size_t size) {
    if (ended_ || size == 0) return;
    const char* end = data + size;
    if (!fed_) first_ = *data;
    fed_ = true;
    last_ = end[-1];
    lines_.begin(data);
    const char* p = data;
    if (!ctrl_z_) {
        p = skip_bom(p, end);
        if (scan_) p = feed_fast(p, end);
        while (p < end && !ctrl_z_) p = read_entry(p, end);
    }
    if (ctrl_z_) look_after_ctrl_z(p, end);
    lines_.end(end);
    entry_.start = nullptr;  // see Lines
}

// The data has ended; reads on only to tell whether more than whitespace
// and Ctrl-Z bytes follow.
void Counter::look_after_ctrl_z(const char* p, const char* end) {
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!is_delimiter(c)) {
            data_after_ctrl_z_ = ended_ = true;
            return;
        }
    }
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

Result Counter::result() const {
    Result r;
    r.counts = counts();
    r.out_of_range = range_;
    r.invalid = invalid_;
    r.ctrl_z = ctrl_z_;
    r.ctrl_z_line = ctrl_z_line_;
    r.data_after_ctrl_z = data_after_ctrl_z_;
    r.line_ends = lines_.ends();
    r.empty = !fed_;
    r.starts_with_lf = fed_ && first_ == '\n';
    r.ends_with_cr = fed_ && last_ == '\r';
    return r;
}

bool Counter::holds_data() const { return tally::holds_data(result()); }

// The scanner counts the plain entries and hands the others to
// read_whole(); where it stops, the entry there is read byte by byte and
// the scanner goes on after it. Returns where the portable reading must go
// on: the last bytes, too few for a block.
const char* Counter::feed_fast(const char* p, const char* end) {
    if (entry_.active) p = read_entry(p, end);  // cut at the last piece's end
    const scan::Odd odd{read_whole, this};
    while (!ctrl_z_ && static_cast<std::size_t>(end - p) >= scan::margin) {
        p = scan_(p, end, tables_, odd);
        if (static_cast<std::size_t>(end - p) < scan::margin) break;
        p = read_entry(p, end);
    }
    return p;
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
            ctrl_z_ = true;
            ctrl_z_line_ = lines_.at(p);
            return p + 1;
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
    kind.size = e.size < e.text.size() ? static_cast<std::size_t>(e.size) : e.text.size();
    std::copy_n(e.text.begin(), kind.size, kind.text.begin());
    kind.cut = e.size > e.text.size();
}

}  // namespace tally
