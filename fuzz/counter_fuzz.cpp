// libFuzzer target for the counter: any bytes, cut into pieces where the
// fuzzer chooses, through every available path, must give exactly what a
// plain, separate reading of the same bytes by the rules in README.md gives;
// so must the same bytes split into ranges at the first cuts, each range
// counted by its own thread, and merged. Any difference aborts. The UTF-16
// decoding is checked the same way: fed in those pieces, it must give what a
// plain decoding of the whole gives.
//
// Input: the data comes first (so a byte order mark or a Ctrl-Z at the very
// start is easy to reach); the last bytes choose the cuts, read back to front
// by FuzzedDataProvider:
//   last byte      how many cuts (0..14), or 15 for one byte at a time
//   then 2 each    where the cuts fall, taken modulo the data's size + 1
#include "counter.h"
#include "reader.h"
#include "utf16.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- The reference: whole entries as strings, nothing carried or folded.

struct Kind {
    std::uint64_t count = 0;
    std::uint64_t line = 0;
    std::string text;  // the first one's opening bytes, at most 40
    bool cut = false;
};

struct Expected {
    std::array<std::uint64_t, 101> counts{};
    Kind range;
    Kind invalid;
    std::size_t end = 0;  // where the data ends: at a Ctrl-Z, or the size
    std::size_t stop = std::string::npos;  // the first byte of data after that Ctrl-Z
    std::uint64_t ctrl_z_line = 0;
};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void note(Kind& kind, const std::string& entry, std::uint64_t line) {
    if (kind.count++ > 0) return;
    kind.line = line;
    kind.text = entry.substr(0, 40);
    kind.cut = entry.size() > 40;
}

void classify(Expected& x, const std::string& entry, std::uint64_t line) {
    const std::size_t sign = entry[0] == '+' || entry[0] == '-' ? 1 : 0;
    const std::string digits = entry.substr(sign);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) {
        note(x.invalid, entry, line);
        return;
    }
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    const std::string significant = digits.substr(first);  // "" for zero
    const int value = significant.size() > 3 ? 1000 : std::atoi(("0" + significant).c_str());
    if (value > 100 || (entry[0] == '-' && value != 0))
        note(x.range, entry, line);
    else
        ++x.counts[static_cast<std::size_t>(value)];
}

Expected reference(const std::string& bytes) {
    Expected x;
    const std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    x.end = std::min(bytes.find('\x1A', start), bytes.size());
    std::uint64_t line = 1;
    std::size_t i = start;
    while (i < x.end) {
        if (is_space(bytes[i])) {
            // A line ends at LF, CR LF, or a CR followed by anything else.
            if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) ++line;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < x.end && !is_space(bytes[j])) ++j;
        classify(x, bytes.substr(i, j - i), line);
        i = j;
    }
    x.ctrl_z_line = line;
    for (std::size_t k = x.end; k < bytes.size() && x.stop == std::string::npos; ++k)
        if (!is_space(bytes[k]) && bytes[k] != '\x1A') x.stop = k;
    return x;
}

// ---- The comparison.

[[noreturn]] void fail(tally::Path path, const std::string& what) {
    std::fprintf(stderr, "counter_fuzz: path %s: %s\n", tally::scan::name(path), what.c_str());
    std::abort();
}

std::string describe(std::uint64_t count, std::uint64_t line, std::size_t size, bool cut) {
    return std::to_string(count) + " (line " + std::to_string(line) + ", " + std::to_string(size) +
           " bytes" + (cut ? ", cut)" : ")");
}

// The bytes as a file, for the reading in ranges.
class Memory : public tally::Source {
public:
    explicit Memory(const std::string& bytes) : bytes_(bytes) {}
    long read(char*, std::size_t) override { return -1; }
    long read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
        if (offset >= bytes_.size()) return 0;
        const std::size_t n = std::min(size, bytes_.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, bytes_.data() + offset, n);
        return static_cast<long>(n);
    }
    int error() override { return 0; }  // reads never fail here

private:
    const std::string& bytes_;
};

void check_kind(tally::Path path, const char* what, const tally::Skipped& got, const Kind& want) {
    const std::size_t size = std::min(got.size, got.text.size());
    if (got.count == want.count &&
        (want.count == 0 || (got.line == want.line && got.cut == want.cut && got.size == want.text.size() &&
                             std::string(got.text.data(), size) == want.text)))
        return;
    fail(path, std::string(what) + " is " + describe(got.count, got.line, got.size, got.cut) + ", not " +
                   describe(want.count, want.line, want.text.size(), want.cut) + " or its text differs");
}

void check_result(tally::Path path, const tally::Result& got, const Expected& want) {
    for (std::size_t v = 0; v < got.counts.size(); ++v)
        if (got.counts[v] != want.counts[v])
            fail(path, "count of " + std::to_string(v) + " is " + std::to_string(got.counts[v]) + ", not " +
                           std::to_string(want.counts[v]));
    check_kind(path, "out_of_range", got.out_of_range, want.range);
    check_kind(path, "invalid", got.invalid, want.invalid);
    const bool after = want.stop != std::string::npos;
    if (got.data_after_ctrl_z != after || (after && got.ctrl_z_line != want.ctrl_z_line))
        fail(path, "data after the Ctrl-Z: " + std::to_string(got.data_after_ctrl_z) + " on line " +
                       std::to_string(got.ctrl_z_line) + ", not " + std::to_string(after) + " on line " +
                       std::to_string(want.ctrl_z_line));
}

// Up to three of the cuts split the bytes into ranges; the buffer size comes
// from the number of cuts, small enough to cut entries between buffers too.
void check_ranges(tally::Path path, const std::string& bytes, const std::vector<std::size_t>& cuts,
                  const Expected& want) {
    std::vector<std::uint64_t> ranges(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(cuts.size(), 3)));
    Memory file(bytes);
    const tally::Reading r = tally::read_ranges(file, bytes.size(), ranges, path, 1 + cuts.size() * 5);
    if (r.error != 0 || r.shrank) fail(path, "ranges: a read failed");
    check_result(path, r.result, want);
}

void check(tally::Path path, const std::string& bytes, const std::vector<std::size_t>& cuts,
           const Expected& want) {
    tally::Counter counter(path);
    std::size_t at = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t next = i < cuts.size() ? cuts[i] : bytes.size();
        // Each piece in its own block of exactly its size, so that reading
        // past either end of it is caught.
        const std::size_t size = next - at;
        const std::unique_ptr<char[]> piece(new char[size]);
        std::copy_n(bytes.data() + at, size, piece.get());
        counter.feed(piece.get(), size);
        at = next;
        if (counter.ended() != (want.stop < at))
            fail(path, "ended() is " + std::to_string(counter.ended()) + " after " + std::to_string(at) + " bytes");
    }
    counter.finish();
    if (!counter.ended()) fail(path, "ended() is false after finish()");
    check_result(path, counter.result(), want);
}

}  // namespace

// ---- The UTF-16 reference: the whole file at once, one unit at a time.
void put_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf16_reference(const std::string& bytes) {
    const bool little = bytes.rfind("\xFF\xFE", 0) == 0;
    if (!little && bytes.rfind("\xFE\xFF", 0) != 0) return bytes;
    std::vector<std::uint32_t> units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(little ? (b << 8 | a) : (a << 8 | b));
    }
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            put_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            put_utf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
        }
    }
    if (bytes.size() % 2 == 1) put_utf8(out, 0xFFFD);
    return out;
}

struct Collect {
    std::string bytes;
    void feed(const char* p, std::size_t n) { bytes.append(p, n); }
};

void check_utf16(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    static tally::Utf16 decoder;  // large: not on the stack
    decoder = tally::Utf16();
    Collect got;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        decoder.feed(bytes.data() + at, cut - at, got);
        at = cut;
    }
    decoder.feed(bytes.data() + at, bytes.size() - at, got);
    decoder.finish(got);
    if (got.bytes != utf16_reference(bytes)) {
        std::fprintf(stderr, "UTF-16 decoding differs from the reference\n");
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const int cut_count = provider.ConsumeIntegralInRange(0, 15);
    std::vector<std::uint16_t> marks;
    for (int i = 0; i < cut_count && cut_count < 15; ++i) marks.push_back(provider.ConsumeIntegral<std::uint16_t>());
    const std::string bytes = provider.ConsumeRemainingBytesAsString();

    std::vector<std::size_t> cuts;
    if (cut_count == 15) {
        for (std::size_t i = 1; i < bytes.size(); ++i) cuts.push_back(i);
    } else {
        for (std::uint16_t m : marks) cuts.push_back(m % (bytes.size() + 1));
        std::sort(cuts.begin(), cuts.end());  // equal cuts give empty pieces
    }

    const Expected want = reference(bytes);
    for (tally::Path path : tally::scan::all_paths)
        if (tally::scan::available(path)) check(path, bytes, cuts, want);
    const tally::Path ranges_path = tally::scan::all_paths[static_cast<std::size_t>(cut_count) % std::size(tally::scan::all_paths)];
    if (cut_count < 15 && tally::scan::available(ranges_path)) check_ranges(ranges_path, bytes, cuts, want);
    check_utf16(bytes, cuts);
    return 0;
}
