// Block scanners: the counter's fast paths, one source file per instruction
// set. A scanner counts whole entries from a position between entries, a
// block of 64 bytes at a time, into a table of counters by slot (a value
// 0..100, or a kind of skipped entry), and the line ends among them; it
// tells the counter the first entry of each kind it skips, which the
// counter may want for a note. It stops, for the counter to go on, where
// it can't see an entry whole, at a Ctrl-Z, or when fewer than a block of
// bytes are left. Beside it, each instruction set has a way to cross one
// long entry quickly. All of it is written once (judge.h); each set only
// classifies bytes into masks and gives the value of digits (see there).
#pragma once

#include "count/entry.h"
#include "count/lines.h"

#include <cstddef>
#include <cstdint>

namespace tally::scan {

// The instruction sets a scanner may be built for. All give the same
// answer; they differ in speed and in what the machine must support.
// `portable` has no scanner: the counter reads every byte itself.
enum class Isa { portable, swar, sse2, avx2, avx512 };
inline constexpr Isa all_isas[] = {Isa::portable, Isa::swar, Isa::sse2, Isa::avx2, Isa::avx512};

// 16-bit counters, one per pair of slots, for scanners that count two
// entries at once; added into 64-bit ones before they can overflow. Rows
// of 256, so that the two slots' bytes, read as one little-endian 16-bit
// number, are the pair's index: count[second][first]. Of each row only
// the first `slots` counters are used, so the memory touched stays small.
struct Pairs {
    static constexpr std::uint32_t most = 0xFFFF;

    std::uint16_t count[slots][256] = {};
    std::uint32_t total = 0;  // pairs counted since they were last added
};

// The counters a scanner adds to, by slot: two tables that increments
// alternate between, so that a run of one value doesn't chain them on one
// memory cell, and the pairs where the scanner counts them.
struct Tables {
    std::uint64_t single[2][slots] = {};
    Pairs* pairs = nullptr;

    void add_pairs();  // into single[0]; then none are left
    // What each slot holds, all counters added.
    void sums(std::uint64_t (&out)[slots]) const;
};

// Where a scanner reports the first skipped entry of a kind the counter
// still wants one of (want[slot - out_of_range]), with the line ends
// counted before it.
struct Sink {
    void (*first)(void* counter, const char* p, std::size_t size, unsigned slot, std::uint64_t line_ends);
    void* counter;
    bool want[2];
};

// Returns where it stopped: between entries, or at the start of one. The
// line ends of the bytes it went past are added to `lines`.
using Count = const char* (*)(const char* p, const char* end, Tables& tables, LineEnds& lines, Sink& sink);
// Adds to `e` the bytes from p up to the next delimiter or the end; returns
// where it stopped.
using Cross = const char* (*)(const char* p, const char* end, Entry& e);

struct Scanner {
    Count count = nullptr;  // null for portable
    Cross cross = nullptr;
    bool pairs = false;  // count needs Tables::pairs
};

inline constexpr std::size_t block = 64;  // the scanners need at least this many bytes

Scanner get(Isa isa);  // count is null where the build or the processor lacks the set
bool available(Isa isa);
Isa fastest();  // the fastest available, detected once
Isa fastest(Isa cap);  // the fastest available at or below `cap`
const char* name(Isa isa);
bool named(const char* text, Isa& isa);  // the set `text` names, if it names one

// One per instruction set, for get(): {} where the build or the processor
// lacks it.
Scanner swar();
Scanner sse2();
Scanner avx2();
Scanner avx512();

// Crossing an entry byte by byte.
const char* cross_bytes(const char* p, const char* end, Entry& e);

}  // namespace tally::scan
