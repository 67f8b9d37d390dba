// The progress line on long reads: "tally: 3.1 GB of 9.8 GB (31%), 1.6
// GB/s" (without the total when the size is not known, as for a pipe),
// drawn on standard error after about a second of reading and rewritten in
// place a few times a second, then erased before anything else is written.
// No I/O: the caller writes the text it hands back, and only when
// standard error is a terminal. The clock is read once per call, meant to
// be once per buffer read; the terminal is asked (Room) only when it is
// time to draw.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tally {

// What a call drew: the text to write now (most often none), and the line
// on screen once it is written, for whoever must clear it at another time
// (a signal that ends the program).
struct Drawn {
    std::string text;
    std::size_t width = 0;  // columns the line takes; 0: none shows
    std::size_t room = 0;   // columns it may take: all the terminal's but the last
};

class Progress {
public:
    using Clock = std::uint64_t (*)();  // milliseconds, never going back
    // The terminal's width in columns, or 0 when the line may not be drawn
    // now (the program is not in the terminal's foreground).
    using Room = unsigned (*)();

    static constexpr std::uint64_t first_ms = 1000;  // quiet on short reads
    static constexpr std::uint64_t every_ms = 250;
    static constexpr std::uint64_t rate_ms = 3000;   // the rate is that of the last few seconds

    // total: the file's size in bytes, or 0 when not known. Disabled, it
    // draws nothing and never reads the clock.
    Progress(bool enabled, std::uint64_t total, Clock clock, Room room);

    // Returns what to draw now that `bytes` were read, most often nothing.
    Drawn tick(std::uint64_t bytes);

    // Returns what clears a drawn line, leaving the cursor where it was
    // before it.
    Drawn erase();

    // Returns the longest form of the line that fits in `columns` ("" if
    // none): bytes read, of total if known (0: not), at `rate` bytes a
    // second.
    static std::string line(std::uint64_t bytes, std::uint64_t total, std::uint64_t rate, std::size_t columns);

    // Returns an amount as "512 B", "3.1 GB", "146 MB": decimal units, two
    // or three digits.
    static std::string amount(std::uint64_t bytes);

private:
    struct Sample {
        std::uint64_t ms;
        std::uint64_t bytes;
    };
    std::uint64_t rate(std::uint64_t now, std::uint64_t bytes);
    Drawn hand_back(std::string text) const;

    bool enabled_;
    std::uint64_t total_;
    Clock clock_;
    Room room_;
    std::uint64_t next_ = 0;   // when to draw next
    std::size_t drawn_ = 0;    // width of the line on screen, 0 if none
    std::size_t columns_ = 0;  // what it could take when last drawn or erased
    std::array<Sample, 16> samples_{};  // at the last draws, oldest first: enough for rate_ms
    std::size_t kept_ = 0;
};

// Returns the real clock's milliseconds.
std::uint64_t steady_ms();

}  // namespace tally
