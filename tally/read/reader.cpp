#include "read/reader.h"

#include "read/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tally {

namespace {

constexpr std::size_t buffer_size = 1 << 17;   // per thread; memory stays fixed
constexpr std::uint64_t chunk_min = 1 << 20;   // less is not worth a thread
constexpr std::uint64_t chunk_max = 1 << 25;
constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

// Reading ended before `size`: the file became shorter only if its size,
// asked again, is smaller (a file under /sys says 4096 whatever it holds).
bool became_shorter(Source& source, std::uint64_t size) {
    const std::optional<std::uint64_t> now = source.size();
    return now && *now < size;
}

// The first bytes of the file, however few each read gives: up to n, or
// fewer at its end or before an error, whose errno goes to `error`.
std::size_t read_first(Source& source, unsigned char* p, std::size_t n, int& error) {
    std::size_t got = 0;
    while (got < n) {
        const long r = source.read_at(reinterpret_cast<char*>(p) + got, n - got, got);
        if (r < 0) error = source.error();
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

// A file read in order from its start through reads at an offset: after
// one of those the file's own position can't be trusted (on Windows a read
// at an offset moves it).
class FromStart : public Source {
public:
    explicit FromStart(std::shared_ptr<Source> file) : file_(std::move(file)) {}
    long read(char* buffer, std::size_t size) override {
        const long n = file_->read_at(buffer, size, at_);
        if (n > 0) at_ += static_cast<std::uint64_t>(n);
        return n;
    }
    long read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
        return file_->read_at(buffer, size, offset);
    }
    int error() override { return file_->error(); }
    std::optional<std::uint64_t> size() override { return file_->size(); }

private:
    std::shared_ptr<Source> file_;
    std::uint64_t at_ = 0;
};

// What the threads counting the chunks of one file share: which chunk is
// next, the parts counted but not merged yet (a few: a thread that runs
// ahead waits), and the parts merged so far, in file order.
class Chunks {
public:
    Chunks(Source& source, std::uint64_t begin, std::uint64_t size, const Plan& plan, Isa isa)
        : source_(source), begin_(begin), size_(size), plan_(plan), isa_(isa),
          count_((size - begin + plan.chunk - 1) / plan.chunk), parked_(2 * std::size_t{plan.threads} + 1) {
        whole_.delimited = true;  // the data begins here
    }

    // Takes chunks and counts them until none is left.
    void work(const OnRead* on_read) {
        const std::unique_ptr<char[]> buffer(new char[plan_.buffer]);
        for (std::uint64_t k = 0; take(k);) give(k, count(k, buffer.get(), on_read));
    }

    Part whole() const { return whole_; }
    std::uint64_t read() const { return read_; }

private:
    bool take(std::uint64_t& k) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return next_ < merged_ + parked_.size() || next_ >= count_ || next_ > last_; });
        if (next_ >= count_ || next_ > last_) return false;
        k = next_++;
        return true;
    }

    void give(std::uint64_t k, const Part& part) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (part.over() && k < last_) last_ = k;  // nothing after it counts
        parked_[k % parked_.size()] = part;
        for (auto* p = &parked_[merged_ % parked_.size()]; *p; p = &parked_[merged_ % parked_.size()]) {
            merge(whole_, **p);
            p->reset();
            ++merged_;
        }
        changed_.notify_all();
    }

    // The chunk's bytes, [from, to), into a part of its own. After a Ctrl-Z
    // in an earlier chunk, only whether it holds data matters.
    Part count(std::uint64_t k, char* buffer, const OnRead* on_read) {
        const std::uint64_t from = begin_ + k * plan_.chunk;
        const std::uint64_t to = std::min(size_, from + plan_.chunk);
        Counter counter(isa_, from, k == 0 ? Counter::Start::data : Counter::Start::within);
        int error = 0;
        bool shrank = false;
        for (std::uint64_t at = from; at < to && !counter.ended();) {
            if (k > last_ || (k > ctrl_z_ && counter.data())) break;
            const long n = source_.read_at(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(plan_.buffer, to - at)), at);
            if (n <= 0) {
                if (n < 0) error = source_.error();
                else shrank = became_shorter(source_, size_);
                break;
            }
            counter.feed(buffer, static_cast<std::size_t>(n));
            at += static_cast<std::uint64_t>(n);
            const std::uint64_t total = read_ += static_cast<std::uint64_t>(n);
            if (on_read && *on_read) (*on_read)(total);
            for (std::uint64_t z = ctrl_z_; counter.saw_ctrl_z() && k < z;) ctrl_z_.compare_exchange_weak(z, k);
        }
        Part part = counter.part();
        part.error = error;
        part.shrank = shrank;
        return part;
    }

    Source& source_;
    const std::uint64_t begin_, size_;
    const Plan plan_;
    const Isa isa_;
    const std::uint64_t count_;  // chunks
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t next_ = 0;    // the next chunk to take
    std::uint64_t merged_ = 0;  // chunks merged into whole_
    std::vector<std::optional<Part>> parked_;  // counted, by chunk modulo their number
    Part whole_;
    std::atomic<std::uint64_t> last_{none};    // the chunks after it don't count
    std::atomic<std::uint64_t> ctrl_z_{none};  // the first chunk seen to hold a Ctrl-Z
    std::atomic<std::uint64_t> read_{0};       // bytes read by all
};

}  // namespace

Reading InOrder::finish(bool read_any, int error, bool shrank) {
    decoder_.finish(counter_);
    Part whole = counter_.part();
    tally::finish(whole);
    whole.error = error;
    whole.shrank = shrank;
    return told(whole, read_any);
}

Reading told(const Part& whole, bool read_any) {
    Reading r;
    r.counts = whole.counts;
    r.out_of_range = whole.out_of_range;
    r.invalid = whole.invalid;
    r.data_after_ctrl_z = whole.data_after_ctrl_z;
    r.ctrl_z_line = whole.ctrl_z_line;
    r.read_any = read_any;
    r.error = whole.error;
    r.shrank = whole.shrank;
    return r;
}

Plan plan_for(std::uint64_t bytes, unsigned processors) {
    const std::uint64_t most = std::max<std::uint64_t>(1, bytes / chunk_min);
    const auto threads = static_cast<unsigned>(std::min<std::uint64_t>(std::max(processors, 1u), most));
    // Several chunks a thread, so that a thread slowed by other work takes fewer.
    std::uint64_t chunk = std::clamp<std::uint64_t>(bytes / (8 * std::uint64_t{threads}), chunk_min, chunk_max);
    chunk = (chunk + buffer_size - 1) / buffer_size * buffer_size;
    return {threads, chunk, buffer_size};
}

Reading read_chunks(Source& source, std::uint64_t begin, std::uint64_t size, const Plan& plan, Isa isa,
                    const OnRead& on_read) {
    Chunks chunks(source, begin, size, plan, isa);
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < plan.threads; ++i) threads.emplace_back([&chunks] { chunks.work(nullptr); });
    chunks.work(&on_read);
    for (std::thread& t : threads) t.join();
    Part whole = chunks.whole();
    finish(whole);
    return told(whole, chunks.read() > 0);
}

Reading read_stream(const std::shared_ptr<Source>& source, std::optional<std::uint64_t> size, bool ahead, Isa isa,
                    std::size_t buffer, const OnRead& on_read) {
    InOrder in(isa);
    std::uint64_t total = 0;
    int error = 0;
    const auto take = [&](const char* data, std::size_t n) {
        in.feed(data, n);
        total += n;
        if (on_read) on_read(total);
    };
    if (ahead) {
        ReadAhead reader(source, buffer);
        for (Piece p = reader.next(); p.size > 0 && !in.ended(); p = reader.next()) take(p.data, p.size);
        error = in.ended() ? 0 : reader.error();
    } else {
        const std::unique_ptr<char[]> bytes(new char[buffer]);
        while (!in.ended()) {
            const long n = source->read(bytes.get(), buffer);
            if (n <= 0) {
                if (n < 0) error = source->error();
                break;
            }
            take(bytes.get(), static_cast<std::size_t>(n));
        }
    }
    const bool shrank = !in.ended() && error == 0 && size && total < *size && became_shorter(*source, *size);
    return in.finish(total > 0, error, shrank);
}

Reading read_file(const std::shared_ptr<Source>& source, unsigned processors, const OnRead& on_read, Isa isa) {
    const std::optional<std::uint64_t> size = source->size();
    // Size unknown, as of a pipe, or 0, as /proc says: read in order. A
    // pipe's writer needs a processor too: with two, a thread reading ahead
    // only takes turns with it (measured slower).
    if (!size || *size == 0) return read_stream(source, size, processors > 2, isa, buffer_size, on_read);
    unsigned char first[3];
    int error = 0;
    const std::size_t n = read_first(*source, first, sizeof first, error);
    if (error != 0) {  // what came before the error counts, as if the file ended there
        InOrder in(isa);
        in.feed(reinterpret_cast<const char*>(first), n);
        return in.finish(n > 0, error, false);
    }
    const MarkFound mark = find_mark(first, n, n < 3);
    if (mark.mark == Mark::utf16le || mark.mark == Mark::utf16be)
        return read_stream(std::make_shared<FromStart>(source), size, false, isa, buffer_size, on_read);
    Reading r = read_chunks(*source, mark.size, *size, plan_for(*size - mark.size, processors), isa, on_read);
    r.read_any = r.read_any || n > 0;  // the first bytes were read, a UTF-8 mark at least
    return r;
}

}  // namespace tally
