// Counting of the values 0..100 in a stream of bytes. No I/O: the caller
// feeds the file's bytes in pieces of any size, then calls finish().
//
// Reading rules:
//  - entries are separated by ASCII whitespace (space, \t, \n, \v, \f, \r);
//  - an entry is a number when it is an optional '+' or '-' and one or more
//    decimal digits; its value is exact however long it is;
//  - numbers 0..100 are counted, other numbers and other entries are skipped;
//  - a UTF-8 byte order mark at the very start is ignored;
//  - a Ctrl-Z byte (0x1A) ends the data; whether anything but whitespace
//    and Ctrl-Z follows it is noted, reading on only until it does.
//
// Lines, for the notes, end at LF, CR LF or a lone CR.
//
// A file may also be counted in ranges, each by its own counter, each range
// starting right after a delimiter; merge() then gives what one counter
// reading the whole file gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "scan/scan.h"

namespace tally {

inline constexpr int max_value = 100;
using Counts = std::array<std::uint64_t, max_value + 1>;
using scan::Path;

inline constexpr unsigned char ctrl_z = 0x1A;

inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_delimiter(unsigned char c) { return is_space(c) || c == ctrl_z; }

// Entries of one kind that were not counted: how many, and the first one.
struct Skipped {
    static constexpr std::size_t text_max = 40;

    std::uint64_t count = 0;
    std::uint64_t line = 0;  // line of the first, from 1
    std::array<char, text_max> text{};  // the first's opening bytes
    std::size_t size = 0;               // bytes used in text
    bool cut = false;                   // the first was longer than text
};

// What a counter found, in a form that adds up over consecutive ranges.
struct Result {
    Counts counts{};
    Skipped out_of_range;
    Skipped invalid;
    bool ctrl_z = false;             // the data ended at a Ctrl-Z
    std::uint64_t ctrl_z_line = 0;   // on this line
    bool data_after_ctrl_z = false;  // more than whitespace and Ctrl-Z came after it
    // For the line numbers of a later range:
    std::uint64_t line_ends = 0;
    bool empty = true;            // no bytes at all
    bool starts_with_lf = false;  // with the second half of a CR LF, maybe
    bool ends_with_cr = false;
};

// The result of a range, then of the range right after it.
void merge(Result& earlier, const Result& later);
bool holds_data(const Result& r);  // any entry, or data after its Ctrl-Z

// Line numbers, counted lazily: only the first skipped entry of each kind
// and a Ctrl-Z need one, so a piece's line ends are counted in one quick
// pass after the piece was read, not byte by byte. An entry's line is the
// line its piece began on plus the line ends before its first byte in the
// piece. An entry holds no line end, so one carried over from an earlier
// piece lies on the line this piece began on: the counter keeps an entry's
// start (Entry::start) only within its piece.
class Lines {
public:
    void begin(const char* piece) { piece_ = piece; }
    void end(const char* piece_end);        // after a piece of at least one byte
    std::uint64_t at(const char* p) const;  // p in the piece, not an LF; or null for its start
    std::uint64_t ends() const { return line_ - 1; }

private:
    std::uint64_t line_ = 1;  // line at the start of the current piece
    const char* piece_ = nullptr;
    bool after_cr_ = false;  // the last piece ended with CR: an LF first ends no line
};

class Counter {
public:
    // Where the bytes fed begin: at the file's start, where a byte order
    // mark may be, or right after a delimiter further on.
    enum class Start { file, after_delimiter };

    explicit Counter(Path path = scan::fastest(), Start start = Start::file);

    void feed(const char* data, std::size_t size);
    void finish();  // the data has ended: counts an entry cut at the end

    Counts counts() const;
    const Skipped& out_of_range() const { return range_; }
    const Skipped& invalid() const { return invalid_; }
    // After finish(), or after a Ctrl-Z once more than whitespace followed.
    bool ended() const { return ended_; }
    bool holds_data() const;  // any entry so far
    Result result() const;

private:
    // An entry being read, possibly across pieces. Kept small: only the
    // opening bytes are stored, the rest is folded into the fields.
    struct Entry {
        bool active = false;
        bool bad = false;         // holds a byte that can't be in a number
        bool digits = false;      // holds at least one digit
        bool negative = false;
        std::uint32_t value = 0;  // saturates just above max_value
        std::uint64_t size = 0;   // bytes so far: may pass 4 GiB
        std::array<char, Skipped::text_max> text{};
        const char* start = nullptr;  // in the current piece; null if earlier
    };

    const char* skip_bom(const char* p, const char* end);
    void look_after_ctrl_z(const char* p, const char* end);
    void not_bom();
    const char* feed_fast(const char* p, const char* end);
    const char* read_entry(const char* p, const char* end);
    static void read_whole(void* counter, const char* p, std::size_t size);
    void add_byte(char c, const char* at);
    void end_entry();
    void skip(Skipped& kind);

    scan::Fn scan_ = nullptr;  // the fast path's block scanner, if any
    scan::Table tables_[scan::tables] = {};  // summed by counts()
    Skipped range_;
    Skipped invalid_;
    Entry entry_;
    Lines lines_;
    std::size_t bom_matched_ = 0;  // bytes of a byte order mark seen so far
    bool bom_possible_ = true;     // at the start, and what came matches so far
    bool ctrl_z_ = false;
    std::uint64_t ctrl_z_line_ = 0;
    bool data_after_ctrl_z_ = false;
    char first_ = 0;  // the first and last bytes fed
    char last_ = 0;
    bool fed_ = false;
    bool ended_ = false;
};

}  // namespace tally
