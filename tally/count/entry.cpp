#include "count/entry.h"

#include <algorithm>

namespace tally {

void Entry::add(char c) {
    if (size < text_max) text[static_cast<std::size_t>(size)] = c;
    const unsigned d = static_cast<unsigned char>(c) - unsigned{'0'};
    if (d < 10) {
        digits = true;
        value = append_digits(value, d, 1);
    } else if (size == 0 && (c == '+' || c == '-')) {
        sign = true;
        negative = c == '-';
    } else {
        bad = true;
    }
    ++size;
}

void Entry::add(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) add(p[i]);
}

// As if rest's bytes had been added one by one: a sign is only a sign at
// the very start, and digits carry on the value.
void Entry::join(const Entry& rest) {
    if (rest.size == 0) return;
    if (size == 0) {
        *this = rest;
        return;
    }
    if (size < text_max) {
        const auto room = static_cast<std::size_t>(text_max - size);
        const auto have = static_cast<std::size_t>(std::min<std::uint64_t>(rest.size, text_max));
        std::copy_n(rest.text.begin(), std::min(room, have), text.begin() + static_cast<std::ptrdiff_t>(size));
    }
    bad = bad || rest.bad || rest.sign;
    digits = digits || rest.digits;
    if (!bad) value = append_digits(value, rest.value, rest.size);  // rest is all digits
    size += rest.size;
}

unsigned Entry::slot() const {
    if (bad || !digits) return not_number;
    if (value > max_value || (negative && value != 0)) return out_of_range;
    return value;
}

unsigned slot_of(const char* p, std::size_t n) {
    Entry e;
    e.add(p, n);
    return e.slot();
}

}  // namespace tally
