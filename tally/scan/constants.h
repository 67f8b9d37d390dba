// The constants of the sets' steps: each byte below 0x80 in every byte of
// a register, to compare with, and the tables of a digit's tens and
// hundreds for a byte shuffle or table look-up. They are data of their own
// file (constants.cpp), unknown to the compiler where a set's steps are
// built, so that a step reads one from memory (as its operand), where the
// compiler would build it anew from its number in every block: 7 to 15%
// of the time of the AVX2 and AVX-512 scanners.
#pragma once

namespace tally::scan {

struct Constants {
    // splat[c]: 64 bytes of c, for registers of up to 64 bytes.
    alignas(64) unsigned char splat[128][64];
    // A digit's value times ten, and times a hundred (101 for 2 to 9: see
    // hundreds() in block.h), by its value, 0 from 10 to 15, in each 16
    // bytes: for a byte shuffle or table look-up.
    alignas(64) unsigned char ten_times[64];
    alignas(64) unsigned char hundred_times[64];
};

extern const Constants constants;

}  // namespace tally::scan
