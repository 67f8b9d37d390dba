#include "counter.h"

#include <algorithm>
#include <cstring>

namespace tally {

namespace {

constexpr unsigned char ctrl_z = 0x1A;
constexpr char bom[] = "\xEF\xBB\xBF";
constexpr std::size_t bom_size = 3;

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::uint64_t count_newlines(const char* p, const char* end) {
    std::uint64_t n = 0;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
        ++n;
        ++p;
    }
    return n;
}

}  // namespace

bool available(Path path) { return path == Path::portable; }

Path fastest() { return Path::portable; }

const char* name(Path path) {
    switch (path) {
    case Path::portable: return "portable";
    case Path::swar: return "swar";
    case Path::sse2: return "sse2";
    case Path::avx2: return "avx2";
    }
    return "?";
}

Counter::Counter(Path path) : path_(available(path) ? path : Path::portable) {}

void Counter::feed(const char* data, std::size_t size) {
    if (ended_ || size == 0) return;
    const char* p = data;
    const char* end = data + size;
    piece_ = data;
    while (!head_done_ && p < end) {  // a byte order mark, possibly cut
        if (*p != bom[head_]) {
            head_done_ = true;
            for (std::size_t i = 0; i < head_; ++i) add_byte(bom[i], nullptr);
            break;
        }
        ++p;
        head_done_ = ++head_ == bom_size;
    }
    feed_portable(p, end);
    if (need_lines()) line_ += count_newlines(data, end);
    entry_.start = nullptr;  // a carried entry lies on the line now in line_
}

void Counter::finish() {
    if (!head_done_) {
        head_done_ = true;
        for (std::size_t i = 0; i < head_; ++i) add_byte(bom[i], nullptr);
    }
    if (entry_.active) end_entry();
    ended_ = true;
}

Counts Counter::counts() const {
    Counts sum{};
    for (const Counts& t : tables_)
        for (std::size_t v = 0; v < sum.size(); ++v) sum[v] += t[v];
    return sum;
}

void Counter::feed_portable(const char* p, const char* end) {
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (is_space(c)) {
            if (entry_.active) end_entry();
        } else if (c == ctrl_z) {
            if (entry_.active) end_entry();
            ended_ = true;
            return;
        } else {
            add_byte(*p, p);
        }
    }
}

void Counter::add_byte(char c, const char* at) {
    Entry& e = entry_;
    if (!e.active) {
        e = Entry{};
        e.active = true;
        e.start = at;
    }
    if (e.size < e.text.size()) e.text[e.size] = c;
    ++e.size;
    const unsigned d = static_cast<unsigned char>(c) - unsigned{'0'};
    if (d < 10) {
        e.digits = true;
        e.value = std::min<std::uint32_t>(e.value * 10 + d, max_value + 1);
    } else if (e.size == 1 && (c == '+' || c == '-')) {
        e.negative = c == '-';
    } else {
        e.bad = true;
    }
}

void Counter::end_entry() {
    Entry& e = entry_;
    e.active = false;
    if (e.bad || !e.digits)
        skip(invalid_);
    else if (e.value > max_value || (e.negative && e.value != 0))
        skip(range_);
    else
        ++tables_[0][e.value];
}

void Counter::skip(Skipped& kind) {
    if (kind.count++ > 0) return;
    const Entry& e = entry_;
    kind.line = line_ + (e.start ? count_newlines(piece_, e.start) : 0);
    kind.size = std::min(e.size, e.text.size());
    std::copy_n(e.text.begin(), kind.size, kind.text.begin());
    kind.cut = e.size > e.text.size();
}

}  // namespace tally
