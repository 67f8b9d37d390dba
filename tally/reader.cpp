#include "reader.h"

#include "read_ahead.h"
#include "utf16.h"

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace tally {

namespace {

constexpr std::size_t buffer_size = 1 << 17;   // per thread; memory stays fixed
constexpr std::uint64_t split_from = 1 << 20;  // smaller files: threads cost more than they save

std::size_t first_delimiter(const char* p, std::size_t from, std::size_t size) {
    while (from < size && !is_delimiter(static_cast<unsigned char>(p[from]))) ++from;
    return from;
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

private:
    std::shared_ptr<Source> file_;
    std::uint64_t at_ = 0;
};

// A UTF-16 byte order mark: such a file is decoded from its start, in order.
bool utf16_mark(Source& source) {
    unsigned char mark[2] = {};
    if (source.read_at(reinterpret_cast<char*>(mark), 2, 0) != 2) return false;
    return (mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF);
}

// What the threads counting the ranges of one file share.
struct Split {
    Source& source;
    Path path;
    std::size_t buffer_size;
    std::atomic<std::size_t> ctrl_z_range;  // the first range that met a Ctrl-Z; later ones stop at data
    const OnRead& on_read;                  // told by the first range, on the calling thread
    std::atomic<std::uint64_t> read{0};     // bytes read by all ranges

    // Moves `at` from a range's nominal start to just after the first
    // delimiter at or after at - 1 (to `to` or beyond if there is none
    // before it). False if the file ended or failed first.
    bool find_start(char* buf, std::uint64_t& at, std::uint64_t to, Reading& r) {
        if (at == 0) return true;
        --at;
        while (at < to) {
            const long n = source.read_at(buf, buffer_size, at);
            if (n <= 0) {
                if (n < 0) r.error = source.error();
                r.shrank = n == 0;
                return false;
            }
            const std::size_t i = first_delimiter(buf, 0, static_cast<std::size_t>(n));
            at += i;
            if (i < static_cast<std::size_t>(n)) {
                ++at;
                return true;
            }
        }
        return true;
    }

    // Counts the entries that start in [from, to): the range begins after
    // the first delimiter at or after from - 1 and ends after the first at
    // or after to - 1, so an entry across a cut, however long, is read whole
    // by the range it starts in and stepped over by the next.
    Reading count(std::size_t index, std::uint64_t from, std::uint64_t to) {
        Reading r;
        const std::unique_ptr<char[]> buffer(new char[buffer_size]);
        char* buf = buffer.get();
        std::uint64_t at = from;
        if (!find_start(buf, at, to, r) || at >= to) return r;
        Counter counter(path, from == 0 ? Counter::Start::file : Counter::Start::after_delimiter);
        // After a Ctrl-Z in an earlier range, only whether there is data matters.
        const auto done = [&] { return counter.ended() || (ctrl_z_range.load() < index && counter.holds_data()); };
        for (bool last = false; !last && !done();) {
            const long n = source.read_at(buf, buffer_size, at);
            if (n <= 0) {
                if (n < 0) r.error = source.error();
                r.shrank = n == 0 && at < to;
                break;
            }
            auto size = static_cast<std::size_t>(n);
            if (at + size >= to) {  // holds byte to - 1: the range ends at the delimiter from there on
                const std::size_t i = first_delimiter(buf, to - 1 > at ? static_cast<std::size_t>(to - 1 - at) : 0, size);
                last = i < size;
                if (last) size = i + 1;
            }
            counter.feed(buf, size);
            at += size;
            r.read_any = true;
            const std::uint64_t total = read += size;
            if (index == 0 && on_read) on_read(total);
        }
        counter.finish();
        r.result = counter.result();
        for (std::size_t z = ctrl_z_range.load(); r.result.ctrl_z && z > index;)
            ctrl_z_range.compare_exchange_weak(z, index);
        return r;
    }
};

}  // namespace

Reading read_ranges(Source& source, std::uint64_t size, const std::vector<std::uint64_t>& cuts, Path path,
                    std::size_t buffer_size, const OnRead& on_read) {
    Split split{source, path, buffer_size, {cuts.size() + 1}, on_read};
    std::vector<Reading> parts(cuts.size() + 1);
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < parts.size(); ++i)
        threads.emplace_back([&, i] { parts[i] = split.count(i, cuts[i - 1], i < cuts.size() ? cuts[i] : size); });
    parts[0] = split.count(0, 0, cuts.empty() ? size : cuts[0]);
    for (std::thread& t : threads) t.join();
    // In file order, up to where one reading would have stopped.
    Reading all = parts[0];
    for (std::size_t i = 1; i < parts.size() && !all.error && !all.shrank; ++i) {
        const bool ended = all.result.ctrl_z;
        merge(all.result, parts[i].result);
        if (ended) continue;
        all.read_any |= parts[i].read_any;
        all.error = parts[i].error;
        all.shrank = parts[i].shrank;
    }
    return all;
}

Reading read_stream(const std::shared_ptr<Source>& source, bool overlap, Path path, std::size_t buffer_size,
                    const OnRead& on_read) {
    Reading r;
    Counter counter(path);
    const std::unique_ptr<Utf16> text(new Utf16);  // large: not on the stack
    std::uint64_t total = 0;
    const auto feed = [&](const char* data, std::size_t size) {
        text->feed(data, size, counter);
        r.read_any = true;
        total += size;
        if (on_read) on_read(total);
    };
    if (overlap) {
        ReadAhead ahead(source, buffer_size);
        for (Piece p = ahead.next(); p.size > 0 && !counter.ended(); p = ahead.next()) feed(p.data, p.size);
        r.error = ahead.error();
    } else {
        const std::unique_ptr<char[]> buffer(new char[buffer_size]);
        while (!counter.ended()) {
            const long n = source->read(buffer.get(), buffer_size);
            if (n <= 0) {
                if (n < 0) r.error = source->error();
                break;
            }
            feed(buffer.get(), static_cast<std::size_t>(n));
        }
    }
    text->finish(counter);
    counter.finish();
    r.result = counter.result();
    return r;
}

Reading read_file(const std::shared_ptr<Source>& source, const std::uint64_t* size, unsigned processors,
                  const OnRead& on_read, Path path) {
    // Size unknown, such as a pipe. Its writer needs a processor too: with
    // two, a thread reading ahead only takes turns with it (measured slower).
    if (!size || *size == 0) return read_stream(source, processors > 2, path, buffer_size, on_read);
    if (utf16_mark(*source)) return read_stream(std::make_shared<FromStart>(source), false, path, buffer_size, on_read);
    std::vector<std::uint64_t> cuts;
    if (*size >= split_from)
        for (unsigned i = 1; i < processors; ++i) cuts.push_back(*size / processors * i);
    return read_ranges(*source, *size, cuts, path, buffer_size, on_read);
}

}  // namespace tally
