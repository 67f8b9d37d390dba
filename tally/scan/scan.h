// Block scanners: the counter's fast paths, one source file per instruction
// set. Each counts the short plain entries (a few digits, value 0..100) from
// a position between entries, a block of 64 bytes at a time. Any other
// entry it hands whole to the counter's careful byte-by-byte reading; it
// stops, for the counter to go on, at an entry too long to see whole, at a
// Ctrl-Z, or when fewer than `margin` bytes are left.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tally::scan {

// The ways of scanning the bytes. All give the same answer; they differ in
// speed and in what the machine must support. `portable` has no block
// scanner: the counter reads every byte itself.
enum class Path { portable, swar, sse2, avx2 };
inline constexpr Path all_paths[] = {Path::portable, Path::swar, Path::sse2, Path::avx2};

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

Fn get(Path path);  // null for portable, and where the build or the processor lacks the path
bool available(Path path);
Path fastest();  // the fastest available path, detected once
const char* name(Path path);

// One per instruction set, for get(): null where the build or the
// processor lacks it.
Fn swar();
Fn sse2();
Fn avx2();

}  // namespace tally::scan
