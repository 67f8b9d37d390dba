#include "report/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::uint64_t now_ms = 0;
int clock_reads = 0;
unsigned width = 80;  // of the terminal; 0 while the program is in the background
int room_asks = 0;

std::uint64_t fake_clock() {
    ++clock_reads;
    return now_ms;
}

unsigned fake_room() {
    ++room_asks;
    return width;
}

class ProgressTest : public testing::Test {
protected:
    void SetUp() override {
        now_ms = 5000;  // any start
        clock_reads = 0;
        width = 80;
        room_asks = 0;
    }
};

TEST(ProgressAmount, TwoOrThreeDigitsInDecimalUnits) {
    struct {
        std::uint64_t bytes;
        const char* want;
    } const cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 kB"},
        {1049, "1.0 kB"},
        {9949, "9.9 kB"},
        {9950, "10 kB"},
        {999499, "999 kB"},
        {999500, "1.0 MB"},
        {145545917, "146 MB"},
        {3100000000, "3.1 GB"},
        {9800000000, "9.8 GB"},
        {4294967296, "4.3 GB"},  // past 32 bits
        {18446744073709551615u, "18 EB"},
    };
    for (const auto& c : cases) EXPECT_EQ(tally::Progress::amount(c.bytes), c.want) << c.bytes;
}

TEST(ProgressLine, TheLongestFormThatFits) {
    struct {
        std::uint64_t bytes, total, rate;
        std::size_t columns;
        const char* want;
    } const cases[] = {
        {3100000000, 9800000000, 1600000000, 79, "tally: 3.1 GB of 9.8 GB (31%), 1.6 GB/s"},
        {3100000000, 0, 1600000000, 79, "tally: 3.1 GB read, 1.6 GB/s"},
        {9800000000, 9800000000, 2000000000, 79, "tally: 9.8 GB of 9.8 GB (100%), 2.0 GB/s"},
        {512, 100000, 256, 79, "tally: 512 B of 100 kB (0%), 256 B/s"},
        // A file that grew while being read: its old size would be a lie.
        {2000, 1000, 2000, 79, "tally: 2.0 kB read, 2.0 kB/s"},
        // Exactly as wide as the room, then one column less: the short form.
        {3100000000, 9800000000, 1600000000, 39, "tally: 3.1 GB of 9.8 GB (31%), 1.6 GB/s"},
        {3100000000, 9800000000, 1600000000, 38, "tally: 31%, 1.6 GB/s"},
        {3100000000, 0, 1600000000, 27, "tally: 3.1 GB, 1.6 GB/s"},
        {3100000000, 9800000000, 1600000000, 19, "tally: 31%"},
        {3100000000, 0, 1600000000, 22, "tally: 3.1 GB"},
        {3100000000, 9800000000, 1600000000, 9, ""},
        {3100000000, 0, 1600000000, 12, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tally::Progress::line(c.bytes, c.total, c.rate, c.columns), c.want) << c.columns << " " << c.want;
}

TEST_F(ProgressTest, QuietForTheFirstSecondThenAFewTimesASecond) {
    tally::Progress p(true, 10000000, fake_clock, fake_room);
    EXPECT_EQ(p.tick(1000).text, "");
    now_ms += 999;
    EXPECT_EQ(p.tick(2000000).text, "");
    now_ms += 1;
    EXPECT_EQ(p.tick(2000000).text, "\rtally: 2.0 MB of 10 MB (20%), 2.0 MB/s");
    now_ms += 100;
    EXPECT_EQ(p.tick(2200000).text, "");
    now_ms += 150;
    EXPECT_EQ(p.tick(2500000).text, "\rtally: 2.5 MB of 10 MB (25%), 2.0 MB/s");
    now_ms += 250;
    EXPECT_EQ(p.tick(3000000).text, "\rtally: 3.0 MB of 10 MB (30%), 2.0 MB/s");
    // After a read that took a second, still a few times a second: no
    // draws in a row to make up for the ones missed.
    now_ms += 1000;
    EXPECT_EQ(p.tick(3500000).text, "\rtally: 3.5 MB of 10 MB (35%), 1.4 MB/s");
    now_ms += 10;
    EXPECT_EQ(p.tick(3600000).text, "");
    EXPECT_EQ(p.erase().text, "\r" + std::string(38, ' ') + "\r");
    EXPECT_EQ(p.erase().text, "");  // once
}

TEST_F(ProgressTest, AShorterLineCoversTheLongerOneBefore) {
    tally::Progress p(true, 0, fake_clock, fake_room);
    now_ms += 1000;
    EXPECT_EQ(p.tick(9900000).text, "\rtally: 9.9 MB read, 9.9 MB/s");
    now_ms += 1000;
    EXPECT_EQ(p.tick(20000000).text, "\rtally: 20 MB read, 10 MB/s  ");
    EXPECT_EQ(p.erase().text, "\r" + std::string(28, ' ') + "\r");
}

TEST_F(ProgressTest, NothingToEraseOnAShortRead) {
    tally::Progress p(true, 0, fake_clock, fake_room);
    now_ms += 300;
    EXPECT_EQ(p.tick(100).text, "");
    EXPECT_EQ(p.erase().text, "");
}

TEST_F(ProgressTest, OneClockReadPerTick) {
    tally::Progress p(true, 0, fake_clock, fake_room);
    const int at_start = clock_reads;
    for (int i = 0; i < 10; ++i) p.tick(static_cast<std::uint64_t>(i));
    EXPECT_EQ(clock_reads - at_start, 10);
}

TEST_F(ProgressTest, DisabledNeverDrawsNorReadsTheClock) {
    tally::Progress p(false, 1000, fake_clock, fake_room);
    now_ms += 60000;
    EXPECT_EQ(p.tick(500).text, "");
    EXPECT_EQ(p.erase().text, "");
    EXPECT_EQ(clock_reads, 0);
    EXPECT_EQ(room_asks, 0);
}

// The terminal is asked only when it is time to draw, not once per read.
TEST_F(ProgressTest, TheTerminalIsAskedOnlyWhenItIsTimeToDraw) {
    tally::Progress p(true, 0, fake_clock, fake_room);
    for (int i = 0; i < 10; ++i) p.tick(static_cast<std::uint64_t>(i));
    EXPECT_EQ(room_asks, 0);
    now_ms += 1000;
    for (int i = 0; i < 10; ++i) p.tick(static_cast<std::uint64_t>(i));
    EXPECT_EQ(room_asks, 1);
}

// In the background (Ctrl-Z, then bg; or started with &) the line is the
// shell's screen, not ours: nothing is drawn and nothing erased. Back in
// the foreground, drawing goes on, on the line the shell left.
TEST_F(ProgressTest, NothingDrawnNorErasedInTheBackground) {
    tally::Progress p(true, 0, fake_clock, fake_room);
    now_ms += 1000;
    EXPECT_EQ(p.tick(1000000).text, "\rtally: 1.0 MB read, 1.0 MB/s");
    width = 0;
    now_ms += 250;
    EXPECT_EQ(p.tick(1250000).text, "");
    EXPECT_EQ(p.erase().text, "");
    width = 80;
    now_ms += 250;
    EXPECT_EQ(p.tick(1500000).text, "\rtally: 1.5 MB read, 1.0 MB/s");  // no padding for a line that is not there
    width = 0;
    EXPECT_EQ(p.erase().text, "");
}

// A pane of 40 columns: the line takes 39 at most, so it never wraps (a
// wrapped line can't be rewritten in place and leaves a trail); narrower,
// a shorter form.
TEST_F(ProgressTest, FitsANarrowTerminal) {
    width = 40;
    tally::Progress p(true, 9800000000, fake_clock, fake_room);
    now_ms += 1000;
    EXPECT_EQ(p.tick(3100000000).text, "\rtally: 3.1 GB of 9.8 GB (31%), 3.1 GB/s");  // 39 columns
    width = 39;
    now_ms += 250;
    EXPECT_EQ(p.tick(3200000000).text, "\rtally: 32%, 2.6 GB/s" + std::string(18, ' '));
    width = 15;  // narrowed further: what can be seen of the longer line is covered
    now_ms += 250;
    EXPECT_EQ(p.tick(3300000000).text, "\rtally: 33%    ");
    width = 8;  // too narrow for any form: the line is cleared
    now_ms += 250;
    EXPECT_EQ(p.tick(3400000000).text, "\r       \r");
    EXPECT_EQ(p.erase().text, "");
}

// Each call hands back the line it leaves on screen, for the terminal to
// know what a Ctrl-C must clear: as wide as the text after its carriage
// return (padding included), with the room it had, also when nothing is
// written; none once cleared, in the background or erased.
TEST_F(ProgressTest, HandsBackTheLineItLeavesOnScreen) {
    tally::Progress p(true, 0, fake_clock, fake_room);
    now_ms += 1000;
    tally::Drawn d = p.tick(1000000);
    EXPECT_EQ(d.text, "\rtally: 1.0 MB read, 1.0 MB/s");
    EXPECT_EQ(d.width, 28u);
    EXPECT_EQ(d.room, 79u);
    now_ms += 10;
    d = p.tick(1100000);  // not yet time: nothing written, the line still there
    EXPECT_EQ(d.text, "");
    EXPECT_EQ(d.width, 28u);
    EXPECT_EQ(d.room, 79u);
    width = 40;
    now_ms += 250;
    d = p.tick(20000000);
    EXPECT_EQ(d.text, "\rtally: 20 MB read, 16 MB/s  ");
    EXPECT_EQ(d.width, 28u);
    EXPECT_EQ(d.room, 39u);
    width = 12;  // too narrow: cleared
    now_ms += 250;
    d = p.tick(21000000);
    EXPECT_EQ(d.text, "\r" + std::string(11, ' ') + "\r");
    EXPECT_EQ(d.width, 0u);
    width = 80;
    now_ms += 250;
    d = p.tick(22000000);
    EXPECT_EQ(d.width, d.text.size() - 1);
    EXPECT_EQ(d.room, 79u);
    width = 0;  // in the background: the line is the shell's
    now_ms += 250;
    d = p.tick(23000000);
    EXPECT_EQ(d.text, "");
    EXPECT_EQ(d.width, 0u);
    width = 80;
    now_ms += 250;
    d = p.tick(24000000);
    EXPECT_EQ(d.width, d.text.size() - 1);
    d = p.erase();
    EXPECT_EQ(d.text, "\r" + std::string(d.text.size() - 2, ' ') + "\r");
    EXPECT_EQ(d.width, 0u);
}

// Narrowed after the line was drawn: the erasing fits the new width, as
// spaces past its last column would wrap and leave the cursor a line down.
TEST_F(ProgressTest, TheEraseFitsATerminalThatNarrowed) {
    tally::Progress p(true, 0, fake_clock, fake_room);
    now_ms += 1000;
    EXPECT_EQ(p.tick(1000000).text, "\rtally: 1.0 MB read, 1.0 MB/s");
    width = 20;
    EXPECT_EQ(p.erase().text, "\r" + std::string(19, ' ') + "\r");
}

// After a stop (Ctrl-Z, then fg a minute later) the rate is that of the
// last few seconds, not an average with the stop in it.
TEST_F(ProgressTest, TheRateOfTheLastFewSeconds) {
    tally::Progress p(true, 0, fake_clock, fake_room);
    std::uint64_t bytes = 0;
    std::string line;
    for (int i = 0; i < 40; ++i) {  // 10 s at 390 MB/s
        now_ms += 250;
        bytes += 97500000;
        line = p.tick(bytes).text;
    }
    EXPECT_EQ(line, "\rtally: 3.9 GB read, 390 MB/s");
    now_ms += 60000;  // stopped
    now_ms += 250;
    bytes += 97500000;
    EXPECT_EQ(p.tick(bytes).text, "\rtally: 4.0 GB read, 1.6 MB/s");  // once, with the stop in it
    for (int i = 1; i < 4; ++i) {
        now_ms += 250;
        bytes += 97500000;
        line = p.tick(bytes).text;
    }
    EXPECT_EQ(line, "\rtally: 4.3 GB read, 390 MB/s");
    // Half the speed from now on: within a few seconds, the rate says so.
    for (int i = 0; i < 16; ++i) {
        now_ms += 250;
        bytes += 48750000;
        line = p.tick(bytes).text;
    }
    EXPECT_EQ(line, "\rtally: 5.1 GB read, 195 MB/s");
}

// The rate reaches back three seconds exactly: a draw that long ago is
// where it starts, one older is not.
TEST_F(ProgressTest, TheRateReachesBackThreeSecondsExactly) {
    tally::Progress p(true, 0, fake_clock, fake_room);  // at 5 s, 0 bytes
    now_ms += 1000;
    EXPECT_EQ(p.tick(1000000).text, "\rtally: 1.0 MB read, 1.0 MB/s");
    now_ms += 2000;  // from the start: 4 MB in 3 s
    EXPECT_EQ(p.tick(4000000).text, "\rtally: 4.0 MB read, 1.3 MB/s");
    now_ms += 1000;  // from the first draw: 6 MB in 3 s
    EXPECT_EQ(p.tick(7000000).text, "\rtally: 7.0 MB read, 2.0 MB/s");
}

}  // namespace
