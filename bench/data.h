// The shapes of data the benchmarks use: pseudo-random entries, the same
// seed giving the same bytes. Shared by make_data (files for the whole
// program) and counter_bench (the counter alone).
//   lines    values 0..100, one per line
//   spaces   the same values, 20 to a line, single spaces
//   crlf     the same values, one per line, CR LF
//   large    one entry in 10 a number 101..99999, the rest values 0..100
//   signs    one in 5 written with a sign or leading zeros: +7 -0 007 0100
//   invalid  one in 20 not a number: n/a 7.5 abc 1e3
//   ids      one in 2 a number of 16 to 24 digits
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

namespace bench_data {

enum class Shape { lines, spaces, crlf, large, signs, invalid, ids };
inline constexpr const char* shape_names[] = {"lines", "spaces", "crlf", "large", "signs", "invalid", "ids"};

// A 64-bit LCG. The values of `lines` come from it one draw each: keep it
// as it is, so a seed gives the file it always gave.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    unsigned below(unsigned n) {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<unsigned>((state_ >> 33) % n);
    }

private:
    std::uint64_t state_;
};

inline void put_number(std::string& out, unsigned n) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// A value written another way: mostly still 0..100, now and then negative.
inline void put_signed(std::string& out, unsigned v, Random& rng) {
    static const char* const prefixes[] = {"+", "0", "00", "+0", "-"};
    const unsigned form = rng.below(6);
    if (form == 5) {
        out += "-0";
        return;
    }
    out += prefixes[form];
    put_number(out, v);
}

inline void put_id(std::string& out, Random& rng) {
    const unsigned digits = 16 + rng.below(9);
    out += static_cast<char>('1' + rng.below(9));
    for (unsigned i = 1; i < digits; ++i) out += static_cast<char>('0' + rng.below(10));
}

// One entry, without its delimiter.
inline void put_entry(std::string& out, Shape shape, Random& rng) {
    static const char* const words[] = {"n/a", "7.5", "abc", "1e3"};
    const unsigned v = rng.below(101);
    if (shape == Shape::large && rng.below(10) == 0) {
        put_number(out, 101 + rng.below(99899));
    } else if (shape == Shape::signs && rng.below(5) == 0) {
        put_signed(out, v, rng);
    } else if (shape == Shape::invalid && rng.below(20) == 0) {
        out += words[rng.below(4)];
    } else if (shape == Shape::ids && rng.below(2) == 0) {
        put_id(out, rng);
    } else {
        put_number(out, v);
    }
}

inline bool parse_shape(const char* name, Shape& shape) {
    for (std::size_t i = 0; i < std::size(shape_names); ++i)
        if (std::strcmp(name, shape_names[i]) == 0) {
            shape = static_cast<Shape>(i);
            return true;
        }
    return false;
}

inline const char* name(Shape shape) { return shape_names[static_cast<std::size_t>(shape)]; }

// The delimiter after entry i of `count`.
inline const char* delimiter(Shape shape, std::uint64_t i, std::uint64_t count) {
    const bool line_end = shape != Shape::spaces || i % 20 == 19 || i + 1 == count;
    return !line_end ? " " : shape == Shape::crlf ? "\r\n" : "\n";
}

}  // namespace bench_data
