// Builds for processors other than x86: no x86 scanners; SWAR serves.
#include "scan/sets.h"

namespace tally::scan {

std::optional<Scanner> x86_scanner(Isa) { return std::nullopt; }

}  // namespace tally::scan
