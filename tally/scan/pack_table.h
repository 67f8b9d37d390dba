// The table that packs the bytes a mask marks, eight at a time, with a
// byte shuffle or table look-up: for each byte of mask bits, the places of
// its set bits in order, and how many there are.
#pragma once

namespace tally::scan {
namespace {  // NOLINT: one copy per set's file, each built for its own instructions

struct Packing {
    unsigned char places[256][8];
    unsigned char count[256];
};

// Returns the table, made by the compiler.
inline constexpr Packing packing() {
    Packing t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned n = 0;
        for (unsigned i = 0; i < 8; ++i)
            if (m >> i & 1) t.places[m][n++] = static_cast<unsigned char>(i);
        t.count[m] = static_cast<unsigned char>(n);
    }
    return t;
}

inline constexpr Packing shuffles = packing();

}  // namespace
}  // namespace tally::scan
