// What a part of the file holds, in a form that adds up: a file counted
// in parts, each from any byte on (even inside an entry), gives by merging
// its parts in order what one reading of the whole gives. No I/O.
//
// Beyond the rules for entries (entry.h): a Ctrl-Z byte (0x1A) ends the
// data; whether anything but whitespace and Ctrl-Z follows it is noted.
// The reading ends early at the first of three things (Ending): data after
// a Ctrl-Z, a read error, the file found shorter than its size; nothing
// after it counts.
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

// How the reading ended before the end of the file, if it did: one value,
// so that it ends in at most one way, the first met (the merge keeps the
// earlier), and the report has at most one note on it.
struct Ending {
    enum class Kind {
        none,               // it did not: the data went on to the end of the file
        data_after_ctrl_z,  // more than whitespace and Ctrl-Z followed the Ctrl-Z that ended the data
        shrank,             // the file ended early, having become shorter while read
        read_error,         // a read failed, as if the file ended there
    };
    Kind kind = Kind::none;
    int error = 0;  // the failed read's errno, with read_error; 0 otherwise

    // Whether both are the same ending: the kind, and the errno.
    bool operator==(const Ending& other) const { return kind == other.kind && error == other.error; }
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
    std::uint64_t ctrl_z_line = 0;  // the Ctrl-Z's line: the note on data after it gives it
    bool holds_data = false;  // it holds more than whitespace and Ctrl-Z
    Ending ending;            // how the reading ended in it, if it did

    // Whether the reading ended in it, so that nothing after it counts.
    bool over() const { return ending.kind != Ending::Kind::none; }
};

// Adds to `earlier` the part right after it. The one place that knows how
// two parts add up.
void merge(Part& earlier, const Part& later);

// Returns a part of no bytes where the reading stopped as `how` says (a
// read error or a file found shorter). Merged after the bytes read, it
// ends the reading there, unless it had ended before.
Part stopped(const Ending& how);

// Counts the entries still cut at either end of a whole file's part, once
// the data has ended: an entry cut by a read error counts as if the file
// ended there.
void count_open_entries(Part& whole);

}  // namespace tally
