// Builds without the x86 scanners: the portable ones serve.
#include "scan.h"

namespace tally::scan {

Fn sse2() { return nullptr; }
Fn avx2() { return nullptr; }

}  // namespace tally::scan
