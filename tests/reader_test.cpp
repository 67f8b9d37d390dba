// The reading that splits a file among counters: every case of the
// counter's table, cut into ranges anywhere, merged, must give what one
// counter gives; the same read in order by two threads.
#include "counter_cases.h"
#include "reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace counter_cases;
using tally::Path;

constexpr std::size_t all = std::numeric_limits<std::size_t>::max();

// A file in memory. Reads give at most `chunk` bytes; from byte `fail_at`
// on they fail. With `moving`, a read at an offset also moves the position
// of the next read in order, as it does on Windows.
class Memory : public tally::Source {
public:
    explicit Memory(std::string data, std::size_t chunk = all, std::size_t fail_at = all)
        : data_(std::move(data)), chunk_(chunk), fail_at_(fail_at) {}

    long read(char* buffer, std::size_t size) override {
        const long n = read_at(buffer, size, next_);
        if (n > 0) next_ += static_cast<std::size_t>(n);
        return n;
    }
    long read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
        if (offset >= fail_at_) return -1;
        if (offset >= data_.size()) return 0;
        const auto at = static_cast<std::size_t>(offset);
        const std::size_t n = std::min({size, chunk_, data_.size() - at, fail_at_ - at});
        std::memcpy(buffer, data_.data() + at, n);
        if (moving) next_ = at + n;
        return static_cast<long>(n);
    }
    int error() override { return EIO; }

    bool moving = false;

private:
    std::string data_;
    std::size_t chunk_;
    std::size_t fail_at_;
    std::size_t next_ = 0;
};

// Alternates among the paths and between a tiny and a usual buffer, so
// that every cut is also read across buffers.
Result split(const std::string& in, std::vector<std::uint64_t> cuts, std::size_t turn) {
    const std::vector<Path> p = paths();
    for (std::uint64_t& c : cuts) c = std::min<std::uint64_t>(c, in.size());
    std::sort(cuts.begin(), cuts.end());
    Memory file(in);
    const tally::Reading r = tally::read_ranges(file, in.size(), cuts, p[turn % p.size()], turn % 2 ? 5 : 4096);
    EXPECT_FALSE(r.shrank);
    EXPECT_EQ(r.error, 0);
    return result_of(r.result);
}

class ReaderCase : public testing::TestWithParam<Case> {};

TEST_P(ReaderCase, TwoRangesCutAnywhere) {
    const std::string& in = GetParam().input;
    for (std::size_t c = 0; c <= in.size(); ++c) ASSERT_EQ(split(in, {c}, c), GetParam().want) << "cut at " << c;
}

TEST_P(ReaderCase, ThreeRangesCutAnywhere) {
    const std::string& in = GetParam().input;
    for (std::size_t c = 0; c <= in.size(); ++c)
        for (std::size_t gap : {1, 64})
            ASSERT_EQ(split(in, {c, c + gap}, c + gap), GetParam().want) << "cuts at " << c << ", +" << gap;
}

TEST_P(ReaderCase, FourRangesCutAnywhere) {
    const std::string& in = GetParam().input;
    for (std::size_t c = 0; c <= in.size(); ++c) {
        if (c % 2)
            ASSERT_EQ(split(in, {c / 2, c, (c + in.size()) / 2}, c), GetParam().want) << "cuts around " << c;
        else
            ASSERT_EQ(split(in, {c, c + 1, c + 2}, c / 2), GetParam().want) << "cuts at " << c << " and after";
    }
}

TEST_P(ReaderCase, InOrderWithReadAhead) {
    const std::string& in = GetParam().input;
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, all}) {
        for (bool overlap : {false, true}) {
            const tally::Reading r =
                tally::read_stream(std::make_shared<Memory>(in, chunk), overlap, tally::scan::fastest(), 64);
            ASSERT_EQ(result_of(r.result), GetParam().want) << "chunk " << chunk << ", overlap " << overlap;
            EXPECT_EQ(r.read_any, !in.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderCase, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

const std::string lines = repeat("1 2\n", 500);  // 2000 bytes

TEST(Reader, FileShorterThanItsSize) {
    Memory file(lines);
    const tally::Reading r = tally::read_ranges(file, 4000, {1000, 3000}, tally::scan::fastest(), 64);
    EXPECT_TRUE(r.shrank);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(result_of(r.result), (Result{{{1, 500}, {2, 500}}}));
}

TEST(Reader, ReadErrorInALaterRange) {
    Memory file(lines, all, 1500);
    const tally::Reading r = tally::read_ranges(file, lines.size(), {1000}, tally::scan::fastest(), 64);
    EXPECT_EQ(r.error, EIO);
    EXPECT_TRUE(r.read_any);
    const Values counts = result_of(r.result).counts;
    EXPECT_GE(counts.at(1), 250u);  // the first range, at least
    EXPECT_LT(counts.at(1), 500u);
}

TEST(Reader, ReadErrorAtTheStart) {
    for (bool overlap : {false, true}) {
        const tally::Reading r = tally::read_stream(std::make_shared<Memory>(lines, all, 0), overlap, Path::portable, 64);
        EXPECT_FALSE(r.read_any);
        EXPECT_EQ(r.error, EIO);
    }
    Memory file(lines, all, 0);
    EXPECT_FALSE(tally::read_ranges(file, lines.size(), {1000}, Path::portable, 64).read_any);
}

TEST(Reader, ReadErrorAfterSomeDataWithReadAhead) {
    const tally::Reading r = tally::read_stream(std::make_shared<Memory>(lines, 100, 1000), true, Path::portable, 64);
    EXPECT_TRUE(r.read_any);
    EXPECT_EQ(r.error, EIO);
    EXPECT_EQ(result_of(r.result), (Result{{{1, 250}, {2, 250}}}));
}

// The progress line is told each byte once, in growing totals, on the
// calling thread.
TEST(Reader, TellsEveryByteReadOnce) {
    Memory file(lines);
    std::vector<std::uint64_t> told;
    const tally::OnRead on_read = [&told](std::uint64_t bytes) { told.push_back(bytes); };
    tally::read_ranges(file, lines.size(), {333, 1000, 1001}, tally::scan::fastest(), 64, on_read);
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_LE(told.back(), lines.size());
    told.clear();
    tally::read_stream(std::make_shared<Memory>(lines, 100), false, Path::portable, 64, on_read);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), lines.size());
}

}  // namespace

namespace {

// A file with a UTF-16 byte order mark, large enough to be split, is read
// in order through the decoding: a range cut between the halves of a
// character would read nonsense.
TEST(Reader, Utf16FileIsNotSplit) {
    std::string text = "\xFF\xFE";
    for (int i = 0; i < 300000; ++i) text += std::string("7\0\n\0", 4);  // 1.2 MB
    const std::uint64_t size = text.size();
    for (bool moving : {false, true}) {
        const auto file = std::make_shared<Memory>(text);
        file->moving = moving;
        const tally::Reading r = tally::read_file(file, &size, 4);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(result_of(r.result), (Result{{{7, 300000}}})) << "reads at an offset move the position: " << moving;
    }
}

}  // namespace
