// Reading the data file into counters: the one part of the program that
// knows about threads. A regular file large enough to pay for it is split
// into one range per processor, each range read into its own buffer and
// counted by its own counter, and the results merged; anything else (a
// pipe, a terminal, a small file) is read in order, by one thread while
// another counts when there is more than one processor.
#pragma once

#include "counter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tally {

// Where the bytes come from. Each returns the bytes read, 0 at the end,
// -1 on an error; error() then says why (an errno value), in the thread
// that read.
class Source {
public:
    virtual ~Source() = default;
    virtual long read(char* buffer, std::size_t size) = 0;  // the next bytes
    virtual long read_at(char* buffer, std::size_t size, std::uint64_t offset) = 0;
    virtual int error() = 0;
};

struct Reading {
    Result result;
    bool read_any = false;        // false: nothing could be read, such as from a folder
    int error = 0;                // why reading stopped before the end, if it did
    bool shrank = false;          // the file ended before its size said
};

// Told the bytes read so far, once per buffer, on the thread that called
// read_file(): where a progress line can be drawn.
using OnRead = std::function<void(std::uint64_t bytes)>;

// The whole reading: `size` is the file's size when it is a regular file,
// `processors` how many may count at once.
// A file that starts with a UTF-16 byte order mark is read in order,
// through the decoding to UTF-8.
Reading read_file(const std::shared_ptr<Source>& source, const std::uint64_t* size, unsigned processors,
                  const OnRead& on_read = {}, Path path = scan::fastest());

// The parts of read_file(), for tests: a file of `size` bytes split at
// `cuts` (ascending), one thread per range; the bytes in order, counted on
// this thread, with another reading ahead when `overlap`.
Reading read_ranges(Source& source, std::uint64_t size, const std::vector<std::uint64_t>& cuts, Path path,
                    std::size_t buffer_size, const OnRead& on_read = {});
Reading read_stream(const std::shared_ptr<Source>& source, bool overlap, Path path, std::size_t buffer_size,
                    const OnRead& on_read = {});

}  // namespace tally
