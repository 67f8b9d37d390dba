// Builds without the x86 scanners: the portable ones serve.
#include "scan/scan.h"

namespace tally::scan {

Scanner sse2() { return {}; }
Scanner avx2() { return {}; }
Scanner avx512() { return {}; }

}  // namespace tally::scan
