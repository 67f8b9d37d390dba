// What the counter asks of a block scanner, its fast path for one
// instruction set (tally/scan/ has them, and the choice among them). A
// scanner counts whole entries from a position between entries, a block of
// 64 bytes at a time, into tallies by slot (a value 0..100, or a kind of
// skipped entry), and the line ends among them into the counter's part; it
// notes there the first entry of each kind it skips, where the part has
// none yet. It stops, for the counter to go on, where it can't see an
// entry whole, at a Ctrl-Z, or when fewer than a block of bytes are left.
// Beside it, each set has a way to cross one long entry quickly. No I/O.
#pragma once

#include "count/entry.h"
#include "count/part.h"

#include <cstddef>
#include <cstdint>

namespace tally {

inline constexpr std::size_t block_size = 64;  // the scanners need at least this many bytes

// 16-bit counters, one per pair of slots, for scanners that count two
// entries at once; added into 64-bit ones before they can overflow. Rows
// of 256, so that the two slots' bytes, read as one little-endian 16-bit
// number, are the pair's index: count[second][first]. Of each row only
// the first `slot_count` counters are used, so the memory touched stays
// small.
struct Pairs {
    static constexpr std::uint32_t most = 0xFFFF;

    std::uint16_t count[slot_count][256] = {};
    std::uint32_t total = 0;  // pairs counted since they were last added
};

// The counters a scanner adds to: two tables by slot, that increments
// alternate between so that a run of one value doesn't chain them on one
// memory cell, and the pairs where the scanner counts them.
struct Tallies {
    std::uint64_t slots[2][slot_count] = {};
    Pairs* pairs = nullptr;

    // Adds the pairs into slots[0] and empties them, before they overflow.
    void add_pairs();
    // Returns in `out` what each slot holds, all counters added.
    void sum(std::uint64_t (&out)[slot_count]) const;
};

// Counts whole entries from p, the file offset `at`, into `tallies` and
// `part` (its line ends and first skipped entries); returns where it
// stopped: between entries, or at the start of one.
using CountBlocks = const char* (*)(const char* p, const char* end, std::uint64_t at, Tallies& tallies, Part& part);
// Adds to `e` the bytes from p up to the next delimiter or the end; returns
// where it stopped.
using CrossEntry = const char* (*)(const char* p, const char* end, Entry& e);

struct Scanner {
    CountBlocks count_blocks = nullptr;  // null for the portable reading: the counter reads each byte
    CrossEntry cross_entry = nullptr;
    bool packs = false;                  // packs values to count them in pairs: needs Tallies::pairs
};

// Crosses an entry a byte at a time: the portable reading's way.
const char* cross_bytes(const char* p, const char* end, Entry& e);

}  // namespace tally
