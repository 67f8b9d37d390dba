#include "lines.h"

#include <algorithm>

namespace tally {

namespace {

// Line ends in [p, end): every LF, and every CR not followed by an LF; a
// CR last counts, and its LF, if one begins the next piece, does not.
// Plain loops over chunks small enough for a 16-bit sum, which compilers
// vectorize well.
std::uint64_t line_ends(const char* p, const char* end) {
    if (p >= end) return 0;
    const char* last = end - 1;
    std::uint64_t n = *last == '\n' || *last == '\r';
    while (p < last) {
        const auto len = std::min<std::size_t>(static_cast<std::size_t>(last - p), 65535);
        std::uint16_t sub = 0;
        for (std::size_t i = 0; i < len; ++i)
            sub = static_cast<std::uint16_t>(sub + ((p[i] == '\n') | ((p[i] == '\r') & (p[i + 1] != '\n'))));
        n += sub;
        p += len;
    }
    return n;
}

}  // namespace

void Lines::want(std::uint64_t at) {
    for (std::size_t i = 0; i < count_; ++i)
        if (wanted_[i].at == at) return;
    // Fed already: it begins an entry that runs on to the last byte fed.
    if (count_ < wanted_.size()) wanted_[count_++] = {at, at < fed_ ? line_ : 0};
}

bool Lines::waiting() const {
    for (std::size_t i = 0; i < count_; ++i)
        if (wanted_[i].line == 0) return true;
    return false;
}

std::uint64_t Lines::line_of(std::uint64_t at) const {
    for (std::size_t i = 0; i < count_; ++i)
        if (wanted_[i].at == at) return wanted_[i].line;
    return 0;
}

void Lines::feed(const char* p, std::size_t size) {
    if (size == 0) return;
    const auto upto = [&](std::uint64_t n) {  // line ends in the first n bytes
        return n == 0 ? 0 : line_ends(p, p + n) - (after_cr_ && *p == '\n');
    };
    for (std::size_t i = 0; i < count_; ++i) {
        Wanted& w = wanted_[i];
        if (w.line == 0 && w.at - fed_ < size) w.line = line_ + upto(w.at - fed_);
    }
    line_ += upto(size);
    after_cr_ = p[size - 1] == '\r';
    fed_ += size;
}

}  // namespace tally
