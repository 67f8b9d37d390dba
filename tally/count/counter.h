// Counting of the values 0..100 in a stream of bytes. No I/O, no threads:
// the caller feeds the bytes in pieces of any size. A file may be counted
// in parts, each by its own counter from any byte on, even inside an
// entry; what each part holds is a Part, and merging the parts in order
// gives what one counter reading the whole gives.
//
// The reading rules for entries are in entry.h. Beyond them: a Ctrl-Z
// byte (0x1A) ends the data; whether anything but whitespace and Ctrl-Z
// follows it is noted, reading on only until it does.
#pragma once

#include "count/entry.h"
#include "count/lines.h"
#include "scan/scan.h"

#include <array>
#include <memory>
#include <cstddef>
#include <cstdint>

namespace tally {

using Counts = std::array<std::uint64_t, max_value + 1>;
using scan::Isa;

// Entries of one kind that were not counted: how many, and the first one.
struct Skipped {
    static constexpr std::size_t text_max = Entry::text_max;

    std::uint64_t count = 0;
    std::uint64_t at = 0;    // where the first one begins
    std::uint64_t line = 0;  // its line, from 1, counted in its part
    std::array<char, text_max> text{};  // its opening bytes
    std::size_t size = 0;               // bytes used in text
    bool cut = false;                   // it was longer than text

    void first(std::uint64_t where, std::uint64_t on_line, const char* bytes, std::uint64_t length);  // of the first one
};

// What a stretch of the file holds, in a form that adds up. Its entries
// are those between its first and its last delimiter; the bytes before the
// first (head) end an entry that began earlier, or begin the stretch's
// first one; those after the last (tail) begin an entry that may go on.
// Lines are counted from the stretch's start, and moved on by the line
// ends before it when it is merged.
struct Part {
    Entry head;
    bool delimited = false;  // it holds a delimiter; if not, all its bytes are in head
    Counts counts{};
    Skipped out_of_range;
    Skipped invalid;
    Entry tail;
    LineEnds lines;       // up to a Ctrl-Z that ends the data
    bool ctrl_z = false;  // a Ctrl-Z in it ended the data
    std::uint64_t ctrl_z_at = 0;
    std::uint64_t ctrl_z_line = 0;
    bool data_after_ctrl_z = false;  // more than whitespace and Ctrl-Z came after it
    bool data = false;     // it holds more than whitespace and Ctrl-Z
    int error = 0;         // reading it failed here (errno), as if the file ended
    bool shrank = false;   // the file ended here, having become shorter while read

    bool over() const { return error != 0 || shrank || data_after_ctrl_z; }  // nothing after it counts
};

// The part right after `earlier`, added to it.
void merge(Part& earlier, const Part& later);
// The data has ended: counts the entry cut at its end.
void finish(Part& whole);

class Counter {
public:
    // Where the bytes fed begin: at the data's start, or anywhere after it,
    // maybe inside an entry.
    enum class Start { data, within };

    explicit Counter(Isa isa = scan::fastest(), std::uint64_t at = 0, Start start = Start::data);
    Counter(const Counter&) = delete;  // its scanner calls back to this one
    Counter& operator=(const Counter&) = delete;

    void feed(const char* data, std::size_t size);

    // A Ctrl-Z, then more than whitespace: nothing more fed counts.
    bool ended() const { return data_after_ctrl_z_; }
    bool saw_ctrl_z() const { return ctrl_z_; }  // which ended the data
    bool data() const;  // more than whitespace and Ctrl-Z so far
    Part part() const;

private:
    std::uint64_t offset(const char* p) const { return at_ + fed_ + static_cast<std::uint64_t>(p - piece_); }
    const char* step(const char* p);
    void look_after_ctrl_z(const char* p, const char* end);
    void end_entry();
    void note_first(unsigned slot, std::uint64_t at, std::uint64_t line, const char* text, std::uint64_t size);
    bool data(const std::uint64_t (&sums)[slots]) const;  // with these counts
    static void first_seen(void* counter, const char* p, std::size_t size, unsigned slot, std::uint64_t line_ends);

    scan::Scanner scanner_;
    scan::Sink sink_;
    scan::Tables tables_;
    LineEnds lines_;
    std::unique_ptr<scan::Pairs> pairs_;  // where the scanner counts pairs
    std::uint64_t at_;       // where the first byte fed is
    std::uint64_t fed_ = 0;  // bytes fed before this piece
    const char* piece_ = nullptr;
    Entry head_;
    bool delimited_;
    Entry entry_;            // being read, possibly across pieces
    bool in_entry_;
    Skipped out_of_range_;
    Skipped invalid_;
    bool ctrl_z_ = false;
    std::uint64_t ctrl_z_at_ = 0;
    std::uint64_t ctrl_z_line_ = 0;
    bool data_after_ctrl_z_ = false;
};

}  // namespace tally
