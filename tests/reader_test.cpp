// The reading of a file in parts: every case of the counter's table, cut
// into parts anywhere, each counted on its own and merged in order, must
// give what reading it in order gives; so must the threads taking chunks
// of it, and reading ahead. Then what reading meets: errors, a file that
// becomes shorter, short reads.
#include "counter_cases.h"
#include "read/read_ahead.h"
#include "read/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace counter_cases;
using tally::Part;
using tally::scan::Isa;

constexpr std::size_t all = std::numeric_limits<std::size_t>::max();

// A file in memory. Reads give at most `chunk` bytes; reads that reach
// into [fail_from, fail_to) fail, and so does the first with `first_fails`.
// With `moving`, a read at an offset also moves the position of the next
// read in order, as it does on Windows.
class Memory : public tally::Source {
public:
    explicit Memory(std::string data, std::size_t chunk = all) : data_(std::move(data)), chunk_(chunk) {}

    long read(char* buffer, std::size_t size) override {
        const long n = read_at(buffer, size, next_);
        if (n > 0) next_ += static_cast<std::size_t>(n);
        return n;
    }
    long read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
        ++reads;
        if (offset >= data_.size()) ++reads_at_end;
        if (offset >= fail_from && offset < fail_to) return -1;
        if (reads == 1 && first_fails) return -1;
        if (offset >= data_.size()) return 0;
        const auto at = static_cast<std::size_t>(offset);
        std::size_t n = std::min({size, chunk_, data_.size() - at});
        if (reads == 1 && first_short) n = 1;
        if (at < fail_from) n = std::min(n, fail_from - at);  // up to the bad bytes, then fail there
        std::memcpy(buffer, data_.data() + at, n);
        if (moving) next_ = at + n;
        bytes_read += n;
        return static_cast<long>(n);
    }
    int error() override { return EIO; }
    std::optional<std::uint64_t> size() override {
        if (++size_asked == 1 && size_first) return *size_first;
        return size_now ? *size_now : data_.size();
    }

    bool moving = false;
    bool first_short = false;  // the first read gives one byte
    bool first_fails = false;  // the first read fails, later ones read as usual
    std::size_t fail_from = all, fail_to = all;
    std::optional<std::uint64_t> size_first;  // what size() says the first time, if not as below
    std::optional<std::uint64_t> size_now;    // what it says, if not the data's size
    std::size_t reads = 0;
    std::size_t reads_at_end = 0;  // at its size or past it
    std::uint64_t bytes_read = 0;
    std::size_t size_asked = 0;

private:
    std::string data_;
    std::size_t chunk_;
    std::size_t next_ = 0;
};

// The file cut at `cuts` into parts, each counted by its own counter in
// pieces of `piece` bytes, merged in order: what the threads do, on one.
Result in_parts(const std::string& in, std::vector<std::uint64_t> cuts, Isa isa, std::size_t piece) {
    const std::uint64_t begin = mark_of(in).size;
    cuts.push_back(in.size());
    for (std::uint64_t& c : cuts) c = std::min<std::uint64_t>(c, in.size());
    std::sort(cuts.begin(), cuts.end());
    Part whole;
    whole.delimited = true;
    std::uint64_t from = begin;
    for (std::uint64_t to : cuts) {
        if (to <= from) continue;
        tally::Counter counter(scanner_of(isa), from,
                               from == begin ? tally::Counter::Start::data : tally::Counter::Start::within);
        for (std::uint64_t at = from; at < to; at += piece)
            counter.feed(in.data() + at, static_cast<std::size_t>(std::min<std::uint64_t>(piece, to - at)));
        merge(whole, counter.part());
        from = to;
    }
    count_open_entries(whole);
    return result_of(whole);
}

// Alternates among the instruction sets and between tiny and usual pieces.
Result split(const std::string& in, const std::vector<std::uint64_t>& cuts, std::size_t turn) {
    const std::vector<Isa> set = isas();
    return in_parts(in, cuts, set[turn % set.size()], turn % 2 ? 5 : 4096);
}

class ReaderCase : public testing::TestWithParam<Case> {};

// Two parts counted apart and merged, cut at every byte.
TEST_P(ReaderCase, TwoParts) {
    const std::string& in = GetParam().input;
    for (std::size_t c = 0; c <= in.size(); ++c) ASSERT_EQ(split(in, {c}, c), GetParam().want) << "cut at " << c;
}

// Three parts, the middle one of a byte or a block.
TEST_P(ReaderCase, ThreeParts) {
    const std::string& in = GetParam().input;
    for (std::size_t c = 0; c <= in.size(); ++c)
        for (std::size_t gap : {1, 64})
            ASSERT_EQ(split(in, {c, c + gap}, c + gap), GetParam().want) << "cuts at " << c << ", +" << gap;
}

// Four parts, cut around every byte.
TEST_P(ReaderCase, FourParts) {
    const std::string& in = GetParam().input;
    for (std::size_t c = 0; c <= in.size(); ++c) {
        if (c % 2)
            ASSERT_EQ(split(in, {c / 2, c, (c + in.size()) / 2}, c), GetParam().want) << "cuts around " << c;
        else
            ASSERT_EQ(split(in, {c, c + 1, c + 2}, c / 2), GetParam().want) << "cuts at " << c << " and after";
    }
}

// Merging is associative: parts merged in any grouping, as long as in
// order, give the same; here the last two first, the middle one also
// empty (a part of no bytes takes what follows it for its own start).
TEST_P(ReaderCase, AnyGrouping) {
    const std::string& in = GetParam().input;
    for (std::size_t at = 0; at < 2 * in.size(); at += 1 + in.size() / 50) {
        const std::size_t c = at % in.size();
        const std::size_t d = at < in.size() ? (c + in.size()) / 2 : c;
        const tally::Scanner bytes = scanner_of(portable());
        tally::Counter a(bytes), b(bytes, c, tally::Counter::Start::within),
            e(bytes, d, tally::Counter::Start::within);
        a.feed(in.data(), c);
        b.feed(in.data() + c, d - c);
        e.feed(in.data() + d, in.size() - d);
        Part later = b.part();
        merge(later, e.part());
        Part grouped = a.part();
        merge(grouped, later);
        Part in_turn = a.part();
        merge(in_turn, b.part());
        merge(in_turn, e.part());
        count_open_entries(grouped);
        count_open_entries(in_turn);
        ASSERT_EQ(result_of(grouped), result_of(in_turn)) << "cuts at " << c << " and " << d;
    }
}

// The threads, taking chunks of a few bytes in turn.
TEST_P(ReaderCase, Chunks) {
    const std::string& in = GetParam().input;
    for (std::uint64_t chunk : {1, 2, 3, 7, 64, 1000}) {
        for (unsigned threads : {1u, 2u, 3u}) {
            Memory file(in);
            const tally::Plan plan{threads, chunk, chunk % 2 ? 4096u : 5u};
            const tally::Opening opening = tally::read_opening(file, in.size());
            const tally::Reading r = tally::read_chunks(file, opening, in.size(), plan, fastest_scanner());
            ASSERT_EQ(result_of(r), GetParam().want) << "chunks of " << chunk << ", threads " << threads;
            EXPECT_EQ(r.whole.ending, GetParam().want.after_ctrl_z != 0 ? after_ctrl_z_ending : no_ending);
        }
    }
}

// Read in order, from reads of a few bytes, with and without reading ahead.
TEST_P(ReaderCase, InOrder) {
    const std::string& in = GetParam().input;
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, all}) {
        for (bool ahead : {false, true}) {
            const auto file = std::make_shared<Memory>(in, chunk);
            const tally::Reading r = tally::read_stream(file, tally::read_opening(*file, std::nullopt), std::nullopt,
                                                        ahead, fastest_scanner(), 64);
            ASSERT_EQ(result_of(r), GetParam().want) << "chunk " << chunk << ", ahead " << ahead;
            EXPECT_EQ(r.read_any, !in.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, ReaderCase, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

const std::string lines = repeat("1 2\n", 500);  // 2000 bytes

tally::Reading chunked(Memory& file, std::uint64_t size, std::uint64_t chunk = 300, unsigned threads = 2) {
    return tally::read_chunks(file, tally::read_opening(file, size), size, {threads, chunk, 64}, fastest_scanner());
}

// What reading meets, in chunks on threads: the counts, the notes, and
// how reading ended.
struct EndingCase {
    const char* name;
    std::string data;
    std::size_t fail_from, fail_to;  // reads reaching in fail
    std::optional<std::uint64_t> size_now;  // what the size says when asked again
    std::uint64_t size;                     // what it said at first
    Result want;
    tally::Ending ending;
};

const EndingCase endings[] = {
    {"shorter_than_its_size", lines, all, all, 2000, 4000, {{{1, 500}, {2, 500}}}, shrank_ending},
    // A file under /sys says 4096 whatever it holds: it ended, it did not shrink.
    {"shorter_but_same_size", lines, all, all, std::nullopt, 4000, {{{1, 500}, {2, 500}}}, no_ending},
    {"ends_inside_an_entry_at_a_cut", "5 " + std::string(598, '7'), all, all, 600, 1000,
     {{{5, 1}}, {1, 1, std::string(40, '7'), true}}, shrank_ending},
    {"read_error_in_a_later_chunk", lines, 1000, 1001, std::nullopt, 2000, {{{1, 250}, {2, 250}}}, error_ending(EIO)},
    {"read_error_inside_an_entry", "7 100 42 555\n", 11, 12, std::nullopt, 13, {{{7, 1}, {42, 1}, {55, 1}, {100, 1}}},
     error_ending(EIO)},
    {"data_past_an_error_not_counted", lines, 600, 601, std::nullopt, 2000, {{{1, 150}, {2, 150}}}, error_ending(EIO)},
    // Reading stopped at the data after the Ctrl-Z: what lies beyond is not read.
    {"read_error_after_ctrl_z_and_data", "1 2\x1A x" + lines, 700, 701, std::nullopt, 2006,
     {{{1, 1}, {2, 1}}, {}, {}, 1}, after_ctrl_z_ending},
    // Only whitespace after the Ctrl-Z, as far as it could be read.
    {"read_error_after_ctrl_z_then_spaces", "1 2\x1A" + std::string(2000, ' '), 700, 701, std::nullopt, 2004,
     {{{1, 1}, {2, 1}}}, error_ending(EIO)},
};

void PrintTo(const EndingCase& e, std::ostream* os) { *os << e.name; }

class ReaderEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(ReaderEnding, Chunks) {
    const EndingCase& e = GetParam();
    for (std::uint64_t chunk : {100, 300, 4096}) {
        for (unsigned threads : {1u, 2u, 4u}) {
            Memory file(e.data);
            file.fail_from = e.fail_from;
            file.fail_to = e.fail_to;
            file.size_now = e.size_now ? *e.size_now : e.size;
            const tally::Reading r = chunked(file, e.size, chunk, threads);
            EXPECT_EQ(result_of(r), e.want) << "chunks of " << chunk << ", threads " << threads;
            EXPECT_EQ(r.whole.ending, e.ending) << "chunks of " << chunk << ", threads " << threads;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, ReaderEnding, testing::ValuesIn(endings),
                         [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// Reads that fail on a window of offsets anywhere: what was read before it
// is counted, nothing after it, and the error is told.
TEST(Reader, ReadErrorAnywhere) {
    const std::string data = repeat("7 10\n", 40);  // 200 bytes
    for (std::size_t from = 1; from < data.size(); from += 3) {
        Memory file(data);
        file.fail_from = from;
        file.fail_to = from + 5;
        const tally::Reading r = chunked(file, data.size(), 16, 2);
        tally::InOrder in(scanner_of(portable()), tally::Mark::none);
        in.feed(data.data(), from);
        const Result want = result_of(in.reading(true, no_ending));
        ASSERT_EQ(result_of(r), want) << "failing from " << from;
        ASSERT_EQ(r.whole.ending, error_ending(EIO)) << "failing from " << from;
    }
}

// Nothing could be read: the first read failed, in order or at an offset.
// That is the reading's end, even where a read tried again would work: no
// report, and the reason.
TEST(Reader, ReadErrorAtTheStart) {
    for (bool only_the_first : {false, true}) {
        const auto failing = [only_the_first] {
            auto file = std::make_shared<Memory>(lines);
            file->first_fails = only_the_first;
            if (!only_the_first) file->fail_from = 0;
            return file;
        };
        const std::string how = only_the_first ? "the first read fails" : "every read fails";
        for (bool ahead : {false, true}) {
            const auto file = failing();
            const tally::Reading r = tally::read_stream(file, tally::read_opening(*file, std::nullopt), std::nullopt,
                                                        ahead, scanner_of(portable()), 64);
            EXPECT_FALSE(r.read_any) << how << ", ahead " << ahead;
            EXPECT_EQ(r.whole.ending, error_ending(EIO)) << how << ", ahead " << ahead;
            EXPECT_EQ(result_of(r), Result{}) << how << ", ahead " << ahead;
        }
        for (unsigned processors : {1u, 2u}) {
            const auto file = failing();
            const tally::Reading r = tally::read_file(file, processors, fastest_scanner());
            EXPECT_FALSE(r.read_any) << how << ", processors " << processors;
            EXPECT_EQ(r.whole.ending, error_ending(EIO)) << how << ", processors " << processors;
            EXPECT_EQ(result_of(r), Result{}) << how << ", processors " << processors;
        }
    }
}

TEST(Reader, ReadErrorAfterSomeDataWithReadAhead) {
    auto file = std::make_shared<Memory>(lines, 100);
    file->fail_from = 1000;
    const tally::Reading r = tally::read_stream(file, tally::read_opening(*file, std::nullopt), std::nullopt, true,
                                                scanner_of(portable()), 64);
    EXPECT_TRUE(r.read_any);
    EXPECT_EQ(r.whole.ending, error_ending(EIO));
    EXPECT_EQ(result_of(r), (Result{{{1, 250}, {2, 250}}}));
}

// The notes' lines are counted as the file is read: no byte is read twice
// (not even the first, read first for a byte order mark), so a file that
// changes or fails afterwards can't make a line unknown.
TEST(Reader, NotesLinesFromOneReading) {
    const std::string data = repeat("1 2\r\n", 100000) + "200\nEND\n";
    for (unsigned processors : {1u, 2u}) {
        const auto file = std::make_shared<Memory>(data);
        const tally::Reading r = tally::read_file(file, processors, fastest_scanner());
        EXPECT_EQ(result_of(r), (Result{{{1, 100000}, {2, 100000}}, {1, 100001, "200"}, {1, 100002, "END"}}));
        EXPECT_EQ(file->bytes_read, data.size()) << processors << " processors";
    }
}

// Reading ahead, a read fails after others filled part of a buffer: the
// error goes with those bytes. (The first piece is taken only once both
// reads were made, so that they fill one buffer, however the threads run.)
TEST(Reader, ReadAheadKeepsAnErrorAfterBytesInTheSameBuffer) {
    struct TenThenFail : tally::Source {
        std::promise<void> failed;
        int reads = 0;
        long read(char* buffer, std::size_t size) override {
            if (reads++ == 0 && size >= 10) {
                std::memset(buffer, '7', 10);
                return 10;
            }
            if (reads == 2) failed.set_value();
            return -1;
        }
        long read_at(char*, std::size_t, std::uint64_t) override { return -1; }
        int error() override { return EIO; }
        std::optional<std::uint64_t> size() override { return std::nullopt; }
    };
    const auto source = std::make_shared<TenThenFail>();
    std::future<void> failed = source->failed.get_future();
    tally::ReadAhead reader(source, 64);
    failed.wait();
    EXPECT_EQ(reader.next().size, 10u);
    EXPECT_EQ(reader.next().size, 0u);
    EXPECT_EQ(reader.error(), EIO);
}

// Reading ahead, data after a Ctrl-Z ends the reading: a read that failed
// after it, in the same buffer, is not told. (The pipe gives a full
// buffer, then, once that is being counted, "\x1A" "2" and a failing read;
// the counting goes on only once that read failed, so that both come in
// one buffer, however the threads run.)
TEST(Reader, ReadAheadEndsAtDataAfterCtrlZ) {
    struct Pipe : tally::Source {
        std::mutex mutex;
        std::condition_variable changed;
        int reads = 0;
        bool counting = false;  // the first buffer is being counted
        bool failed = false;
        long read(char* buffer, std::size_t size) override {
            std::unique_lock<std::mutex> lock(mutex);
            std::string piece = "1 1 1 1 ";  // 8 bytes: a whole buffer
            if (reads++ > 0) {
                changed.wait(lock, [this] { return counting; });
                if (reads > 2) {
                    failed = true;
                    changed.notify_all();
                    return -1;
                }
                piece = "\x1A" "2";
            }
            return static_cast<long>(piece.copy(buffer, size));
        }
        long read_at(char*, std::size_t, std::uint64_t) override { return -1; }
        int error() override { return EIO; }
        std::optional<std::uint64_t> size() override { return std::nullopt; }
    };
    const auto pipe = std::make_shared<Pipe>();
    const tally::OnRead on_read = [&pipe](std::uint64_t bytes) {
        if (bytes != 8) return;
        std::unique_lock<std::mutex> lock(pipe->mutex);
        pipe->counting = true;
        pipe->changed.notify_all();
        pipe->changed.wait(lock, [&pipe] { return pipe->failed; });
    };
    const tally::Reading r =
        tally::read_stream(pipe, tally::Opening{}, std::nullopt, true, scanner_of(portable()), 8, on_read);
    EXPECT_EQ(result_of(r), (Result{{{1, 4}}, {}, {}, 1}));
    EXPECT_EQ(r.whole.ending, after_ctrl_z_ending);
}

// What a test sees of a source that the reading thread may hold alone:
// its reads, whether one is under way, and when it is closed (destroyed).
struct Probe {
    std::mutex mutex;
    std::condition_variable changed;
    int reads = 0;
    bool reading = false;
    bool released = false;
    bool closed = false;
    bool closed_while_reading = false;

    template <class Ready>
    void wait(Ready ready) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, ready);
    }
};

// A pipe whose writer wrote `pieces`, one a read, then goes on only when
// the test releases it: the read after them blocks until then and gives
// "1 "; the pipe then ends.
class SlowPipe : public tally::Source {
public:
    SlowPipe(std::shared_ptr<Probe> probe, std::vector<std::string> pieces)
        : probe_(std::move(probe)), pieces_(std::move(pieces)) {}
    ~SlowPipe() override {
        const std::lock_guard<std::mutex> lock(probe_->mutex);
        probe_->closed = true;
        probe_->closed_while_reading = probe_->reading;
        probe_->changed.notify_all();
    }
    SlowPipe(const SlowPipe&) = delete;
    SlowPipe& operator=(const SlowPipe&) = delete;

    long read(char* buffer, std::size_t size) override {
        std::unique_lock<std::mutex> lock(probe_->mutex);
        const auto k = static_cast<std::size_t>(probe_->reads++);
        if (k > pieces_.size()) return 0;
        const std::string piece = k < pieces_.size() ? pieces_[k] : "1 ";
        if (k == pieces_.size()) {
            probe_->reading = true;
            probe_->changed.notify_all();
            probe_->changed.wait(lock, [this] { return probe_->released; });
            probe_->reading = false;
        }
        const std::size_t n = std::min(size, piece.size());
        std::memcpy(buffer, piece.data(), n);
        return static_cast<long>(n);
    }
    long read_at(char*, std::size_t, std::uint64_t) override { return -1; }
    int error() override { return EIO; }
    std::optional<std::uint64_t> size() override { return std::nullopt; }

private:
    std::shared_ptr<Probe> probe_;
    std::vector<std::string> pieces_;
};

// A pipe whose writer goes on after a Ctrl-Z and data: the reading ends
// with the thread reading ahead blocked in a read. The source is closed
// only once that read has returned, by the thread, which makes no read
// after it. (Buffers of 8 bytes, each piece a whole one, handed over at
// once; the counting goes on from its first piece only once the blocking
// read is under way.)
TEST(Reader, ReadAheadClosesTheSourceOnlyAfterItsLastRead) {
    const auto probe = std::make_shared<Probe>();
    const tally::OnRead on_read = [&probe](std::uint64_t) { probe->wait([&] { return probe->reading; }); };
    // The pipe's only holder is the reading: no first bytes were read apart.
    const tally::Reading r =
        tally::read_stream(std::make_shared<SlowPipe>(probe, std::vector<std::string>{"7\x1A 5 6 7", "1 1 1 1 "}),
                           tally::Opening{}, std::nullopt, true, scanner_of(portable()), 8, on_read);
    EXPECT_EQ(result_of(r), (Result{{{7, 1}}, {}, {}, 1}));
    {
        const std::lock_guard<std::mutex> lock(probe->mutex);
        EXPECT_TRUE(probe->reading) << "the reading thread should still be in its read";
        EXPECT_FALSE(probe->closed) << "closed while the reading thread holds it";
        probe->released = true;
        probe->changed.notify_all();
    }
    probe->wait([&] { return probe->closed; });
    EXPECT_FALSE(probe->closed_while_reading);
    EXPECT_EQ(probe->reads, 3) << "a read after the reading ended";
}

// Once data follows a Ctrl-Z nothing after it counts, so nothing after it
// is read: no chunk after the one where it came, nor more of that chunk
// than the buffer it came in. (One thread, so that what is read is known:
// with two, the other may read ahead of the one that finds it.)
TEST(Reader, NothingReadAfterDataAfterCtrlZ) {
    const struct {
        const char* name;
        std::string data;
        std::uint64_t read;  // bytes read in all
    } rows[] = {
        // In the first bytes, read for a byte order mark: nothing more.
        {"in_the_first_bytes", "1\x1A" "2" + std::string(765, ' '), 3},
        // In the third of three chunks of 256 bytes: up to its first buffer
        // of 64 (after the Ctrl-Z, whitespace is read to its end, as a read
        // error there would be told).
        {"in_a_later_chunk", "1\x1A" + std::string(510, ' ') + "2" + std::string(255, ' '), 576},
    };
    for (const auto& row : rows) {
        Memory file(row.data);
        const tally::Reading r = chunked(file, row.data.size(), 256, 1);
        EXPECT_EQ(result_of(r), (Result{{{1, 1}}, {}, {}, 1})) << row.name;
        EXPECT_EQ(r.whole.ending, after_ctrl_z_ending) << row.name;
        EXPECT_EQ(file.bytes_read, row.read) << row.name;
    }
}

// Read in order, a file whose first bytes end the data (data after a
// Ctrl-Z) is read no further, with or without a thread reading ahead: a
// pipe's writer may keep it open long after, with nothing to read.
TEST(Reader, NothingReadInOrderAfterFirstBytesEndTheData) {
    for (bool ahead : {false, true}) {
        const auto file = std::make_shared<Memory>("\x1A" "5 6 7");
        const tally::Opening opening = tally::read_opening(*file, std::nullopt);
        const std::size_t reads = file->reads;
        const tally::Reading r = tally::read_stream(file, opening, std::nullopt, ahead, scanner_of(portable()), 64);
        EXPECT_EQ(result_of(r), (Result{{}, {}, {}, 1})) << "ahead " << ahead;
        EXPECT_EQ(file->reads, reads) << "ahead " << ahead;
    }
}

// The progress line is told the bytes read so far, in growing totals, on
// the calling thread only; all of them when it reads alone.
TEST(Reader, TellsTheBytesReadOnTheCallingThread) {
    std::vector<std::uint64_t> told;
    bool elsewhere = false;
    const std::thread::id caller = std::this_thread::get_id();
    const tally::OnRead on_read = [&](std::uint64_t bytes) {
        told.push_back(bytes);
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    };
    for (unsigned threads : {3u, 1u}) {
        told.clear();
        Memory file(lines);
        tally::read_chunks(file, tally::read_opening(file, lines.size()), lines.size(), {threads, 100, 64},
                           fastest_scanner(), on_read);
        EXPECT_FALSE(elsewhere);
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_TRUE(told.empty() || told.back() <= lines.size());
    }
    EXPECT_EQ(told.back(), lines.size());
    told.clear();
    const auto stream = std::make_shared<Memory>(lines, 100);
    tally::read_stream(stream, tally::read_opening(*stream, std::nullopt), std::nullopt, false,
                       scanner_of(portable()), 64, on_read);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), lines.size());
}

// Few threads for a small file, however many processors; chunks of whole
// buffers, several to a thread; a buffer no larger than the file.
TEST(Reader, PlanFollowsTheSize) {
    EXPECT_EQ(tally::plan_for(100, 64).threads, 1u);
    EXPECT_EQ(tally::plan_for(std::uint64_t{1} << 20, 64).threads, 1u);
    EXPECT_EQ(tally::plan_for(std::uint64_t{3} << 20, 64).threads, 3u);
    EXPECT_EQ(tally::plan_for(std::uint64_t{1} << 30, 2).threads, 2u);
    EXPECT_EQ(tally::plan_for(std::uint64_t{1} << 30, 0).threads, 1u);
    const tally::Plan big = tally::plan_for(std::uint64_t{1} << 32, 2);
    EXPECT_EQ(big.chunk % big.buffer, 0u);
    EXPECT_EQ(tally::plan_for(100, 2).buffer, 100u);  // no larger than the file
    EXPECT_EQ(tally::plan_for(std::uint64_t{1} << 20, 2).buffer, big.buffer);
    EXPECT_GE((std::uint64_t{1} << 32) / big.chunk, 8u * big.threads);
}

// ---- Files with a UTF-16 byte order mark

std::string utf16le(const std::string& ascii) {
    std::string s = "\xFF\xFE";
    for (char c : ascii) s += std::string{c, '\0'};
    return s;
}

// Large enough to be split: it is read in order through the decoding, as
// a part cut between the halves of a character would read nonsense.
TEST(Reader, Utf16FileIsNotSplit) {
    const std::string text = utf16le(repeat("7\n", 300000));  // 1.2 MB
    for (bool moving : {false, true}) {
        const auto file = std::make_shared<Memory>(text);
        file->moving = moving;
        const tally::Reading r = tally::read_file(file, 4, fastest_scanner());
        EXPECT_EQ(r.whole.ending, no_ending);
        EXPECT_EQ(result_of(r), (Result{{{7, 300000}}})) << "reads at an offset move the position: " << moving;
    }
}

// The rule for a file that becomes shorter holds however it is read: it
// was 4002 bytes when reading began, 2002 when it ended. A read error
// where it ended is the one note: the reading ends with one at most.
TEST(Reader, Utf16FileThatBecameShorter) {
    const std::string text = utf16le(repeat("7\n", 1000));
    for (bool fails_there : {false, true}) {
        const auto cut = std::make_shared<Memory>(text.substr(0, 2002));  // the mark and 500 lines
        cut->size_first = text.size();
        if (fails_there) cut->fail_from = 2002;
        const tally::Reading r = tally::read_file(cut, 2, fastest_scanner());
        EXPECT_EQ(r.whole.ending, fails_there ? error_ending(EIO) : shrank_ending)
            << "a read error where it ended: " << fails_there;
        EXPECT_EQ(result_of(r), (Result{{{7, 500}}})) << "a read error where it ended: " << fails_there;
    }
    const auto whole = std::make_shared<Memory>(text);
    EXPECT_EQ(tally::read_file(whole, 2, fastest_scanner()).whole.ending, no_ending);
}

// The mark is read whole however few bytes the first read gives.
TEST(Reader, MarkAcrossShortReads) {
    for (const std::string& data : {utf16le("5\n"), std::string("\xEF\xBB\xBF" "5\n")}) {
        const auto file = std::make_shared<Memory>(data, 2);
        file->first_short = true;
        const tally::Reading r = tally::read_file(file, 2, fastest_scanner());
        EXPECT_EQ(result_of(r), (Result{{{5, 1}}})) << data.size() << " bytes";
    }
}

// The first bytes, read to find a byte order mark: a file of bytes is
// never read past its size, nor its first bytes read again, and a read
// error after them gives one note at most. Once data follows a Ctrl-Z
// nothing more is read; half a UTF-16 character cut by an error reads as
// U+FFFD, data like any other.
TEST(Reader, FirstBytes) {
    const struct {
        const char* name;
        std::string data;
        std::size_t fail_from;
        Result want;
        tally::Ending ending;
    } rows[] = {
        {"data_after_ctrl_z_then_error", "\x1A" "5 ", 2, {{}, {}, {}, 1}, after_ctrl_z_ending},
        {"one_byte", "5", all, {{{5, 1}}}, no_ending},
        {"two_bytes", "57", all, {{{57, 1}}}, no_ending},
        {"ctrl_z", "\x1A", all, {}, no_ending},
        {"two_ctrl_z", "\x1A\x1A", all, {}, no_ending},
        {"mark_begun", "\xEF", all, {{}, {}, {1, 1, "\xEF"}}, no_ending},
        {"ctrl_z_then_error", "\x1A 5", 1, {}, error_ending(EIO)},
        {"utf16_half_character_after_ctrl_z_then_error", "\xFF\xFE\x1A\x00\x78"s, 5, {{}, {}, {}, 1},
         after_ctrl_z_ending},
        {"utf16_ctrl_z_then_error", "\xFF\xFE\x1A\x00 \x00"s, 6, {}, error_ending(EIO)},
    };
    for (const auto& row : rows) {
        for (unsigned processors : {1u, 2u}) {
            const auto file = std::make_shared<Memory>(row.data);
            file->fail_from = row.fail_from;
            const tally::Reading r = tally::read_file(file, processors, fastest_scanner());
            EXPECT_EQ(result_of(r), row.want) << row.name;
            EXPECT_EQ(r.whole.ending, row.ending) << row.name;
            if (row.data.rfind("\xFF\xFE", 0) != 0) {  // UTF-16 is read until a read finds its end
                EXPECT_EQ(file->reads_at_end, 0u) << row.name;
                EXPECT_LE(file->bytes_read, row.data.size()) << row.name;
            }
        }
    }
}

// An error once any byte was read is a read error, not a file that could
// not be opened, however few bytes came first: what was read counts, as
// if the file ended there. A byte order mark is bytes read too.
TEST(Reader, ReadErrorInTheFirstBytes) {
    const struct {
        std::string data;
        std::size_t fail_from;
        Result want;
    } rows[] = {
        {"10 20\n", 2, {{{10, 1}}}},
        {"10 20\n", 1, {{{1, 1}}}},
        {"\xEF\xBB\xBF" "10 20\n", 3, {}},
        {"\xEF\xBB\xBF" "10 20\n", 5, {{{10, 1}}}},
        {utf16le("10 20\n"), 2, {}},
    };
    for (const auto& row : rows) {
        for (bool first_short : {false, true}) {
            const auto file = std::make_shared<Memory>(row.data);
            file->fail_from = row.fail_from;
            file->first_short = first_short;
            const tally::Reading r = tally::read_file(file, 2, fastest_scanner());
            EXPECT_TRUE(r.read_any) << "failing from " << row.fail_from << ", first read short " << first_short;
            EXPECT_EQ(r.whole.ending, error_ending(EIO)) << "failing from " << row.fail_from << ", first read short " << first_short;
            EXPECT_EQ(result_of(r), row.want) << "failing from " << row.fail_from << ", first read short " << first_short;
        }
    }
}

}  // namespace
