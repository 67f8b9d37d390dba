// Counting of the values 0..100 in a stream of bytes. No I/O: the caller
// feeds the file's bytes in pieces of any size, then calls finish().
//
// Reading rules:
//  - entries are separated by ASCII whitespace (space, \t, \n, \v, \f, \r);
//  - an entry is a number when it is an optional '+' or '-' and one or more
//    decimal digits; its value is exact however long it is;
//  - numbers 0..100 are counted, other numbers and other entries are skipped;
//  - a UTF-8 byte order mark at the very start is ignored;
//  - a Ctrl-Z byte (0x1A) ends the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "scan.h"

namespace tally {

inline constexpr int max_value = 100;
using Counts = std::array<std::uint64_t, max_value + 1>;

// Entries of one kind that were not counted: how many, and the first one.
struct Skipped {
    static constexpr std::size_t text_max = 40;

    std::uint64_t count = 0;
    std::uint64_t line = 0;  // line of the first, counted by line feeds from 1
    std::array<char, text_max> text{};  // the first's opening bytes
    std::size_t size = 0;               // bytes used in text
    bool cut = false;                   // the first was longer than text
};

// The ways of scanning the bytes. All give the same answer; they differ in
// speed and in what the machine must support.
enum class Path { portable, swar, sse2, avx2 };

bool available(Path path);
Path fastest();  // the fastest available path, detected once
const char* name(Path path);

class Counter {
public:
    explicit Counter(Path path = fastest());

    void feed(const char* data, std::size_t size);
    void finish();  // the data has ended: counts an entry cut at the end

    Counts counts() const;
    const Skipped& out_of_range() const { return range_; }
    const Skipped& invalid() const { return invalid_; }
    bool ended() const { return ended_; }  // after a Ctrl-Z, or finish()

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

    void end_head();
    void feed_portable(const char* p, const char* end);
    const char* feed_fast(const char* p, const char* end);
    const char* read_entry(const char* p, const char* end);
    static void read_whole(void* counter, const char* p, std::size_t size);
    void add_byte(char c, const char* at);
    void end_entry();
    void skip(Skipped& kind);
    bool need_lines() const { return range_.count == 0 || invalid_.count == 0; }

    scan::Fn scan_ = nullptr;  // the fast path's block scanner, if any
    scan::Table tables_[scan::tables] = {};  // summed by counts()
    Skipped range_;
    Skipped invalid_;
    Entry entry_;
    std::uint64_t line_ = 1;  // line at the start of the current piece
    const char* piece_ = nullptr;
    std::size_t head_ = 0;  // bytes of a byte order mark matched so far
    bool head_done_ = false;
    bool ended_ = false;
};

}  // namespace tally
