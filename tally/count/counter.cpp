#include "count/counter.h"

#include <algorithm>

namespace tally {

Counter::Counter(const Scanner& scanner, std::uint64_t at, Start start) : scanner_(scanner), at_(at) {
    if (scanner_.packs) {
        pairs_ = std::make_unique<Pairs>();
        tallies_.pairs = pairs_.get();
    }
    part_.delimited = start == Start::data;
    part_.head.at = at;
}

void Counter::feed(const char* data, std::size_t size) {
    if (saw_data_after_ctrl_z() || size == 0) return;
    if (!part_.lines.any) part_.lines.begin(static_cast<unsigned char>(*data));
    piece_ = data;
    const char* p = data;
    const char* const end = data + size;
    while (p < end && !part_.ctrl_z) {
        if (in_entry()) {
            const char* const from = p;
            p = scanner_.cross_entry(p, end, open_entry());
            if (p > from) part_.lines.pass_entry();
            if (p == end) break;
            end_entry();
        }
        if (scanner_.count_blocks && static_cast<std::size_t>(end - p) >= block_size)
            p = scanner_.count_blocks(p, end, offset(p), tallies_, part_);
        if (p < end) p = step(p);
    }
    if (part_.ctrl_z) look_after_ctrl_z(p, end);
    fed_ += size;
}

// Takes one byte between entries: whitespace, a Ctrl-Z, or the first of an
// entry, which begins the part's tail; returns where to go on.
const char* Counter::step(const char* p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == ctrl_z) {
        part_.ctrl_z = true;
        part_.ctrl_z_line = part_.lines.count + 1;
        return p + 1;
    }
    if (is_space(c)) {
        part_.lines.add(c);
        return p + 1;
    }
    Entry& e = part_.tail;
    e = Entry{};
    e.at = offset(p);
    e.line = part_.lines.count + 1;
    e.add(*p);
    part_.lines.pass_entry();
    return p + 1;
}

// Notes whether more than whitespace and Ctrl-Z bytes follow the Ctrl-Z
// that ended the data.
void Counter::look_after_ctrl_z(const char* p, const char* end) {
    if (std::any_of(p, end, [](char c) { return !is_delimiter(static_cast<unsigned char>(c)); }))
        part_.ending = {Ending::Kind::data_after_ctrl_z};
}

// Counts the entry that a delimiter ended; the first one of a part that
// began inside an entry is only its head, which the merge joins to the
// entry before.
void Counter::end_entry() {
    if (!part_.delimited) {
        part_.delimited = true;
        return;
    }
    const Entry& e = part_.tail;
    const unsigned slot = e.slot();
    ++tallies_.slots[0][slot];
    Skipped* const kind = slot == out_of_range ? &part_.out_of_range : slot == not_number ? &part_.invalid : nullptr;
    if (kind && kind->precedes(e.at)) kind->note_first(e.at, e.line, e.text.data(), e.size);
    part_.tail = Entry{};
}

bool Counter::holds_data() const {
    std::uint64_t sums[slot_count];
    tallies_.sum(sums);
    return holds_data(sums);
}

bool Counter::holds_data(const std::uint64_t (&sums)[slot_count]) const {
    if (part_.head.size > 0 || part_.tail.size > 0 || saw_data_after_ctrl_z()) return true;
    return std::any_of(std::begin(sums), std::end(sums), [](std::uint64_t n) { return n != 0; });
}

Part Counter::part() const {
    std::uint64_t sums[slot_count];
    tallies_.sum(sums);
    Part r = part_;
    std::copy_n(sums, r.counts.size(), r.counts.begin());
    r.out_of_range.count = sums[out_of_range];
    r.invalid.count = sums[not_number];
    r.holds_data = holds_data(sums);
    return r;
}

}  // namespace tally
