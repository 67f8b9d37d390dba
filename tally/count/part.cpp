#include "count/part.h"

#include <algorithm>

namespace tally {

namespace {

// Adds an entry that has ended to what the part holds.
void add(Part& part, const Entry& e) {
    if (e.size == 0) return;
    const unsigned slot = e.slot();
    if (slot <= max_value) {
        ++part.counts[slot];
        return;
    }
    Skipped& kind = slot == out_of_range ? part.out_of_range : part.invalid;
    ++kind.count;
    if (kind.precedes(e.at)) kind.note_first(e.at, e.line, e.text.data(), e.size);
}

// Adds the later part's skipped entries of a kind: the first is the one
// that begins first in the file.
void merge(Skipped& earlier, const Skipped& later) {
    if (later.count == 0) return;
    const std::uint64_t count = earlier.count + later.count;
    if (earlier.precedes(later.at)) earlier = later;
    earlier.count = count;
}

// Moves the lines counted in a part on by the line ends before it.
void move_lines(Part& part, std::uint64_t lines) {
    part.head.line += lines;
    part.tail.line += lines;
    part.out_of_range.line += lines;
    part.invalid.line += lines;
    part.ctrl_z_line += lines;
}

// Adds the entry cut between the parts, if any, and takes on the later
// part's tail: the entries open at the cut are joined first.
void join_entries(Part& a, const Part& b) {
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
}

}  // namespace

void Skipped::note_first(std::uint64_t where, std::uint64_t on_line, const char* bytes, std::uint64_t length) {
    at = where;
    line = on_line;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(length, text_max));
    std::copy_n(bytes, size, text.begin());
    cut = length > text_max;
}

void merge(Part& earlier, const Part& later) {
    Part& a = earlier;
    if (a.over()) return;
    if (a.ctrl_z) {  // the data ended in a: of b, only whether it holds data matters, else how it ended
        a.ending = later.holds_data ? Ending{Ending::Kind::data_after_ctrl_z} : later.ending;
        a.holds_data = a.holds_data || later.holds_data;
        return;
    }
    Part b = later;
    move_lines(b, LineEnds::before(a.lines, b.lines));
    merge(a.lines, b.lines);
    join_entries(a, b);
    for (std::size_t v = 0; v < a.counts.size(); ++v) a.counts[v] += b.counts[v];
    merge(a.out_of_range, b.out_of_range);
    merge(a.invalid, b.invalid);
    a.ctrl_z = b.ctrl_z;
    a.ctrl_z_line = b.ctrl_z_line;
    a.holds_data = a.holds_data || b.holds_data;
    a.ending = b.ending;
}

Part stopped(const Ending& how) {
    Part p;
    p.ending = how;
    return p;
}

void count_open_entries(Part& whole) {
    add(whole, whole.head);
    add(whole, whole.tail);
    whole.head = whole.tail = Entry{};
    whole.delimited = true;
}

}  // namespace tally
