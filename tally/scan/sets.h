// The scanner of each instruction set, each defined in the set's own
// source file, which is built for that set: on x86 call one only once the
// processor is seen to have its set (cpu_x86.cpp).
#pragma once

#include "count/scanner.h"
#include "scan/scan.h"

#include <optional>

namespace tally::scan {

Scanner swar_scanner();
Scanner sse2_scanner();
Scanner ssse3_scanner();
Scanner avx2_scanner();
Scanner avx512_scanner();

// Returns the scanner of an x86 set where the build and the processor have
// it (cpu_x86.cpp; no_x86.cpp in builds for other processors).
std::optional<Scanner> x86_scanner(Isa isa);

}  // namespace tally::scan
