// Block scanners: the counter's fast paths. Each counts the short plain
// entries (a few digits, value 0..100) from a position between entries, a
// block of 64 bytes at a time. Any other entry it hands whole to the
// counter's careful byte-by-byte reading; it stops, for the counter to go
// on, at an entry too long to see whole, at a Ctrl-Z, or when fewer than
// `margin` bytes are left.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tally::scan {

inline constexpr std::size_t tables = 2;  // increments alternate between them
inline constexpr std::size_t values = 101;
using Table = std::uint64_t[values];

// Reads an entry the scanner doesn't count itself.
struct Odd {
    void (*read)(void* counter, const char* p, std::size_t size);
    void* counter;
};

// Returns where it stopped: between entries, or at the start of one.
using Fn = const char* (*)(const char* p, const char* end, Table* tables, const Odd& odd);

inline constexpr std::size_t margin = 128;  // two blocks

const char* swar(const char* p, const char* end, Table* tables, const Odd& odd);
Fn sse2();  // null where the build or the processor lacks it
Fn avx2();

}  // namespace tally::scan
