// Line ends, for the notes' line numbers: LF, CR LF and a lone CR end a
// line each. They are counted at each CR and at each LF not right after a
// CR, so that a part of the file is counted from its own bytes and whether
// the byte before it is a CR. A part counted on its own takes an LF at its
// start for a line end; merging takes it back when the part
// before ended with a CR. No I/O.
#pragma once

#include <cstdint>

namespace tally {

struct LineEnds {
    std::uint64_t count = 0;
    bool after_cr = false;  // the last byte counted is a CR
    bool lf_first = false;  // the part begins with an LF
    bool any = false;       // the part holds a byte

    // Starts the part with its first byte, before counting it.
    void begin(unsigned char first) {
        lf_first = first == '\n';
        any = true;
    }
    // Counts one byte. The block scanners count theirs from masks,
    // Pass::count_lines() in scan/judge.h: the same rule twice, held equal
    // by the tests (doc/design.md, "Each rule twice").
    void add(unsigned char c) {
        count += c == '\r' || (c == '\n' && !after_cr);
        after_cr = c == '\r';
    }
    // Passes bytes that end no line, those of an entry: an LF after them
    // ends a line of its own.
    void pass_entry() { after_cr = false; }

    // Returns the line ends of `earlier` that `later`'s counts, made in a
    // part of their own, must be moved by: those before it, less its first
    // LF where that ends a CR LF.
    static std::uint64_t before(const LineEnds& earlier, const LineEnds& later) {
        return earlier.count - (earlier.after_cr && later.lf_first ? 1 : 0);
    }
};

// Adds to `earlier` the part right after it.
inline void merge(LineEnds& earlier, const LineEnds& later) {
    if (!later.any) return;
    const std::uint64_t count = LineEnds::before(earlier, later) + later.count;
    if (!earlier.any) earlier.lf_first = later.lf_first;
    earlier.count = count;
    earlier.after_cr = later.after_cr;
    earlier.any = true;
}

}  // namespace tally
