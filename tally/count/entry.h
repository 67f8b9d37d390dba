// Entries: runs of bytes between whitespace. What decides how an entry is
// counted is built up from its bytes in order into an Entry, which two
// halves of one entry, read apart (in two pieces, or by two threads), join
// into. The rules of what is a number live here, byte by byte; the block
// scanners hold them again in masks, for speed (judge() and plain_blocks()
// in scan/judge.h, spaces() and delimiters() in scan/block.h), and the
// tests hold the two forms equal (doc/design.md, "Each rule twice").
//
//  - entries are separated by ASCII whitespace (space, \t, \n, \v, \f, \r)
//    and by Ctrl-Z (0x1A), which also ends the data;
//  - an entry is a number when it is an optional '+' or '-' and one or more
//    decimal digits; its value is exact however long it is;
//  - numbers 0..100 are counted; other numbers, and entries that are not
//    numbers, are skipped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tally {

inline constexpr unsigned max_value = 100;
inline constexpr unsigned char ctrl_z = 0x1A;

// Returns whether c is ASCII whitespace; or, for is_delimiter, ends an entry.
inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_delimiter(unsigned char c) { return is_space(c) || c == ctrl_z; }

// How an entry is counted: its value 0..100, or one of the two kinds of
// skipped entries. The counters are a table indexed by slot.
enum Slot : unsigned { out_of_range = max_value + 1, not_number = max_value + 2 };
inline constexpr std::size_t slot_count = max_value + 3;

struct Entry {
    static constexpr std::size_t text_max = 40;

    std::uint64_t at = 0;    // where its first byte is
    std::uint64_t line = 1;  // the line it begins on, counted in its part
    std::uint64_t size = 0;  // bytes so far: may pass 4 GiB
    std::array<char, text_max> text{};  // its opening bytes, for a note
    std::uint32_t value = 0;  // of its digits, saturating just above max_value
    bool sign = false;        // its first byte is '+' or '-'
    bool negative = false;    // that byte is '-'
    bool digits = false;      // it holds a digit
    bool bad = false;         // it holds a byte that can't be in a number

    // Adds the next byte, or the next n bytes.
    void add(char c);
    void add(const char* p, std::size_t n);
    // Adds the next n bytes, after the first and without a delimiter, at
    // once: all digits, of value `value` (saturating just above max_value), or
    // not.
    void add_run(const char* p, std::uint64_t n, bool all_digits, std::uint32_t value);
    // Adds the bytes after its own, built up apart into `rest`.
    void join(const Entry& rest);
    // Returns how it is counted: its value, or its kind of skipped entry.
    unsigned slot() const;
};

// Returns the slot of the entry p[0, n), which holds no delimiter.
unsigned slot_of(const char* p, std::size_t n);

// Returns the value of v's digits followed by digits of value `w` that are `n`
// long, saturating just above max_value.
inline std::uint32_t append_digits(std::uint32_t v, std::uint32_t w, std::uint64_t n) {
    if (v == 0) return w;
    if (n >= 3) return max_value + 1;  // v * 1000 at least
    const std::uint32_t sum = v * (n == 1 ? 10 : 100) + w;
    return sum > max_value ? max_value + 1 : sum;
}

// Here, inline, for the loops that cross long entries a block at a time.
inline void Entry::add_run(const char* p, std::uint64_t n, bool all_digits, std::uint32_t run_value) {
    for (std::uint64_t i = size; i < text_max && i < size + n; ++i) text[static_cast<std::size_t>(i)] = p[i - size];
    size += n;
    if (bad) return;  // nothing else can change
    bad = !all_digits;  // past the first byte, a sign is no better
    digits = digits || all_digits;
    value = append_digits(value, run_value, n);
}

}  // namespace tally
