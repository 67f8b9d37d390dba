// The counter on an entry of 4 GiB or more, which takes a while: a program
// of its own, run with the label long. On a 32-bit build, a byte count of
// the machine's width would wrap there: a sign deep inside the entry would
// be taken as its sign, and the start of its text overwritten.
#include "read/reader.h"
#include "scan/isas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(CounterLong, EntryPast4GiBKeepsItsLength) {
    const std::vector<char> zeros(std::size_t{1} << 20, '0');
    tally::InOrder c(tally::scan::fastest().scanner(), tally::Mark::none);
    for (std::uint64_t fed = 0; fed < std::uint64_t{1} << 32; fed += zeros.size()) c.feed(zeros.data(), zeros.size());
    c.feed("+5\n", 3);
    const tally::Reading r = c.reading(true, tally::Ending{});

    EXPECT_EQ(r.whole.counts[5], 0u);
    EXPECT_EQ(r.whole.counts[0], 0u);
    const tally::Skipped& bad = r.whole.invalid;
    EXPECT_EQ(bad.count, 1u);
    EXPECT_EQ(bad.line, 1u);
    EXPECT_EQ(std::string(bad.text.data(), bad.size), std::string(tally::Skipped::text_max, '0'));
    EXPECT_TRUE(bad.cut);
    EXPECT_EQ(r.whole.out_of_range.count, 0u);
}

}  // namespace
