#include "read/read_ahead.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace tally {

namespace {
constexpr std::size_t buffer_count = 3;  // one being counted, one full, one filling
}

struct ReadAhead::State {
    std::shared_ptr<Source> source;
    std::size_t size;
    std::unique_ptr<char[]> buffers[buffer_count];
    std::size_t used[buffer_count] = {};
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t filled = 0;    // buffers handed to the counter
    std::uint64_t released = 0;  // buffers given back
    bool waiting = false;        // the counter waits for bytes
    bool done = false;           // no more: the end, or an error
    bool stopped = false;        // the counter wants no more
    int error = 0;

    State(std::shared_ptr<Source> s, std::size_t n) : source(std::move(s)), size(n) {
        for (auto& b : buffers) b.reset(new char[n]);
    }

    // Fills buffer after buffer; hands one over when full, or as soon as the
    // counter waits, so that it never waits for bytes already read. Once
    // the counter has stopped, no read follows the one under way: the
    // source, which the thread may be the last to hold, is let go of then.
    void run() {
        for (std::uint64_t k = 0;; ++k) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return stopped || k - released < buffer_count; });
            if (stopped) return;
            lock.unlock();
            const std::size_t which = k % buffer_count;
            std::size_t got = 0;
            long n = 1;
            for (bool counter_waits = false; got < size && !counter_waits;) {
                n = source->read(buffers[which].get() + got, size - got);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
                std::lock_guard<std::mutex> check(mutex);
                if (stopped) return;
                counter_waits = waiting;
            }
            lock.lock();
            used[which] = got;
            if (got > 0) ++filled;
            if (n < 0) error = source->error();
            done = n <= 0;
            changed.notify_all();
            if (done) return;
        }
    }
};

ReadAhead::ReadAhead(std::shared_ptr<Source> source, std::size_t buffer_size)
    : state_(std::make_shared<State>(std::move(source), buffer_size)) {
    std::thread([state = state_] { state->run(); }).detach();
}

// The thread may be blocked in a read that only the other end can end,
// such as a pipe whose writer goes on after a Ctrl-Z. It holds its share
// of the state and the source, so it is left to finish that read, after
// which it reads no more and lets go of them, or to end with the program.
ReadAhead::~ReadAhead() {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopped = true;
    state_->changed.notify_all();
}

Piece ReadAhead::next() {
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.released = taken_;  // the counter is done with the last one
    s.waiting = true;
    s.changed.notify_all();
    s.changed.wait(lock, [&] { return s.filled > taken_ || s.done; });
    s.waiting = false;
    if (s.filled == taken_) return {};
    const std::size_t which = taken_++ % buffer_count;
    return {s.buffers[which].get(), s.used[which]};
}

int ReadAhead::error() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->error;
}

}  // namespace tally
