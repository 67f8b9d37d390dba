// Line numbers, for the notes: only the first skipped entry of each kind
// and a Ctrl-Z need one, so they are found apart from the counting. Told
// where those bytes are, and then the bytes in order, piece by piece, it
// counts the line ends up to each. Lines end at LF, CR LF and a lone CR,
// wherever the pieces are cut. No I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tally {

class Lines {
public:
    explicit Lines(std::uint64_t at = 0) : fed_(at) {}  // where the first byte fed is

    // A byte whose line will be asked for: before the piece that holds it
    // is fed, or after, if the byte begins an entry that runs on to the last
    // byte fed (an entry holds no line end).
    void want(std::uint64_t at);
    void feed(const char* p, std::size_t size);

    bool waiting() const;  // a byte wanted lies beyond the bytes fed
    std::uint64_t line_of(std::uint64_t at) const;  // of a byte wanted and fed; 0 for any other

private:
    struct Wanted {
        std::uint64_t at;
        std::uint64_t line;  // 0 until found
    };

    std::array<Wanted, 3> wanted_{};  // a Ctrl-Z and one entry of each kind
    std::size_t count_ = 0;
    std::uint64_t fed_;         // where the next piece begins
    std::uint64_t line_ = 1;    // the line it begins on
    bool after_cr_ = false;     // the last byte fed is a CR: an LF next ends no line
};

}  // namespace tally
