// Reading the data file into counts: the one part of the program that
// knows about threads. A regular file is cut into chunks, which threads
// take in turn, each counting one chunk into a Part with its own counter;
// the parts are merged in file order. Anything else (a pipe, a terminal, a
// file with a UTF-16 byte order mark) is read in order, by one thread
// while another counts when there are processors to spare.
#pragma once

#include "count/counter.h"
#include "read/decoder.h"
#include "read/source.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tally {

// What the user is told.
struct Reading {
    Counts counts{};
    Skipped out_of_range;  // with the first one's line
    Skipped invalid;
    bool data_after_ctrl_z = false;
    std::uint64_t ctrl_z_line = 0;
    bool read_any = false;  // false: nothing could be read, such as from a folder
    int error = 0;          // why reading stopped before the end, if it did
    bool shrank = false;    // the file became shorter while it was read
};

// Told the bytes read so far, once per buffer, on the thread that called
// read_file(): where a progress line can be drawn.
using OnRead = std::function<void(std::uint64_t bytes)>;

// The whole reading; `processors`: how many may count at once.
Reading read_file(const std::shared_ptr<Source>& source, unsigned processors, const OnRead& on_read = {},
                  Isa isa = scan::fastest());

// ---- The parts of read_file(), for the tests.

// How a regular file's bytes are read: chunks of `chunk` bytes taken by
// `threads` threads in turn, each reading into its own buffer.
struct Plan {
    unsigned threads;
    std::uint64_t chunk;
    std::size_t buffer;
};
Plan plan_for(std::uint64_t bytes, unsigned processors);

// The bytes from `begin` (after a UTF-8 mark) to `size`, in chunks.
Reading read_chunks(Source& source, std::uint64_t begin, std::uint64_t size, const Plan& plan, Isa isa,
                    const OnRead& on_read = {});
// The bytes in order, through the decoding; with another thread reading
// ahead when `ahead`. `size`, if known, is what the source should hold.
Reading read_stream(const std::shared_ptr<Source>& source, std::optional<std::uint64_t> size, bool ahead, Isa isa,
                    std::size_t buffer, const OnRead& on_read = {});

// The bytes of a file in order, as they come, through to what the user is
// told: the decoding and the counter. No I/O.
class InOrder {
public:
    explicit InOrder(Isa isa) : counter_(isa) {}
    void feed(const char* p, std::size_t size) { decoder_.feed(p, size, counter_); }
    bool ended() const { return counter_.ended(); }  // nothing more fed counts
    Reading finish(bool read_any, int error, bool shrank);

private:
    Decoder decoder_;
    Counter counter_;
};

// What the user is told of a whole file's part.
Reading told(const Part& whole, bool read_any);

}  // namespace tally
