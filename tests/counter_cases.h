// The counter's table of cases, shared by the tests of the counter and of
// the reading that splits a file into parts.
#pragma once

#include "read/reader.h"
#include "scan/isas.h"

#include <algorithm>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace counter_cases {

using namespace std::string_literals;


struct Skip {
    Skip() = default;
    Skip(std::uint64_t count_, std::uint64_t line_, std::string text_, bool cut_ = false)
        : count(count_), line(line_), text(std::move(text_)), cut(cut_) {}

    std::uint64_t count = 0;
    std::uint64_t line = 0;
    std::string text;
    bool cut = false;

    bool operator==(const Skip& o) const {
        return count == o.count && line == o.line && text == o.text && cut == o.cut;
    }
};

using Values = std::map<int, std::uint64_t>;  // values that occur

struct Result {
    Result() = default;
    Result(Values counts_, Skip range_ = {}, Skip invalid_ = {}, std::uint64_t after_ctrl_z_ = 0)
        : counts(std::move(counts_)), range(std::move(range_)), invalid(std::move(invalid_)),
          after_ctrl_z(after_ctrl_z_) {}

    Values counts;
    Skip range;
    Skip invalid;
    std::uint64_t after_ctrl_z = 0;  // data after the Ctrl-Z on this line; 0 for none

    bool operator==(const Result& o) const {
        return counts == o.counts && range == o.range && invalid == o.invalid && after_ctrl_z == o.after_ctrl_z;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Skip& s) {
    return os << "{" << s.count << " line " << s.line << " \"" << s.text << "\"" << (s.cut ? " cut" : "") << "}";
}

inline std::ostream& operator<<(std::ostream& os, const Result& r) {
    os << "counts {";
    for (const auto& [v, n] : r.counts) os << " " << v << ":" << n;
    return os << " } range " << r.range << " invalid " << r.invalid << " after Ctrl-Z on line " << r.after_ctrl_z;
}


// How a reading ended early, as the tests expect it.
inline const tally::Ending no_ending{};
inline const tally::Ending after_ctrl_z_ending{tally::Ending::Kind::data_after_ctrl_z};
inline const tally::Ending shrank_ending{tally::Ending::Kind::shrank};
inline tally::Ending error_ending(int error) { return {tally::Ending::Kind::read_error, error}; }

inline Skip skip_of(const tally::Skipped& s) {
    if (s.count == 0) return {};
    return {s.count, s.line, std::string(s.text.data(), s.size), s.cut};
}

inline Result result_of(const tally::Part& whole) {
    Result r;
    for (unsigned v = 0; v <= tally::max_value; ++v)
        if (whole.counts[v] != 0) r.counts[static_cast<int>(v)] = whole.counts[v];
    r.range = skip_of(whole.out_of_range);
    r.invalid = skip_of(whole.invalid);
    r.after_ctrl_z = whole.ending.kind == tally::Ending::Kind::data_after_ctrl_z ? whole.ctrl_z_line : 0;
    return r;
}

inline Result result_of(const tally::Reading& t) { return result_of(t.whole); }

// The instruction sets this build and processor have, slowest first.
inline std::vector<tally::scan::Isa> isas() {
    std::vector<tally::scan::Isa> all;
    for (const tally::scan::Isa& isa : tally::scan::isas())
        if (isa.present()) all.push_back(isa);
    return all;
}

// The portable reading, a byte at a time: what the others are held to.
inline const tally::scan::Isa& portable() { return *tally::scan::isas().begin(); }

// The scanner of a set this build and processor have.
inline tally::Scanner scanner_of(const tally::scan::Isa& isa) { return isa.scanner(); }
inline tally::Scanner fastest_scanner() { return scanner_of(tally::scan::fastest()); }

// The byte order mark the input begins with, as reading the file finds it.
inline tally::MarkFound mark_of(const std::string& in) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
    return tally::find_mark(bytes, std::min<std::size_t>(in.size(), 3), in.size() < 3);
}


inline std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

inline std::string every_value() {  // 0..100 once each, not in order
    std::string s;
    for (int i = 0; i <= 100; ++i) s += std::to_string((i * 37) % 101) + "\n";
    return s;
}

inline Values once_each() {
    Values m;
    for (int v = 0; v <= 100; ++v) m[v] = 1;
    return m;
}

struct Case {
    const char* name;
    std::string input;
    Result want;
};

inline const std::string long_digits = "1" + std::string(3000, '0');
inline const std::string padded = std::string(60, ' ');  // moves an entry across scan blocks
// Puts the entry after it at byte 63 of the first block of 64.
inline const std::string to_63 = std::string(63, ' ');
inline const std::string nul_run = std::string(300, '\0');

inline const std::vector<Case> cases = {
    {"empty", "", {}},
    {"only_whitespace", " \t\n\v\f\r  \n", {}},
    {"spaces_no_final_break", "5 3 5", {{{3, 1}, {5, 2}}}},
    {"final_break", "5 3 5\n", {{{3, 1}, {5, 2}}}},
    {"ends_and_bounds", "100 0", {{{0, 1}, {100, 1}}}},
    {"every_value", every_value(), {once_each()}},
    {"signs_and_zeros", "7\n+7\n007", {{{7, 3}}}},
    {"any_whitespace", "\t\t1   2\n\n\n3\v4\f5\r6 ", {{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}}},
    {"crlf", "1\r\n2\r\n2\r\n", {{{1, 1}, {2, 2}}}},
    {"lone_cr", "1\r2\r2", {{{1, 1}, {2, 2}}}},
    {"zero_any_sign", "-0 +0 -000 +000 0", {{{0, 5}}}},
    {"many_leading_zeros", std::string(500, '0') + "42 -" + std::string(500, '0'), {{{0, 1}, {42, 1}}}},
    {"four_digits", "0100 0101 0000 0042 9999", {{{0, 1}, {42, 1}, {100, 1}}, {2, 1, "0101"}}},
    {"out_of_range", "101 -1 1000", {{}, {3, 1, "101"}}},
    {"no_32_bit_wrap", "4294967303 4294967296 18446744073709551623", {{}, {3, 1, "4294967303"}}},
    {"negative", "5 -5 -100", {{{5, 1}}, {2, 1, "-5"}}},
    {"huge_number", long_digits, {{}, {1, 1, long_digits.substr(0, 40), true}}},
    {"not_numbers", "7.5 7abc abc + - --5 +-5 5- 1e3 0x10", {{}, {}, {10, 1, "7.5"}}},
    {"nul_bytes", "\0\0 5 \0"s, {{{5, 1}}, {}, {2, 1, "\0\0"s}}},
    {"non_ascii", "\xC3\xA9 \xFF 8", {{{8, 1}}, {}, {2, 1, "\xC3\xA9"}}},
    {"escape_sequence", "\x1B[2J 3", {{{3, 1}}, {}, {1, 1, "\x1B[2J"}}},
    {"first_of_each_kind", "1\n200 a\n\n300 b 2", {{{1, 1}, {2, 1}}, {2, 2, "200"}, {2, 2, "a"}}},
    {"lines_end_at_lone_cr", "1\r\r\r\v\fx", {{{1, 1}}, {}, {1, 4, "x"}}},
    {"crlf_ends_one_line", "1\r\n2\r\nx", {{{1, 1}, {2, 1}}, {}, {1, 3, "x"}}},
    {"every_line_end", "\r\n\r\n\n\r200 \n\r\r\n\n\rx", {{}, {1, 5, "200"}, {1, 10, "x"}}},
    {"line_of_late_entry", repeat("1\n", 300) + padded + "x", {{{1, 300}}, {}, {1, 301, "x"}}},
    {"text_40_not_cut", std::string(40, 'a'), {{}, {}, {1, 1, std::string(40, 'a')}}},
    {"text_41_cut", std::string(41, 'a'), {{}, {}, {1, 1, std::string(40, 'a'), true}}},
    {"bom", "\xEF\xBB\xBF" "5 6", {{{5, 1}, {6, 1}}}},
    {"bom_alone", "\xEF\xBB\xBF", {}},
    {"bom_then_space", "\xEF\xBB\xBF 5", {{{5, 1}}}},
    {"bom_not_at_start", " \xEF\xBB\xBF" "5", {{}, {}, {1, 1, "\xEF\xBB\xBF" "5"}}},
    {"second_bom", "\xEF\xBB\xBF\xEF\xBB\xBF" "5", {{}, {}, {1, 1, "\xEF\xBB\xBF" "5"}}},
    {"bom_prefix_only", "\xEF\xBB", {{}, {}, {1, 1, "\xEF\xBB"}}},
    {"bom_prefix_then_digit", "\xEF" "5 6", {{{6, 1}}, {}, {1, 1, "\xEF" "5"}}},
    {"ctrl_z_ends", "1 2\x1A" "3 4", {{{1, 1}, {2, 1}}, {}, {}, 1}},
    {"ctrl_z_at_end", "1\n2\n\x1A", {{{1, 1}, {2, 1}}}},
    {"ctrl_z_then_whitespace", "1\x1A \r\n\x1A\x1A\t\x1A", {{{1, 1}}}},
    {"ctrl_z_line", "1\n\r\n2\r\x1A\n\n x", {{{1, 1}, {2, 1}}, {}, {}, 4}},
    {"ctrl_z_line_after_skips", "a 200\n\x1A\n" + repeat(" ", 300) + "\x1A" "5", {{}, {1, 1, "200"}, {1, 1, "a"}, 2}},
    {"ctrl_z_ends_entry", "5\x1A" "5", {{{5, 1}}, {}, {}, 1}},
    {"ctrl_z_first", "\x1A" "5", {{}, {}, {}, 1}},
    {"ctrl_z_after_skip", "7.5\x1A" "x", {{}, {}, {1, 1, "7.5"}, 1}},
    {"ctrl_z_late", repeat("9 ", 200) + "\x1A" + repeat("8 ", 200), {{{9, 200}}, {}, {}, 1}},
    {"ctrl_z_late_then_spaces", repeat("9\r", 200) + "\x1A" + repeat("\r\n", 200), {{{9, 200}}}},
    {"long_clean_run", repeat("12 7 100 0\n", 100), {{{0, 100}, {7, 100}, {12, 100}, {100, 100}}}},
    {"long_mixed_run",
     repeat("1 +2 -0 0003 101 x 44\r\n", 40) + padded + "5",
     {{{0, 40}, {1, 40}, {2, 40}, {3, 40}, {5, 1}, {44, 40}}, {40, 1, "101"}, {40, 1, "x"}}},
    {"same_value_repeated", repeat("7\n", 1000), {{{7, 1000}}}},
    // The Ctrl-Z ends the entry before it, whose line is its own.
    {"ctrl_z_ends_skipped_entry", "7.5\x1A\n\nx", {{}, {}, {1, 1, "7.5"}, 1}},
    // Entries across the edge between blocks of 64 bytes, which the fast
    // paths see apart.
    {"odd_entry_after_plain_block", to_63 + "7.5" + std::string(100, ' '), {{}, {}, {1, 1, "7.5"}}},
    {"sign_at_byte_63", to_63 + "+5 " + to_63 + "-5 " + to_63 + "-0", {{{0, 1}, {5, 1}}, {1, 1, "-5"}}},
    {"lone_sign_at_byte_63", to_63 + "+" + to_63 + " 5", {{{5, 1}}, {}, {1, 1, "+"}}},
    {"four_digits_across_blocks", std::string(62, ' ') + "0042 " + std::string(61, ' ') + "1000",
     {{{42, 1}}, {1, 1, "1000"}}},
    {"digits_64", std::string(62, '0') + "42 1" + std::string(63, '0') + " " + std::string(64, '0'),
     {{{0, 1}, {42, 1}}, {1, 1, "1" + std::string(39, '0'), true}}},
    {"nul_run_across_blocks", "5\n" + nul_run + "\n6 " + nul_run + "7",
     {{{5, 1}, {6, 1}}, {}, {2, 2, std::string(40, '\0'), true}}},
    {"minus_inside_entry", "5-5 1-", {{}, {}, {2, 1, "5-5"}}},
    // Long runs without a delimiter, crossed a block at a time: a digit
    // first, then no digit; a letter deep among digits.
    {"digit_then_long_letters", "5" + std::string(200, 'x') + " 7", {{{7, 1}}, {}, {1, 1, "5" + std::string(39, 'x'), true}}},
    {"letter_deep_in_digits", "9" + std::string(100, '0') + "x" + std::string(100, '0') + " 7",
     {{{7, 1}}, {}, {1, 1, "9" + std::string(39, '0'), true}}},
    {"lone_signs", "+ - +0 -x", {{{0, 1}}, {}, {3, 1, "+"}}},
    // A digit other than 0 last in a block judged in full, three more
    // after it in the next: out of range, though its last three are zeros.
    {"long_number_across_judged_blocks", "x" + std::string(62, ' ') + "1000" + std::string(100, ' '), {{}, {1, 1, "1000"}, {1, 1, "x"}}},
    // A window that ends at its first byte: the next begins a byte after the
    // start, and the values of its first bytes come from before it.
    {"window_of_one_delimiter", " " + std::string(63, 'x') + " 5" + padded, {{{5, 1}}, {}, {1, 1, std::string(40, 'x'), true}}},
    // -1 in a block judged in full: its last digits are not all zeros.
    {"minus_one_in_a_block", "-1 -01 +1 -0" + padded, {{{0, 1}, {1, 1}}, {2, 1, "-1"}}},
    // A lone CR, then an entry: the LF after it ends a line of its own.
    {"lone_cr_then_entry_then_lf", "1\r2\n3\nx", {{{1, 1}, {2, 1}, {3, 1}}, {}, {1, 4, "x"}}},
    // Blocks of three-digit entries after the first out of range was told.
    {"three_digits_in_plain_blocks", "200\n" + repeat("101 100 099 ", 30), {{{99, 30}, {100, 30}}, {31, 1, "200"}}},
    // ':' is the byte after '9': no digit, though a range test off by one
    // would take it for one. Long enough for the block scanners.
    {"colon_after_digit", "1:" + std::string(200, ' '), {{}, {}, {1, 1, "1:"}}},
    // The first number out of range in a block of plain values: its text
    // and line are noted, whichever loop meets it.
    {"out_of_range_in_plain_block", "101" + std::string(200, ' '), {{}, {1, 1, "101"}}},
    // The data ends at the first Ctrl-Z of a block, not at the last.
    {"two_ctrl_z_in_a_block", "1\x1A" "5\x1A" + std::string(200, ' '), {{{1, 1}}, {}, {}, 1}},
    // Parts merged in another grouping than in turn: whether what follows
    // a Ctrl-Z holds data must survive a merge of the later parts first.
    {"ctrl_z_then_entry_then_space", "1\x1A" "x ", {{{1, 1}}, {}, {}, 1}},
    {"ctrl_z_then_entry_and_ctrl_z", "\x1A" "1\x1A  ", {{}, {}, {}, 1}},
    // An entry crossed a block at a time whose first digit other than 0 is
    // the fourth byte from a block's end: three digits, in range.
    {"hundred_after_62_zeros", std::string(62, '0') + "100\n", {{{100, 1}}}},
    // A block of nothing but line ends: every byte of its mask counted.
    {"line_after_64_line_ends", std::string(64, '\n') + "x", {{}, {}, {1, 65, "x"}}},
    // A plain block whose one line end is a CR: one line, not as many as
    // the block's bytes.
    {"lone_cr_in_a_plain_block", repeat("1 ", 31) + "1\r2 x", {{{1, 32}, {2, 1}}, {}, {1, 2, "x"}}},
    // A CR last in a block and its LF first in the next, which holds no
    // CR: one line end, the CR carried from the block before.
    {"crlf_across_blocks", to_63 + "\r\n" + to_63 + "x", {{}, {}, {1, 2, "x"}}},
    // A tab right before a number, in plain blocks: a byte below '0' finds
    // no tens, though the low four bits of the tab less '0' are a 9.
    {"tab_before_number", repeat("\t5\n", 30), {{{5, 30}}}},
    // Bytes that differ from a space or a Ctrl-Z only in their high bit.
    {"byte_a0_is_no_space", "1\xA0" "1" + std::string(61, ' ') + "\n", {{}, {}, {1, 1, "1\xA0" "1"}}},
    {"byte_9a_is_no_ctrl_z", "1\x9A" "1" + std::string(61, ' ') + "\n", {{}, {}, {1, 1, "1\x9A" "1"}}},
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace counter_cases

namespace tally {

// Shows an ending in a failed test's message: its kind, and a read
// error's errno.
inline void PrintTo(const Ending& e, std::ostream* os) {
    static const char* const kinds[] = {"none", "data_after_ctrl_z", "shrank", "read_error"};
    *os << kinds[static_cast<int>(e.kind)];
    if (e.kind == Ending::Kind::read_error) *os << " (errno " << e.error << ")";
}

}  // namespace tally
