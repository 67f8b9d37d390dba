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

// Per thread; memory stays fixed. 512 KiB takes a quarter of the reads of
// 128 KiB, and was measured quicker on a large file (doc/performance.md).
constexpr std::size_t buffer_size = 1 << 19;
constexpr std::uint64_t chunk_min = 1 << 20;   // less is not worth a thread
constexpr std::uint64_t chunk_max = 1 << 25;
constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

// Returns whether a file that ended before `size` became shorter: only if
// its size, asked again, is smaller (some system files give a size that
// says nothing of what they hold).
bool became_shorter(Source& source, std::uint64_t size) {
    const std::optional<std::uint64_t> now = source.size();
    return now && *now < size;
}

// A buffer that begins on a page, freed with it.
struct FreePage {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{page}); }
    static constexpr std::size_t page = 4096;
};
using Buffer = std::unique_ptr<char[], FreePage>;

// Returns a buffer of `size` bytes that begins on a page: the system copies
// a file's pages into it whole, never across a cache line.
Buffer page_buffer(std::size_t size) { return Buffer(new (std::align_val_t{FreePage::page}) char[size]); }

// Lowers `bound` to k, if k is lower, whatever other threads do meanwhile.
void lower_to(std::atomic<std::uint64_t>& bound, std::uint64_t k) {
    std::uint64_t seen = bound;
    while (k < seen && !bound.compare_exchange_weak(seen, k)) {
    }
}

// A file read in order from an offset through reads at an offset: the
// first bytes were read at offsets, so the file's own position is not
// where the next bytes begin (it may be at the start, or, where a read at
// an offset moves it, after them).
class FromOffset : public Source {
public:
    FromOffset(std::shared_ptr<Source> file, std::uint64_t at) : file_(std::move(file)), at_(at) {}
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
    std::uint64_t at_;
};

// What the threads counting the chunks of one file share: which chunk is
// next, the parts counted but not merged yet (a few: a thread that runs
// ahead waits), and the parts merged so far, in file order.
class Chunks {
public:
    Chunks(Source& source, const Opening& opening, std::uint64_t size, const Plan& plan, const Scanner& scanner)
        : source_(source), opening_(opening), begin_(opening.mark.size), size_(size), plan_(plan),
          scanner_(scanner), chunks_((size - begin_ + plan.chunk - 1) / plan.chunk),
          parked_(2 * std::size_t{plan.threads} + 1), read_(opening.size) {
        whole_.delimited = true;  // the data begins here
    }

    // Takes chunks and counts them until none is left.
    void work(const OnRead* on_read) {
        const Buffer buffer = page_buffer(plan_.buffer);
        for (std::uint64_t k = 0; take(k);) give(k, count_chunk(k, buffer.get(), on_read));
    }

    // Returns the parts merged so far: once every thread is done, the whole
    // file's.
    Part whole() const { return whole_; }
    // Returns how many bytes all threads read, the opening's among them.
    std::uint64_t bytes_read() const { return read_; }

private:
    // Sets k to the next chunk to count, once there is room to park its
    // part; returns false when no chunk is left that counts.
    bool take(std::uint64_t& k) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return room_to_park() || none_left(); });
        if (none_left()) return false;
        k = next_++;
        return true;
    }

    // Parks the part of chunk k, then merges what is parked in file order.
    void give(std::uint64_t k, const Part& part) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (part.over()) lower_to(last_, k);  // nothing after it counts
        parked_[k % parked_.size()] = part;
        merge_parked();
        changed_.notify_all();
    }

    // Merges the parts parked right after those merged, as far as they go
    // on without a gap.
    void merge_parked() {
        for (;;) {
            std::optional<Part>& next = parked_[merged_ % parked_.size()];
            if (!next) return;
            merge(whole_, *next);
            next.reset();
            ++merged_;
        }
    }

    // The next chunk's part has a place among those parked (under the lock).
    bool room_to_park() const { return next_ < merged_ + parked_.size(); }
    // No chunk is left that counts (under the lock).
    bool none_left() const { return next_ >= chunks_ || next_ > last_; }

    // Returns whether chunk k may still change the result: not if it lies
    // after a chunk that ended the reading, nor once it found data after a
    // chunk with a Ctrl-Z, which is all that matters of it then.
    bool still_counts(std::uint64_t k, const Counter& counter) const {
        return k <= last_ && !(k > ctrl_z_ && counter.holds_data());
    }

    // Returns where chunk k begins in the file.
    std::uint64_t chunk_begin(std::uint64_t k) const { return begin_ + k * plan_.chunk; }
    // Returns where chunk k ends: where the next begins, or for the last
    // at the size the file had.
    std::uint64_t chunk_end(std::uint64_t k) const { return std::min(size_, chunk_begin(k) + plan_.chunk); }

    // Returns the part of chunk k counted on its own: its bytes, and how
    // the file ended them early, if it did.
    Part count_chunk(std::uint64_t k, char* buffer, const OnRead* on_read) {
        Counter counter(scanner_, chunk_begin(k), k == 0 ? Counter::Start::data : Counter::Start::within);
        const std::uint64_t at = feed_opening(k, counter);
        const Ending stop = read_rest(k, at, counter, buffer, on_read);
        Part part = counter.part();
        if (stop.kind != Ending::Kind::none) merge(part, stopped(stop));
        return part;
    }

    // Feeds the counter the opening's bytes in chunk k, which are not read
    // again; returns where the bytes left to read begin.
    std::uint64_t feed_opening(std::uint64_t k, Counter& counter) const {
        const std::uint64_t from = chunk_begin(k);
        if (from >= opening_.size) return from;
        const std::uint64_t to = std::min<std::uint64_t>(chunk_end(k), opening_.size);
        counter.feed(opening_.bytes + from, static_cast<std::size_t>(to - from));
        return to;
    }

    // Reads chunk k's bytes from `at` on into the counter, a buffer at a
    // time, while they may still change the result; returns how the file
    // ended them early, if it did.
    Ending read_rest(std::uint64_t k, std::uint64_t at, Counter& counter, char* buffer, const OnRead* on_read) {
        const std::uint64_t to = chunk_end(k);
        while (at < to && !counter.saw_data_after_ctrl_z() && still_counts(k, counter)) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(plan_.buffer, to - at));
            const long n = source_.read_at(buffer, want, at);
            if (n <= 0) return ending_of(n);
            counter.feed(buffer, static_cast<std::size_t>(n));
            at += static_cast<std::uint64_t>(n);
            tell_read(static_cast<std::uint64_t>(n), on_read);
            if (counter.saw_ctrl_z()) publish_ctrl_z(k);
        }
        return {};
    }

    // Returns how a read that gave `n` <= 0 bytes before the chunk's end
    // ends the reading: by a read error; at the end of a file found
    // shorter; or not at all, for a file whose size said nothing of what
    // it holds, which simply ended (became_shorter).
    Ending ending_of(long n) {
        if (n < 0) {
            const int error = source_.error();
            return error != 0 ? Ending{Ending::Kind::read_error, error} : Ending{};
        }
        return became_shorter(source_, size_) ? Ending{Ending::Kind::shrank} : Ending{};
    }

    // Adds `n` bytes to those all threads read and tells on_read, if given,
    // the total: where the progress line is drawn.
    void tell_read(std::uint64_t n, const OnRead* on_read) {
        const std::uint64_t total = read_ += n;
        if (on_read && *on_read) (*on_read)(total);
    }

    // Tells the other threads that chunk k holds a Ctrl-Z: a later chunk
    // then reads only until it finds data (still_counts).
    void publish_ctrl_z(std::uint64_t k) { lower_to(ctrl_z_, k); }

    Source& source_;
    const Opening& opening_;
    const std::uint64_t begin_, size_;
    const Plan plan_;
    const Scanner scanner_;
    const std::uint64_t chunks_;  // how many chunks the file is cut into
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t next_ = 0;    // the next chunk to take
    std::uint64_t merged_ = 0;  // chunks merged into whole_
    std::vector<std::optional<Part>> parked_;  // counted, by chunk modulo their number
    Part whole_;
    std::atomic<std::uint64_t> last_{none};    // the chunks after it don't count
    std::atomic<std::uint64_t> ctrl_z_{none};  // the first chunk seen to hold a Ctrl-Z
    std::atomic<std::uint64_t> read_;          // bytes read by all
};

// Returns how reading a stream ended: by a read error (`error`, errno),
// which wins over a file found shorter at the same place; at the end of a
// file found shorter, having given `total` bytes of the `size` it should
// hold; or not early at all.
Ending stream_ending(Source& source, int error, std::optional<std::uint64_t> size, std::uint64_t total) {
    if (error != 0) return {Ending::Kind::read_error, error};
    if (size && total < *size && became_shorter(source, *size)) return {Ending::Kind::shrank};
    return {};
}

}  // namespace

Reading InOrder::reading(bool read_any, const Ending& stop) {
    decoder_.end_text(counter_);
    Part whole = counter_.part();
    if (stop.kind != Ending::Kind::none) merge(whole, stopped(stop));
    count_open_entries(whole);
    return {whole, read_any};
}

Opening read_opening(Source& source, std::optional<std::uint64_t> size) {
    Opening o;
    const std::size_t most = size ? static_cast<std::size_t>(std::min<std::uint64_t>(*size, sizeof o.bytes))
                                  : sizeof o.bytes;
    bool all = false;  // the bytes read are all there are to read
    for (;;) {
        o.mark = find_mark(reinterpret_cast<const unsigned char*>(o.bytes), o.size, all || o.size == most);
        if (o.mark.known) return o;
        const long n = size ? source.read_at(o.bytes + o.size, most - o.size, o.size)
                            : source.read(o.bytes + o.size, most - o.size);
        if (n < 0) o.error = source.error();
        if (n <= 0) all = true;
        else o.size += static_cast<std::size_t>(n);
    }
}

Plan plan_for(std::uint64_t bytes, unsigned processors) {
    const std::uint64_t most = std::max<std::uint64_t>(1, bytes / chunk_min);
    const auto threads = static_cast<unsigned>(std::min<std::uint64_t>(std::max(processors, 1u), most));
    // Several chunks a thread, so that a thread slowed by other work takes fewer.
    std::uint64_t chunk = std::clamp<std::uint64_t>(bytes / (8 * std::uint64_t{threads}), chunk_min, chunk_max);
    chunk = (chunk + buffer_size - 1) / buffer_size * buffer_size;
    // A small file needs no more buffer than it has bytes.
    const auto buffer = static_cast<std::size_t>(std::clamp<std::uint64_t>(bytes, 1, buffer_size));
    return {threads, chunk, buffer};
}

Reading read_chunks(Source& source, const Opening& opening, std::uint64_t size, const Plan& plan,
                    const Scanner& scanner, const OnRead& on_read) {
    Chunks chunks(source, opening, size, plan, scanner);
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < plan.threads; ++i) threads.emplace_back([&chunks] { chunks.work(nullptr); });
    chunks.work(&on_read);
    for (std::thread& t : threads) t.join();
    Part whole = chunks.whole();
    count_open_entries(whole);
    return {whole, chunks.bytes_read() > 0};
}

Reading read_stream(const std::shared_ptr<Source>& source, const Opening& opening,
                    std::optional<std::uint64_t> size, bool ahead, const Scanner& scanner, std::size_t buffer,
                    const OnRead& on_read) {
    InOrder in(scanner, opening.mark.mark);
    in.feed(opening.bytes + opening.mark.size, opening.size - opening.mark.size);
    std::uint64_t total = opening.size;
    int error = opening.error;
    const auto take = [&](const char* data, std::size_t n) {
        in.feed(data, n);
        total += n;
        if (on_read) on_read(total);
    };
    if (error == 0 && !in.saw_data_after_ctrl_z() && ahead) {
        ReadAhead reader(source, buffer);
        for (Piece p = reader.next(); p.size > 0; p = reader.next()) {
            take(p.data, p.size);
            if (in.saw_data_after_ctrl_z()) break;  // not waiting for a piece that counts for nothing
        }
        error = reader.error();
    } else if (error == 0) {
        const std::unique_ptr<char[]> bytes(new char[buffer]);
        while (!in.saw_data_after_ctrl_z()) {
            const long n = source->read(bytes.get(), buffer);
            if (n <= 0) {
                if (n < 0) error = source->error();
                break;
            }
            take(bytes.get(), static_cast<std::size_t>(n));
        }
    }
    return in.reading(total > 0, stream_ending(*source, error, size, total));
}

Reading read_file(const std::shared_ptr<Source>& source, unsigned processors, const Scanner& scanner,
                  const OnRead& on_read) {
    const std::optional<std::uint64_t> size = source->size();
    // A size of 0, as some system files give whatever they hold, is no
    // size: such a file, like a pipe, is read in order.
    const bool sized = size && *size > 0;
    const Opening opening = read_opening(*source, sized ? size : std::nullopt);
    if (!sized) {
        // A pipe's writer needs a processor too: with two, a thread reading
        // ahead only takes turns with it (measured slower).
        return read_stream(source, opening, size, processors > 2, scanner, buffer_size, on_read);
    }
    if (opening.error != 0 || is_utf16(opening.mark.mark))
        return read_stream(std::make_shared<FromOffset>(source, opening.size), opening, size, false, scanner,
                           buffer_size, on_read);
    return read_chunks(*source, opening, *size, plan_for(*size - opening.mark.size, processors), scanner, on_read);
}

}  // namespace tally
