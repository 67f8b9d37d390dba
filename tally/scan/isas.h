// The instruction sets that the block scanners are built for, as one table
// (isas.cpp), and the choice among them. A scanner is the counter's fast
// path (count/scanner.h says what it does); each is written once
// (judge.h) over the steps of its set, in the set's own file.
#pragma once

#include "count/scanner.h"

#include <cstddef>
#include <string_view>

namespace tally::scan {

// An instruction set: a row of the table. Every set gives the same answer;
// they differ in speed and in what the processor must have.
struct Isa {
    const char* name;       // as TALLY_ISA and --version write it
    const char* needs;      // what the processor must have, as Linux's /proc/cpuinfo names it
    bool (*present)();      // whether this processor has it, asked of the processor
    Scanner (*scanner)();   // its scanner: call only where present() says so
};

// The rows of the table: the sets this build has, slowest first. Where a
// processor has two, the later is the quicker; the first, the portable
// reading, is on every processor.
struct IsaList {
    const Isa* first;
    std::size_t count;
    const Isa* begin() const { return first; }
    const Isa* end() const { return first + count; }
};
IsaList isas();

// Returns the set that `text` names exactly, or null.
const Isa* named(std::string_view text);
// Returns the fastest set the processor has; it is asked once.
const Isa& fastest();
// Returns the fastest set the processor has at or below `cap`.
const Isa& fastest(const Isa& cap);

}  // namespace tally::scan
