#include "counter.h"

#include <algorithm>

namespace tally {

namespace {

constexpr unsigned char ctrl_z = 0x1A;
constexpr char bom[] = "\xEF\xBB\xBF";
constexpr std::size_t bom_size = 3;

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Plain loops over chunks small enough for a 16-bit sum, which compilers
// vectorize well (std::count they don't, here).
std::uint64_t count_newlines(const char* p, const char* end) {
    std::uint64_t n = 0;
    while (p < end) {
        const auto len = std::min<std::size_t>(static_cast<std::size_t>(end - p), 65535);
        std::uint16_t sub = 0;
        for (std::size_t i = 0; i < len; ++i) sub = static_cast<std::uint16_t>(sub + (p[i] == '\n'));
        n += sub;
        p += len;
    }
    return n;
}

static_assert(scan::values == max_value + 1, "the scanners count into the counter's tables");

scan::Fn scanner(Path path) {
    switch (path) {
    case Path::portable: return nullptr;
    case Path::swar: return scan::swar;
    case Path::sse2: return scan::sse2();
    case Path::avx2: return scan::avx2();
    }
    return nullptr;
}

}  // namespace

bool available(Path path) { return path == Path::portable || scanner(path) != nullptr; }

Path fastest() {
    static const Path best = available(Path::avx2) ? Path::avx2 : available(Path::sse2) ? Path::sse2 : Path::swar;
    return best;
}

const char* name(Path path) {
    switch (path) {
    case Path::portable: return "portable";
    case Path::swar: return "swar";
    case Path::sse2: return "sse2";
    case Path::avx2: return "avx2";
    }
    return "?";
}

Counter::Counter(Path path) : scan_(scanner(path)) {}

void Counter::feed(const char* data, std::size_t size) {
    if (ended_ || size == 0) return;
    const char* p = data;
    const char* end = data + size;
    piece_ = data;
    while (!head_done_ && p < end) {  // a byte order mark, possibly cut
        if (*p != bom[head_]) {
            end_head();
            break;
        }
        ++p;
        head_done_ = ++head_ == bom_size;
    }
    if (scan_) p = feed_fast(p, end);
    feed_portable(p, end);
    if (need_lines()) line_ += count_newlines(data, end);
    entry_.start = nullptr;  // a carried entry lies on the line now in line_
}

void Counter::finish() {
    if (!head_done_) end_head();
    if (entry_.active) end_entry();
    ended_ = true;
}

// The file's first bytes matched a byte order mark only in part: they are
// the start of an entry after all.
void Counter::end_head() {
    head_done_ = true;
    for (std::size_t i = 0; i < head_; ++i) add_byte(bom[i], nullptr);
}

Counts Counter::counts() const {
    Counts sum{};
    for (const scan::Table& t : tables_)
        for (std::size_t v = 0; v < sum.size(); ++v) sum[v] += t[v];
    return sum;
}

// The scanner counts the plain entries and hands the others to
// read_whole(); where it stops, the entry there is read byte by byte and
// the scanner goes on after it. Returns where the portable reading must go
// on: the last bytes, too few for a block.
const char* Counter::feed_fast(const char* p, const char* end) {
    if (entry_.active) p = read_entry(p, end);  // cut at the last piece's end
    const scan::Odd odd{read_whole, this};
    while (!ended_ && static_cast<std::size_t>(end - p) >= scan::margin) {
        p = scan_(p, end, tables_, odd);
        if (static_cast<std::size_t>(end - p) < scan::margin) break;
        p = read_entry(p, end);
    }
    return ended_ ? end : p;
}

void Counter::read_whole(void* counter, const char* p, std::size_t size) {
    auto* self = static_cast<Counter*>(counter);
    for (std::size_t i = 0; i < size; ++i) self->add_byte(p[i], p + i);
    self->end_entry();
}

// Reads on to the end of the next entry, its delimiter included.
const char* Counter::read_entry(const char* p, const char* end) {
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (is_space(c)) {
            if (entry_.active) {
                end_entry();
                return p + 1;
            }
        } else if (c == ctrl_z) {
            if (entry_.active) end_entry();
            ended_ = true;
            return end;
        } else {
            add_byte(*p, p);
        }
    }
    return p;
}

void Counter::feed_portable(const char* p, const char* end) {
    while (p < end) p = read_entry(p, end);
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
    kind.size = e.size < e.text.size() ? static_cast<std::size_t>(e.size) : e.text.size();
    std::copy_n(e.text.begin(), kind.size, kind.text.begin());
    kind.cut = e.size > e.text.size();
}

}  // namespace tally
