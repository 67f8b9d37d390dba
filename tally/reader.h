// Reading the data file into counters: the one part of the program that
// knows about threads. A regular file large enough to pay for it is split
// into one range per processor, each range read into its own buffer and
// counted by its own counter, and the results merged; anything else (a
// pipe, a terminal, a small file) is read in order, by one thread while
// another counts when there is more than one processor.
#pragma once

#include "counter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tally {

// Where the bytes come from. Each returns the bytes read, 0 at the end,
// -1 on an error; error() then says why, in the thread that read.
class Source {
public:
    virtual ~Source() = default;
    virtual long read(char* buffer, std::size_t size) = 0;  // the next bytes
    virtual long read_at(char* buffer, std::size_t size, std::uint64_t offset) = 0;
    virtual const char* error() = 0;
};

struct Reading {
    Result result;
    bool read_any = false;        // false: nothing could be read, such as from a folder
    const char* error = nullptr;  // why reading stopped before the end, if it did
    bool shrank = false;          // the file ended before its size said
};

// Bytes read so far, added to by whichever thread read them once per
// buffer: where a progress display can look.
extern std::atomic<std::uint64_t> bytes_read;

// The whole reading: `size` is the file's size when it is a regular file,
// `processors` how many may count at once.
Reading read_file(const std::shared_ptr<Source>& source, const std::uint64_t* size, unsigned processors,
                  Path path = scan::fastest());

// The parts of read_file(), for tests: a file of `size` bytes split at
// `cuts` (ascending), one thread per range; the bytes in order, counted on
// this thread, with another reading ahead when `overlap`.
Reading read_ranges(Source& source, std::uint64_t size, const std::vector<std::uint64_t>& cuts, Path path,
                    std::size_t buffer_size);
Reading read_stream(const std::shared_ptr<Source>& source, bool overlap, Path path, std::size_t buffer_size);

}  // namespace tally
