// What a part of the file holds, in a form that adds up: a file counted
// in parts, each from any byte on (even inside an entry), gives by merging
// its parts in order what one reading of the whole gives. No I/O.
//
// Beyond the rules for entries (entry.h): a Ctrl-Z byte (0x1A) ends the
// data; whether anything but whitespace and Ctrl-Z follows it is noted.
// The reading ends at the first of three things: data after a Ctrl-Z, a
// read error, the file found shorter than its size; nothing after it
// counts.
#pragma once

#include "count/entry.h"
#include "count/lines.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tally {

using Counts = std::array<std::uint64_t, max_value + 1>;

// Entries of one kind that were not counted: how many, and the first one.
struct Skipped {
    static constexpr std::size_t text_max = Entry::text_max;

    std::uint64_t count = 0;
    std::uint64_t at = 0;    // where the first one begins
    std::uint64_t line = 0;  // its line, from 1, counted in its part
    std::array<char, text_max> text{};  // its opening bytes
    std::size_t size = 0;               // bytes used in text: 0 until the first one is noted
    bool cut = false;                   // it was longer than text

    // Notes the first one: where it begins, its line and its bytes.
    void note_first(std::uint64_t where, std::uint64_t on_line, const char* bytes, std::uint64_t length);
    // Whether the first one is noted (every entry has a byte).
    bool noted() const { return size != 0; }
    // Whether an entry of the kind that begins at `where` comes before the
    // one noted, if any: the first is the one that begins first in the file.
    bool precedes(std::uint64_t where) const { return !noted() || where < at; }
};

// Its entries are those between its first and its last delimiter; the
// bytes before the first (head) end an entry that began earlier, or begin
// the part's first one; those after the last (tail) begin an entry that
// may go on. Lines are counted from the part's start, and moved on by
// the line ends before it when it is merged.
struct Part {
    Entry head;
    bool delimited = false;  // it holds a delimiter; if not, all its bytes are in head
    Counts counts{};
    Skipped out_of_range;
    Skipped invalid;
    Entry tail;
    LineEnds lines;          // up to a Ctrl-Z that ends the data
    bool ctrl_z = false;     // a Ctrl-Z in it ended the data
    std::uint64_t ctrl_z_line = 0;
    bool data_after_ctrl_z = false;  // more than whitespace and Ctrl-Z came after it
    bool holds_data = false;  // it holds more than whitespace and Ctrl-Z
    int error = 0;           // a read failed here (errno), as if the file ended
    bool shrank = false;     // the file ended here, having become shorter while read

    // Whether the reading ended in it, so that nothing after it counts.
    bool over() const { return error != 0 || shrank || data_after_ctrl_z; }
};

// Adds to `earlier` the part right after it. The one place that knows how
// two parts add up.
void merge(Part& earlier, const Part& later);

// Returns a part of no bytes where the reading stopped: by a read error
// (errno), or else at the end of a file found shorter. Merged after the
// bytes read, it ends the reading there, unless it had ended before.
Part stopped(int error, bool shrank);

// Counts the entries still cut at either end of a whole file's part, once
// the data has ended: an entry cut by a read error counts as if the file
// ended there.
void count_open_entries(Part& whole);

}  // namespace tally
