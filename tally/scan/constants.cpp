/*
 * Fills the lookup tables in a constant expression, so they are ready before any scanner runs.
 */
#include "scan/constants.h"

#include "count/entry.h"

namespace tally::scan {

namespace {

// Returns the constants, made once by the compiler.
constexpr Constants make() {
    Constants k{};
    for (unsigned c = 0; c < 128; ++c)
        for (unsigned i = 0; i < 64; ++i) k.splat[c][i] = static_cast<unsigned char>(c);
    for (unsigned i = 0; i < 64; ++i) {
        const unsigned digit = i % 16;
        k.ten_times[i] = static_cast<unsigned char>(digit < 10 ? 10 * digit : 0);
        // From 2 up any value over the limit will do: 3 * 100 would wrap to 44 in a byte.
        k.hundred_times[i] = static_cast<unsigned char>(digit == 1 ? 100 : digit >= 2 && digit < 10 ? max_value + 1 : 0);
    }
    return k;
}

}  // namespace

extern const Constants constants = make();

}  // namespace tally::scan
