#include "progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::uint64_t now_ms = 0;
int clock_reads = 0;

std::uint64_t fake_clock() {
    ++clock_reads;
    return now_ms;
}

class ProgressTest : public testing::Test {
protected:
    void SetUp() override {
        now_ms = 5000;  // any start
        clock_reads = 0;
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

TEST(ProgressLine, WithAndWithoutTheTotal) {
    EXPECT_EQ(tally::Progress::line(3100000000, 9800000000, 1937), "tally: 3.1 GB of 9.8 GB (31%), 1.6 GB/s");
    EXPECT_EQ(tally::Progress::line(3100000000, 0, 1937), "tally: 3.1 GB read, 1.6 GB/s");
    EXPECT_EQ(tally::Progress::line(9800000000, 9800000000, 5000), "tally: 9.8 GB of 9.8 GB (100%), 2.0 GB/s");
    EXPECT_EQ(tally::Progress::line(512, 100000, 2000), "tally: 512 B of 100 kB (0%), 256 B/s");
    // A file that grew while being read: its old size would be a lie.
    EXPECT_EQ(tally::Progress::line(2000, 1000, 1000), "tally: 2.0 kB read, 2.0 kB/s");
}

TEST_F(ProgressTest, QuietForTheFirstSecondThenAFewTimesASecond) {
    tally::Progress p(true, 10000000, fake_clock);
    EXPECT_EQ(p.tick(1000), "");
    now_ms += 999;
    EXPECT_EQ(p.tick(2000000), "");
    now_ms += 1;
    EXPECT_EQ(p.tick(2000000), "\rtally: 2.0 MB of 10 MB (20%), 2.0 MB/s");
    now_ms += 100;
    EXPECT_EQ(p.tick(2200000), "");
    now_ms += 150;
    EXPECT_EQ(p.tick(2500000), "\rtally: 2.5 MB of 10 MB (25%), 2.0 MB/s");
    now_ms += 250;
    EXPECT_EQ(p.tick(3000000), "\rtally: 3.0 MB of 10 MB (30%), 2.0 MB/s");
    EXPECT_EQ(p.erase(), "\r" + std::string(38, ' ') + "\r");
    EXPECT_EQ(p.erase(), "");  // once
}

TEST_F(ProgressTest, AShorterLineCoversTheLongerOneBefore) {
    tally::Progress p(true, 0, fake_clock);
    now_ms += 1000;
    EXPECT_EQ(p.tick(9900000), "\rtally: 9.9 MB read, 9.9 MB/s");
    now_ms += 1000;
    EXPECT_EQ(p.tick(20000000), "\rtally: 20 MB read, 10 MB/s  ");
    EXPECT_EQ(p.erase(), "\r" + std::string(28, ' ') + "\r");
}

TEST_F(ProgressTest, NothingToEraseOnAShortRead) {
    tally::Progress p(true, 0, fake_clock);
    now_ms += 300;
    EXPECT_EQ(p.tick(100), "");
    EXPECT_EQ(p.erase(), "");
}

TEST_F(ProgressTest, OneClockReadPerTick) {
    tally::Progress p(true, 0, fake_clock);
    const int at_start = clock_reads;
    for (int i = 0; i < 10; ++i) p.tick(static_cast<std::uint64_t>(i));
    EXPECT_EQ(clock_reads - at_start, 10);
}

TEST_F(ProgressTest, DisabledNeverDrawsNorReadsTheClock) {
    tally::Progress p(false, 1000, fake_clock);
    now_ms += 60000;
    EXPECT_EQ(p.tick(500), "");
    EXPECT_EQ(p.erase(), "");
    EXPECT_EQ(clock_reads, 0);
}

}  // namespace
