// Counting the values 0..100 in a stream of bytes, fed in pieces of any
// size, into a Part (part.h). No I/O, no threads. A counter may begin at
// any byte of the file, even inside an entry; merging the parts of
// consecutive counters gives what one counter reading the whole gives.
#pragma once

#include "count/entry.h"
#include "count/part.h"
#include "count/scanner.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tally {

class Counter {
public:
    // Where the bytes fed begin: at the data's start, or anywhere after it,
    // maybe inside an entry.
    enum class Start { data, within };

    // Counts with `scanner`'s fast path; the first byte fed is at file
    // offset `at`.
    explicit Counter(const Scanner& scanner, std::uint64_t at = 0, Start start = Start::data);

    // Counts the next bytes; after a Ctrl-Z, only looks for data after it.
    void feed(const char* data, std::size_t size);

    // Whether more than whitespace and Ctrl-Z followed the Ctrl-Z that
    // ended the data: then nothing more fed counts.
    bool saw_data_after_ctrl_z() const { return part_.ending.kind == Ending::Kind::data_after_ctrl_z; }
    // Whether a Ctrl-Z ended the data.
    bool saw_ctrl_z() const { return part_.ctrl_z; }
    // Whether the bytes so far hold more than whitespace and Ctrl-Z.
    bool holds_data() const;
    // Returns what the bytes so far hold.
    Part part() const;

private:
    // Returns the file offset of `p`, a byte of the piece being fed.
    std::uint64_t offset(const char* p) const { return at_ + fed_ + static_cast<std::uint64_t>(p - piece_); }
    // Whether the bytes fed last are in an entry: the head, until the part's
    // first delimiter, then an entry begun after one (its tail).
    bool in_entry() const { return !part_.delimited || part_.tail.size > 0; }
    // Returns the entry the next bytes add to: the head until the part's
    // first delimiter, then the tail.
    Entry& open_entry() { return part_.delimited ? part_.tail : part_.head; }
    const char* step(const char* p);
    void look_after_ctrl_z(const char* p, const char* end);
    void end_entry();
    // Whether the bytes so far hold data, given the counts of each slot.
    bool holds_data(const std::uint64_t (&sums)[slot_count]) const;

    Scanner scanner_;
    Tallies tallies_;
    std::unique_ptr<Pairs> pairs_;  // where the scanner counts pairs, if it does
    // What the bytes so far hold, but the counts, which are in tallies_
    // until the part is asked for. The entry being read, possibly across
    // pieces, is its head or its tail.
    Part part_;
    std::uint64_t at_;       // where the first byte fed is
    std::uint64_t fed_ = 0;  // bytes fed before this piece
    const char* piece_ = nullptr;
};

}  // namespace tally
