#include "counter_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

using tally::Counter;
using tally::scan::Isa;
using namespace counter_cases;

// Gives the reading bytes in a block of exactly their size, so that the
// sanitizers catch a read past either end.
void feed_alone(tally::InOrder& in, const char* data, std::size_t size) {
    const std::unique_ptr<char[]> piece(new char[size]);
    std::copy_n(data, size, piece.get());
    in.feed(piece.get(), size);
}

// Read in order after its byte order mark, in pieces ending at the given
// cuts, then the rest.
Result count(const Isa& isa, const std::string& input, const std::vector<std::size_t>& cuts = {}) {
    const tally::MarkFound mark = mark_of(input);
    tally::InOrder in(scanner_of(isa), mark.mark);
    std::size_t at = mark.size;
    for (std::size_t cut : cuts) {
        if (cut <= at) continue;
        feed_alone(in, input.data() + at, cut - at);
        at = cut;
    }
    feed_alone(in, input.data() + at, input.size() - at);
    return result_of(in.reading(!input.empty(), no_ending));
}

class CounterCase : public testing::TestWithParam<Case> {};

// Each case read whole, with every instruction set.
TEST_P(CounterCase, Whole) {
    for (Isa isa : isas()) EXPECT_EQ(count(isa, GetParam().input), GetParam().want) << isa.name;
}

// Fed in two pieces, cut at every byte.
TEST_P(CounterCase, TwoPieces) {
    const std::string& in = GetParam().input;
    for (Isa isa : isas())
        for (std::size_t cut = 0; cut <= in.size(); ++cut)
            ASSERT_EQ(count(isa, in, {cut}), GetParam().want) << isa.name << " cut at " << cut;
}

// Fed a byte at a time.
TEST_P(CounterCase, ByteByByte) {
    const std::string& in = GetParam().input;
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < in.size(); ++i) cuts.push_back(i);
    for (Isa isa : isas()) EXPECT_EQ(count(isa, in, cuts), GetParam().want) << isa.name;
}

INSTANTIATE_TEST_SUITE_P(, CounterCase, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Inputs made of the pieces where scanners can go wrong: entries of every
// length around the 4-digit limit, signs, junk, every delimiter, Ctrl-Z.
std::string random_input(std::mt19937& rng) {
    static const char* const parts[] = {
        "0", "7", "42", "99", "100", "101", "0042", "0100", "00007", "12345", "4294967303",
        "-0", "+5", "-5", "--1", "+", "x", "7.5", "\xFF", "\x1B[m", "0000000000000000000000000000000000000000000000000000000000000000000001",
        " ", "  ", "\n", "\r\n", "\t", "\v", "\f", "\r"};
    std::string s = rng() % 8 == 0 ? "\xEF\xBB\xBF" : "";
    const std::size_t n = rng() % 600;
    for (std::size_t i = 0; i < n; ++i) {
        s += parts[rng() % std::size(parts)];
        s += i % 2 ? "\n" : " ";
    }
    if (rng() % 10 == 0) s.insert(rng() % (s.size() + 1), "\x1A");
    if (rng() % 10 == 0) s.insert(rng() % (s.size() + 1), 1, '\0');
    return s;
}

TEST(Counter, FastPathsAgreeWithPortableOnRandomInput) {
    std::mt19937 rng(20261213);
    for (int round = 0; round < 400; ++round) {
        const std::string in = random_input(rng);
        std::vector<std::size_t> cuts;
        for (std::size_t at = rng() % 300; at < in.size(); at += 1 + rng() % 300) cuts.push_back(at);
        const Result want = count(portable(), in);
        for (Isa isa : isas()) ASSERT_EQ(count(isa, in, cuts), want) << isa.name << " round " << round;
    }
}

// Counts stay exact where a scanner packs values before counting them,
// and where it counts two at once in 16-bit counters, added up before they
// overflow: many more than 65535 pairs of one kind.
TEST(Counter, ManyOfAKind) {
    const std::string data = repeat("7 7\n42 7\n", 100000);
    for (Isa isa : isas()) {
        tally::Counter c(scanner_of(isa));
        for (std::size_t at = 0; at < data.size(); at += 1 << 17)
            c.feed(data.data() + at, std::min<std::size_t>(1 << 17, data.size() - at));
        const tally::Part part = c.part();
        EXPECT_EQ(part.counts[7], 300000u) << isa.name;
        EXPECT_EQ(part.counts[42], 100000u) << isa.name;
    }
}

// How the merge of parts ends the reading: a Ctrl-Z, then data or a read
// error; a read error or a file that became shorter. What comes after the
// end adds nothing, whatever it holds; where two parts each end it, the
// earlier one's ending is the reading's.
TEST(Merge, TheReadingEndsWhereOneReadingWould) {
    struct Row {
        const char* name;
        tally::Part earlier, later;
        tally::Ending ending;
        std::uint64_t sevens;  // counted
    };
    tally::Part ctrl_z;  // ended at a Ctrl-Z, only whitespace after it so far
    ctrl_z.delimited = true;
    ctrl_z.ctrl_z = true;
    ctrl_z.counts[7] = 1;
    tally::Part data;  // more entries
    data.delimited = true;
    data.holds_data = true;
    data.counts[7] = 2;
    tally::Part data_then_error = data;
    data_then_error.ending = error_ending(EIO);
    tally::Part error;  // nothing, then a read error
    error.ending = error_ending(EIO);
    tally::Part shrank;
    shrank.ending = shrank_ending;
    tally::Part error_after_7 = ctrl_z;
    error_after_7.ctrl_z = false;
    error_after_7.ending = error_ending(EIO);
    tally::Part shrank_after_7 = error_after_7;
    shrank_after_7.ending = shrank_ending;
    tally::Part data_after_ctrl_z = ctrl_z;
    data_after_ctrl_z.holds_data = true;
    data_after_ctrl_z.ending = after_ctrl_z_ending;
    tally::Part other_error;  // nothing, then a read error of another errno
    other_error.ending = error_ending(ENOSPC);
    const Row rows[] = {
        {"data_after_ctrl_z_then_error", ctrl_z, data_then_error, after_ctrl_z_ending, 1},
        {"whitespace_after_ctrl_z_then_error", ctrl_z, error, error_ending(EIO), 1},
        {"whitespace_after_ctrl_z_then_shorter", ctrl_z, shrank, shrank_ending, 1},
        {"error_then_data", error_after_7, data, error_ending(EIO), 1},
        {"shorter_then_data", shrank_after_7, data, shrank_ending, 1},
        {"no_end_then_data", data, data, no_ending, 4},
        {"error_then_shorter", error_after_7, shrank, error_ending(EIO), 1},
        {"shorter_then_error", shrank_after_7, error, shrank_ending, 1},
        {"error_then_another_error", error_after_7, other_error, error_ending(EIO), 1},
        {"ctrl_z_and_data_then_shorter", data_after_ctrl_z, shrank, after_ctrl_z_ending, 1},
        {"ctrl_z_and_data_then_error", data_after_ctrl_z, data_then_error, after_ctrl_z_ending, 1},
    };
    for (const Row& row : rows) {
        tally::Part whole = row.earlier;
        tally::merge(whole, row.later);
        EXPECT_EQ(whole.ending, row.ending) << row.name;
        EXPECT_EQ(whole.counts[7], row.sevens) << row.name;
    }
}

TEST(Counter, EmptyPiecesChangeNothing) {
    tally::InOrder in(scanner_of(portable()), tally::Mark::none);
    in.feed("", 0);
    in.feed("4", 1);
    in.feed("", 0);
    in.feed("2", 1);
    EXPECT_EQ(result_of(in.reading(true, no_ending)), (Result{{{42, 1}}}));
}

// After a Ctrl-Z it reads on only until more than whitespace follows.
TEST(Counter, EndsAfterCtrlZOnceDataFollows) {
    Counter c(scanner_of(portable()));
    c.feed("1", 1);
    EXPECT_FALSE(c.saw_data_after_ctrl_z());
    c.feed("\x1A", 1);
    EXPECT_FALSE(c.saw_data_after_ctrl_z());
    c.feed(" \x1A\n", 3);
    EXPECT_FALSE(c.saw_data_after_ctrl_z());
    c.feed("x", 1);
    EXPECT_TRUE(c.saw_data_after_ctrl_z());
    c.feed("7", 1);
    const tally::Part part = c.part();
    EXPECT_EQ(part.counts[1], 1u);
    EXPECT_EQ(part.counts[7], 0u);
    EXPECT_EQ(part.ending.kind, tally::Ending::Kind::data_after_ctrl_z);
    EXPECT_EQ(part.ctrl_z_line, 1u);
}

}  // namespace
