// The block scanners, one source file per instruction set, and the choice
// among them. A scanner is the counter's fast path (count/scanner.h says
// what it does); each is written once (judge.h) over the masks of its set.
#pragma once

#include "count/scanner.h"

#include <optional>
#include <string_view>

namespace tally::scan {

// The instruction sets a scanner may be built for. Every one gives the same
// answer; they differ in speed and in what the processor must have.
enum class Isa { portable, swar, sse2, ssse3, avx2, avx512 };

// All of them, slowest first: where a processor has two, the later is the
// quicker.
inline constexpr Isa slowest_first[] = {Isa::portable, Isa::swar, Isa::sse2, Isa::ssse3, Isa::avx2, Isa::avx512};

// Returns its name: "portable", "swar", "sse2", "ssse3", "avx2", "avx512".
const char* name(Isa isa);
// Returns the set that `text` names exactly, if any.
std::optional<Isa> named(std::string_view text);

// Returns the set's scanner, or none where the build or the processor
// lacks the set.
std::optional<Scanner> scanner(Isa isa);
bool available(Isa isa);
// Returns the fastest set available; the processor is asked once.
Isa fastest();
// Returns the fastest set available at or below `cap`.
Isa fastest(Isa cap);

}  // namespace tally::scan
