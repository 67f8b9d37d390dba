#include "count/counter.h"

#include <algorithm>

namespace tally {

namespace {

// An entry that has ended, added to what the part holds.
void add(Part& part, const Entry& e) {
    if (e.size == 0) return;
    const unsigned slot = e.slot();
    if (slot <= max_value) {
        ++part.counts[slot];
        return;
    }
    Skipped& kind = slot == out_of_range ? part.out_of_range : part.invalid;
    if (kind.count++ == 0 || e.at < kind.at) kind.first(e.at, e.line, e.text.data(), e.size);
}

// The first of a kind is the one that begins first in the file.
void merge(Skipped& earlier, const Skipped& later) {
    if (later.count == 0) return;
    const std::uint64_t count = earlier.count + later.count;
    if (earlier.count == 0 || later.at < earlier.at) earlier = later;
    earlier.count = count;
}

// Lines counted in a part, moved on by the line ends before it.
void move(Part& part, std::uint64_t lines) {
    part.head.line += lines;
    part.tail.line += lines;
    part.out_of_range.line += lines;
    part.invalid.line += lines;
    part.ctrl_z_line += lines;
}

}  // namespace

void Skipped::first(std::uint64_t where, std::uint64_t on_line, const char* bytes, std::uint64_t length) {
    at = where;
    line = on_line;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(length, text_max));
    std::copy_n(bytes, size, text.begin());
    cut = length > text_max;
}

void merge(Part& earlier, const Part& later) {
    Part& a = earlier;
    if (a.over()) return;
    if (a.ctrl_z) {  // the data ended in a: of b, only whether it holds data matters
        a.data_after_ctrl_z = later.data;
        a.data = a.data || later.data;
        if (!later.data) {
            a.error = later.error;
            a.shrank = later.shrank;
        }
        return;
    }
    Part b = later;
    move(b, LineEnds::before(a.lines, b.lines));
    merge(a.lines, b.lines);
    if (!a.delimited) {
        a.head.join(b.head);
        a.delimited = b.delimited;
    } else if (b.delimited) {
        Entry across = a.tail;  // ended at b's first delimiter
        across.join(b.head);
        add(a, across);
    } else {
        a.tail.join(b.head);
    }
    if (b.delimited) a.tail = b.tail;
    for (std::size_t v = 0; v < a.counts.size(); ++v) a.counts[v] += b.counts[v];
    merge(a.out_of_range, b.out_of_range);
    merge(a.invalid, b.invalid);
    a.ctrl_z = b.ctrl_z;
    a.ctrl_z_at = b.ctrl_z_at;
    a.ctrl_z_line = b.ctrl_z_line;
    a.data_after_ctrl_z = b.data_after_ctrl_z;
    a.data = a.data || b.data;
    a.error = b.error;
    a.shrank = b.shrank;
}

void finish(Part& whole) {
    add(whole, whole.head);
    add(whole, whole.tail);
    whole.head = whole.tail = Entry{};
    whole.delimited = true;
}

Counter::Counter(Isa isa, std::uint64_t at, Start start)
    : scanner_(scan::get(isa)),
      sink_{first_seen, this, {true, true}},
      at_(at),
      delimited_(start == Start::data),
      in_entry_(start == Start::within) {
    if (!scanner_.cross) scanner_ = scan::get(Isa::portable);
    if (scanner_.pairs) {
        pairs_.reset(new scan::Pairs);
        tables_.pairs = pairs_.get();
    }
    entry_.at = at;
}

void Counter::feed(const char* data, std::size_t size) {
    if (ended() || size == 0) return;
    if (!lines_.any) lines_.begin(static_cast<unsigned char>(*data));
    piece_ = data;
    const char* p = data;
    const char* const end = data + size;
    while (p < end && !ctrl_z_) {
        if (in_entry_) {
            const char* const from = p;
            p = scanner_.cross(p, end, entry_);
            if (p > from) lines_.after_cr = false;
            if (p == end) break;
            end_entry();
        }
        if (scanner_.count && static_cast<std::size_t>(end - p) >= scan::block)
            p = scanner_.count(p, end, tables_, lines_, sink_);
        if (p < end) p = step(p);
    }
    if (ctrl_z_) look_after_ctrl_z(p, end);
    fed_ += size;
}

// One byte between entries: whitespace, a Ctrl-Z, or the first of an entry.
const char* Counter::step(const char* p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == ctrl_z) {
        ctrl_z_ = true;
        ctrl_z_at_ = offset(p);
        ctrl_z_line_ = lines_.count + 1;
        return p + 1;
    }
    if (is_space(c)) {
        lines_.add(c);
        return p + 1;
    }
    entry_ = Entry{};
    entry_.at = offset(p);
    entry_.line = lines_.count + 1;
    in_entry_ = true;
    return p;
}

// The data has ended; reads on only to tell whether more than whitespace
// and Ctrl-Z bytes follow.
void Counter::look_after_ctrl_z(const char* p, const char* end) {
    for (; p < end; ++p) {
        if (!is_delimiter(static_cast<unsigned char>(*p))) {
            data_after_ctrl_z_ = true;
            return;
        }
    }
}

// At the delimiter after an entry: the first one of a part that began
// inside an entry is only its head.
void Counter::end_entry() {
    in_entry_ = false;
    if (!delimited_) {
        head_ = entry_;
        delimited_ = true;
        return;
    }
    const unsigned slot = entry_.slot();
    ++tables_.single[0][slot];
    if (slot > max_value && sink_.want[slot - out_of_range])
        note_first(slot, entry_.at, entry_.line, entry_.text.data(), entry_.size);
}

void Counter::note_first(unsigned slot, std::uint64_t at, std::uint64_t line, const char* text, std::uint64_t size) {
    (slot == out_of_range ? out_of_range_ : invalid_).first(at, line, text, size);
    sink_.want[slot - out_of_range] = false;
}

void Counter::first_seen(void* counter, const char* p, std::size_t size, unsigned slot, std::uint64_t line_ends) {
    auto* self = static_cast<Counter*>(counter);
    self->note_first(slot, self->offset(p), line_ends + 1, p, size);
}

bool Counter::data() const {
    std::uint64_t sums[slots];
    tables_.sums(sums);
    return data(sums);
}

bool Counter::data(const std::uint64_t (&sums)[slots]) const {
    if (head_.size > 0 || (in_entry_ && entry_.size > 0) || data_after_ctrl_z_) return true;
    for (std::uint64_t n : sums)
        if (n != 0) return true;
    return false;
}

Part Counter::part() const {
    std::uint64_t sums[slots];
    tables_.sums(sums);
    Part r;
    r.delimited = delimited_;
    r.head = delimited_ ? head_ : entry_;
    if (delimited_ && in_entry_) r.tail = entry_;
    std::copy_n(sums, r.counts.size(), r.counts.begin());
    r.out_of_range = out_of_range_;
    r.out_of_range.count = sums[out_of_range];
    r.invalid = invalid_;
    r.invalid.count = sums[not_number];
    r.lines = lines_;
    r.ctrl_z = ctrl_z_;
    r.ctrl_z_at = ctrl_z_at_;
    r.ctrl_z_line = ctrl_z_line_;
    r.data_after_ctrl_z = data_after_ctrl_z_;
    r.data = data(sums);
    return r;
}

}  // namespace tally
