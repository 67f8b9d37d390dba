// Fuzz target for the reading: any bytes, cut into pieces where the input
// chooses, read in order with every available instruction set, must give
// exactly what a plain, separate reading of the same bytes by the reading
// rules of the manual page (doc/tally.1) gives; so must the same bytes cut
// into parts, each counted on its own and merged, read in chunks by
// threads from a file whose reads may fail from an offset on, and read as
// a stream whose reads end at the cuts and may fail likewise (the byte
// order mark found however the reads cut it). The decoding of UTF-16 is
// checked the same way, against a plain decoding of the whole. Any
// difference aborts.
//
// Input: the data comes first (so a byte order mark or a Ctrl-Z at the very
// start is easy to reach); the last bytes choose the rest, read back to
// front:
//   last byte      bits 0-3: how many cuts (0..14), or 15 for one byte at a
//                  time; bit 4: reads fail from an offset on; bits 5-6:
//                  threads, 1 to 3
//   then 2 each    where the cuts fall, taken modulo the data's size + 1
//   then 2         with bit 4, where reads begin to fail, likewise
//
// Built with libFuzzer (the fuzz preset), and as a plain program that
// replays the files named on its command line, or those in the folders
// named, through the same checks (the test fuzz_corpus).
#include "count/counter.h"
#include "read/reader.h"
#include "scan/isas.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- The reference: whole entries as strings, nothing carried or merged.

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
    std::size_t stop = std::string::npos;  // the first byte of data after the Ctrl-Z
    std::uint64_t ctrl_z_line = 0;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool starts_with(const std::string& s, const char* mark) { return s.rfind(mark, 0) == 0; }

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

// The entries of text, a UTF-8 mark at its start dropped if `marked`.
Expected reference(const std::string& text, bool marked) {
    Expected x;
    const std::size_t start = marked && starts_with(text, "\xEF\xBB\xBF") ? 3 : 0;
    const std::size_t end = std::min(text.find('\x1A', start), text.size());
    std::uint64_t line = 1;
    std::size_t i = start;
    while (i < end) {
        if (is_space(text[i])) {
            // A line ends at LF, CR LF, or a CR followed by anything else.
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < end && !is_space(text[j])) ++j;
        classify(x, text.substr(i, j - i), line);
        i = j;
    }
    x.ctrl_z_line = line;
    for (std::size_t k = end; k < text.size() && x.stop == std::string::npos; ++k)
        if (!is_space(text[k]) && text[k] != '\x1A') x.stop = k;
    return x;
}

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

bool is_utf16(const std::string& bytes) { return starts_with(bytes, "\xFF\xFE") || starts_with(bytes, "\xFE\xFF"); }

// What the counter is given for a file's bytes: UTF-16 as UTF-8, without
// its mark (a UTF-8 mark is dropped by the reference itself).
std::string decoded(const std::string& bytes) {
    if (!is_utf16(bytes)) return bytes;
    const bool little = bytes[0] == '\xFF';
    std::vector<std::uint32_t> units;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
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

// ---- The comparison.

[[noreturn]] void fail(const std::string& how, const std::string& what) {
    std::fprintf(stderr, "counter_fuzz: %s: %s\n", how.c_str(), what.c_str());
    std::abort();
}

std::string describe(std::uint64_t count, std::uint64_t line, std::size_t size, bool cut) {
    return std::to_string(count) + " (line " + std::to_string(line) + ", " + std::to_string(size) + " bytes" +
           (cut ? ", cut)" : ")");
}

void check_kind(const std::string& how, const char* what, const tally::Skipped& got, const Kind& want) {
    if (got.count == want.count &&
        (want.count == 0 || (got.line == want.line && got.cut == want.cut && got.size == want.text.size() &&
                             std::string(got.text.data(), got.size) == want.text)))
        return;
    fail(how, std::string(what) + " is " + describe(got.count, got.line, got.size, got.cut) + ", not " +
                  describe(want.count, want.line, want.text.size(), want.cut) + " or its text differs");
}

void check(const std::string& how, const tally::Reading& reading, const Expected& want, bool error) {
    const tally::Part& got = reading.whole;
    for (std::size_t v = 0; v < got.counts.size(); ++v)
        if (got.counts[v] != want.counts[v])
            fail(how, "count of " + std::to_string(v) + " is " + std::to_string(got.counts[v]) + ", not " +
                          std::to_string(want.counts[v]));
    check_kind(how, "out_of_range", got.out_of_range, want.range);
    check_kind(how, "invalid", got.invalid, want.invalid);
    const bool after = want.stop != std::string::npos;
    const bool got_after = got.ending.kind == tally::Ending::Kind::data_after_ctrl_z;
    if (got_after != after || (after && got.ctrl_z_line != want.ctrl_z_line))
        fail(how, "data after the Ctrl-Z: " + std::to_string(got_after) + " on line " +
                      std::to_string(got.ctrl_z_line) + ", not " + std::to_string(after) + " on line " +
                      std::to_string(want.ctrl_z_line));
    const bool got_error = got.ending.kind == tally::Ending::Kind::read_error;
    if (got_error != error || got.ending.kind == tally::Ending::Kind::shrank)
        fail(how, "read error " + std::to_string(got.ending.error) + ", ending kind " +
                      std::to_string(static_cast<int>(got.ending.kind)));
}

// The bytes as a file whose reads fail from `fail_at` on; a read ends at
// the next of `cuts`, as a pipe's may.
class Memory : public tally::Source {
public:
    Memory(std::string bytes, std::size_t fail_at, std::vector<std::size_t> cuts = {})
        : bytes_(std::move(bytes)), fail_at_(fail_at), cuts_(std::move(cuts)) {}
    long read(char* buffer, std::size_t size) override {
        const long n = read_at(buffer, size, next_);
        if (n > 0) next_ += static_cast<std::size_t>(n);
        return n;
    }
    long read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
        if (offset >= fail_at_) return -1;
        if (offset >= bytes_.size()) return 0;
        const auto at = static_cast<std::size_t>(offset);
        std::size_t n = std::min({size, bytes_.size() - at, fail_at_ - at});
        for (std::size_t cut : cuts_)
            if (cut > at) n = std::min(n, cut - at);
        std::memcpy(buffer, bytes_.data() + at, n);
        return static_cast<long>(n);
    }
    int error() override { return EIO; }
    std::optional<std::uint64_t> size() override { return bytes_.size(); }

private:
    const std::string bytes_;  // its own: a thread reading ahead may outlive the caller's
    std::size_t fail_at_;
    std::vector<std::size_t> cuts_;
    std::size_t next_ = 0;
};

// Read in order after its byte order mark in the pieces, each in its own
// block of exactly its size, so that reading past either end of it is
// caught.
void check_in_order(const tally::scan::Isa& isa, const std::string& bytes, const std::vector<std::size_t>& cuts,
                    const Expected& want) {
    const std::string how = std::string("in order, ") + isa.name;
    const auto* first = reinterpret_cast<const unsigned char*>(bytes.data());
    const tally::MarkFound mark = tally::find_mark(first, std::min<std::size_t>(bytes.size(), 3), bytes.size() < 3);
    tally::InOrder in(isa.scanner(), mark.mark);
    std::size_t at = mark.size;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t next = std::max(at, i < cuts.size() ? cuts[i] : bytes.size());
        const std::size_t size = next - at;
        const std::unique_ptr<char[]> piece(new char[size]);
        std::copy_n(bytes.data() + at, size, piece.get());
        in.feed(piece.get(), size);
        at = next;
        if (!is_utf16(bytes) && in.saw_data_after_ctrl_z() != (want.stop < at))
            fail(how, "saw_data_after_ctrl_z() is " + std::to_string(in.saw_data_after_ctrl_z()) + " after " +
                          std::to_string(at) + " bytes");
    }
    check(how, in.reading(!bytes.empty(), tally::Ending{}), want, false);
}

// Up to three of the cuts split the bytes into parts, each counted by its
// own counter and merged in order.
void check_parts(const tally::scan::Isa& isa, const std::string& bytes, std::vector<std::size_t> cuts,
                 const Expected& want) {
    const std::size_t begin = starts_with(bytes, "\xEF\xBB\xBF") ? 3 : 0;
    cuts.resize(std::min<std::size_t>(cuts.size(), 3));
    cuts.push_back(bytes.size());
    tally::Part whole;
    whole.delimited = true;
    std::size_t from = begin;
    for (std::size_t to : cuts) {
        if (to <= from) continue;
        tally::Counter counter(isa.scanner(), from,
                               from == begin ? tally::Counter::Start::data : tally::Counter::Start::within);
        counter.feed(bytes.data() + from, to - from);
        merge(whole, counter.part());
        from = to;
    }
    count_open_entries(whole);
    check(std::string("in parts, ") + isa.name, tally::Reading{whole, true}, want, false);
}

// In chunks the size of the first cut, on threads, from a file whose reads
// fail from `fail_at` on: what lies before it, and the error, unless
// reading had stopped before.
void check_chunks(const std::string& bytes, std::size_t chunk, unsigned threads, std::size_t fail_at) {
    const Expected want = reference(bytes.substr(0, std::min(fail_at, bytes.size())), true);
    const bool error = fail_at < bytes.size() && want.stop == std::string::npos;
    Memory file(bytes, fail_at);
    const tally::Plan plan{threads, std::max<std::size_t>(chunk, 1), 1 + chunk % 7};
    const tally::Opening opening = tally::read_opening(file, bytes.size());
    if (opening.error != 0) return;  // nothing left to read in chunks (the stream's check has this)
    check("in chunks of " + std::to_string(plan.chunk) + " on " + std::to_string(threads) + " threads",
          tally::read_chunks(file, opening, bytes.size(), plan, tally::scan::fastest().scanner()), want, error);
}

// As a stream whose reads end at the cuts and fail from `fail_at` on; with
// a thread reading ahead if `ahead`. A stream is read until a read says it
// has ended, so a read failing right at the end is met.
void check_stream(const std::string& bytes, const std::vector<std::size_t>& cuts, std::size_t fail_at,
                  bool ahead) {
    const std::string read = bytes.substr(0, std::min(fail_at, bytes.size()));
    const Expected want = reference(decoded(read), !is_utf16(read));
    const bool error = fail_at <= bytes.size() && want.stop == std::string::npos;
    const auto file = std::make_shared<Memory>(bytes, fail_at, cuts);
    const tally::Opening opening = tally::read_opening(*file, std::nullopt);
    check(std::string("as a stream") + (ahead ? ", read ahead" : ""),
          tally::read_stream(file, opening, std::nullopt, ahead, tally::scan::fastest().scanner(), 64), want,
          error);
}

// Decoded after the byte order mark that reading finds, in the pieces.
void check_decoding(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    struct Collect {
        std::string bytes;
        void feed(const char* p, std::size_t n) { bytes.append(p, n); }
    } got;
    Memory file(bytes, std::string::npos, cuts);
    const tally::Opening opening = tally::read_opening(file, std::nullopt);
    tally::Decoder decoder(opening.mark.mark);
    decoder.feed(opening.bytes + opening.mark.size, opening.size - opening.mark.size, got);
    char piece[97];
    for (long n; (n = file.read(piece, sizeof piece)) > 0;) decoder.feed(piece, static_cast<std::size_t>(n), got);
    decoder.end_text(got);
    std::string want = decoded(bytes);
    if (!is_utf16(bytes) && starts_with(want, "\xEF\xBB\xBF")) want.erase(0, 3);
    if (got.bytes != want) fail("decoding", "differs from the reference");
}

// Takes what the input's last bytes choose, from the back.
class Tail {
public:
    Tail(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return size_ > 0 ? data_[--size_] : 0; }
    std::uint16_t word() {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    std::string rest() const { return {reinterpret_cast<const char*>(data_), size_}; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Tail tail(data, size);
    const std::uint8_t choice = tail.byte();
    const unsigned cut_count = choice % 16;
    const bool faults = choice & 16;
    const unsigned threads = 1 + (choice >> 5) % 3;
    std::vector<std::uint16_t> marks;
    for (unsigned i = 0; i < cut_count && cut_count < 15; ++i) marks.push_back(tail.word());
    const std::uint16_t fault_mark = faults ? tail.word() : 0;
    const std::string bytes = tail.rest();

    std::vector<std::size_t> cuts;
    if (cut_count == 15) {
        for (std::size_t i = 1; i < bytes.size(); ++i) cuts.push_back(i);
    } else {
        for (std::uint16_t m : marks) cuts.push_back(m % (bytes.size() + 1));
        std::sort(cuts.begin(), cuts.end());  // equal cuts give empty pieces
    }

    const Expected want = reference(decoded(bytes), !is_utf16(bytes));
    for (const tally::scan::Isa& isa : tally::scan::isas()) {
        if (!isa.present()) continue;
        check_in_order(isa, bytes, cuts, want);
        if (!is_utf16(bytes)) check_parts(isa, bytes, cuts, want);
    }
    const std::size_t fail_at = faults ? fault_mark % (bytes.size() + 1) : std::string::npos;
    if (!is_utf16(bytes) && cut_count < 15)
        check_chunks(bytes, cuts.empty() ? bytes.size() : cuts.front(), threads, fail_at);
    check_stream(bytes, cuts, fail_at, threads == 3);
    check_decoding(bytes, cuts);
    return 0;
}
