// Reading the data file into counts: the one part of the program that
// knows about threads. The first bytes tell the byte order mark. A regular
// file of bytes is then cut into chunks, which threads take in turn, each
// counting one chunk into a Part with its own counter; the parts are merged
// in file order. Anything else (a pipe, a terminal, a file with a UTF-16
// byte order mark) is read in order, by one thread while another counts
// when there are processors to spare.
#pragma once

#include "count/counter.h"
#include "count/part.h"
#include "count/scanner.h"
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
    Part whole;             // the whole file's part, finished
    bool read_any = false;  // false: nothing could be read, such as from a folder
};

// Told the bytes read so far, once per buffer, on the thread that called
// read_file(): where a progress line can be drawn.
using OnRead = std::function<void(std::uint64_t bytes)>;

// Returns the whole reading of the source, counted with `scanner`;
// `processors`: how many may count at once.
Reading read_file(const std::shared_ptr<Source>& source, unsigned processors, const Scanner& scanner,
                  const OnRead& on_read = {});

// ---- The parts of read_file(), for the tests.

// The first bytes of a file, read until they tell whether a byte order
// mark begins it, and which.
struct Opening {
    MarkFound mark{true, Mark::none, 0};
    char bytes[3] = {};    // read so far, the mark among them
    std::size_t size = 0;
    int error = 0;         // a read failed after them (errno)
};

// Returns the opening of the source: of a file of `size` bytes read at
// offsets, never past that size; of a stream (no size) read in order.
Opening read_opening(Source& source, std::optional<std::uint64_t> size);

// How a regular file's bytes are read: chunks of `chunk` bytes taken by
// `threads` threads in turn, each reading into its own buffer.
struct Plan {
    unsigned threads;
    std::uint64_t chunk;
    std::size_t buffer;
};
// Returns the plan for a file of `bytes` on `processors`.
Plan plan_for(std::uint64_t bytes, unsigned processors);

// Returns the reading of the bytes after the opening's mark up to `size`,
// in chunks; the opening's bytes are not read again.
Reading read_chunks(Source& source, const Opening& opening, std::uint64_t size, const Plan& plan,
                    const Scanner& scanner, const OnRead& on_read = {});
// Returns the reading of the bytes after the opening, in order, through
// the decoding; with another thread reading ahead when `ahead`. `size`, if
// known, is what the source should hold.
Reading read_stream(const std::shared_ptr<Source>& source, const Opening& opening,
                    std::optional<std::uint64_t> size, bool ahead, const Scanner& scanner, std::size_t buffer,
                    const OnRead& on_read = {});

// The bytes of a file after its mark, in order, as they come, through to
// what the user is told: the decoding and the counter. No I/O.
class InOrder {
public:
    InOrder(const Scanner& scanner, Mark mark) : decoder_(mark), counter_(scanner) {}
    // Counts the next bytes.
    void feed(const char* p, std::size_t size) { decoder_.feed(p, size, counter_); }
    // Whether more than whitespace followed the Ctrl-Z that ended the
    // data: then nothing more fed counts.
    bool saw_data_after_ctrl_z() const { return counter_.saw_data_after_ctrl_z(); }
    // Returns what the user is told once the bytes have ended: at the end
    // of the file, or early as `stop` says (a read error, or the end of a
    // file found shorter than its size).
    Reading reading(bool read_any, const Ending& stop);

private:
    Decoder decoder_;
    Counter counter_;
};

}  // namespace tally
