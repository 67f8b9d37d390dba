// Where the bytes of the data file come from: the file itself, or a
// stand-in in the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tally {

// Each read returns the bytes read, 0 at the end, -1 on an error; error()
// then says why (an errno value), in the thread that read.
class Source {
public:
    virtual ~Source() = default;
    virtual long read(char* buffer, std::size_t size) = 0;  // the next bytes
    // From any thread. It may move the position that read() goes on from
    // (on Windows it does), so don't mix the two.
    virtual long read_at(char* buffer, std::size_t size, std::uint64_t offset) = 0;
    virtual int error() = 0;
    virtual std::optional<std::uint64_t> size() = 0;  // now, if it is a regular file
};

}  // namespace tally
