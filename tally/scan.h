// Block scanners: the counter's fast paths. Each counts the plain entries
// (one to four digits, value 0..100) from a position between entries, a
// block of 64 bytes at a time, and stops where an entry needs the careful
// byte-by-byte reading of the counter: a sign, another byte, more digits,
// a value out of range, a Ctrl-Z, or fewer than `margin` bytes left.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tally::scan {

inline constexpr std::size_t tables = 4;  // increments rotate over them
inline constexpr std::size_t values = 101;
using Table = std::uint64_t[values];

// Returns where it stopped: never inside an entry it counted.
using Fn = const char* (*)(const char* p, const char* end, Table* tables);

inline constexpr std::size_t margin = 128;  // two blocks

const char* swar(const char* p, const char* end, Table* tables);
Fn sse2();  // null where the build or the processor lacks it
Fn avx2();

}  // namespace tally::scan
