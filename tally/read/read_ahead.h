// Reading ahead: a thread reads the next bytes into a few fixed buffers
// while the caller counts the last ones, so that a slow source and the
// counting overlap.
#pragma once

#include "read/source.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tally {

struct Piece {
    const char* data = nullptr;
    std::size_t size = 0;  // 0 at the end of the data, or after an error
};

class ReadAhead {
public:
    ReadAhead(std::shared_ptr<Source> source, std::size_t buffer_size);
    // Tells the thread to stop, without waiting: it may be blocked in a
    // read. It makes no read after that one, then lets go of the source.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Returns the next bytes, valid until the next call, and gives the
    // piece before back to the reading thread.
    Piece next();
    // Returns why reading stopped (errno), when it failed; else 0.
    int error() const;

private:
    struct State;
    std::uint64_t taken_ = 0;  // buffers handed out
    std::shared_ptr<State> state_;  // shared with the thread, which may outlive us
};

}  // namespace tally
