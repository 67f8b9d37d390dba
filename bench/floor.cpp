// The floors under tally's time: data.txt read and its line feeds counted,
// nothing else, as fast as the processor allows, in one of two ways.
//
// best: the best plain reading this machine allows. The file is cut evenly
// into one contiguous part per thread (as many threads as tally takes: the
// processors this process may run on, so one under `taskset -c 0`), each
// part beginning on a page, and each thread reads its part in order with
// pread into its own page-aligned buffer of the size asked for (no larger
// than its part). What tally's time exceeds this by is all it does beyond
// reading the file: counting, and its own way of reading.
//
// plan: the reading as tally plans it. The first bytes (for a UTF-8 mark),
// then the chunks of the plan plan_for() gives, taken in turn by the plan's
// threads, each reading with pread into a buffer of the plan's size. Its
// time over the best floor's is what the plan itself costs; it follows the
// program: if plan_for or the buffer size change, it reads the new way.
//
//   floor best BUFFER [SET]  # BUFFER: bytes, or KiB and MiB as 64K, 1M
//   floor plan [SET]
//   floor --paths            # the set it takes, and those this processor has
//
// Each prints the number of line feeds, as `wc -l` does, counted with SET
// (avx512, avx2, sse2, plain) or the fastest set this processor has.
// TALLY_ISA doesn't cap it: the floor is what the processor allows.
// bench/shapes, bench/compare and bench/large time the best floor with
// several buffer sizes and keep the fastest.
#include "read/reader.h"
#include "report/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FLOOR_X86 1
#else
#define FLOOR_X86 0
#endif

namespace {

using CountLines = std::uint64_t (*)(const char* p, std::size_t n);

// The line feeds in p[0, n), a byte at a time (as the compiler vectorizes it).
std::uint64_t lines_plain(const char* p, std::size_t n) {
    return static_cast<std::uint64_t>(std::count(p, p + n, '\n'));
}

#if FLOOR_X86
// Byte counters are summed every this many rounds, before they can wrap.
constexpr std::size_t most_rounds = 255;

// The line feeds in p[0, n): each compare subtracts -1 from byte counters,
// 32 bytes twice a round; the last bytes one at a time.
__attribute__((target("avx2"))) std::uint64_t lines_avx2(const char* p, std::size_t n) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i zero = _mm256_setzero_si256();
    std::uint64_t total = 0;
    while (n >= 64) {
        __m256i a = zero;
        __m256i b = zero;
        const std::size_t rounds = std::min(n / 64, most_rounds);
        for (std::size_t r = 0; r < rounds; ++r, p += 64) {
            a = _mm256_sub_epi8(a, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), lf));
            b = _mm256_sub_epi8(b, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), lf));
        }
        n -= rounds * 64;
        const __m256i sums = _mm256_add_epi64(_mm256_sad_epu8(a, zero), _mm256_sad_epu8(b, zero));
        const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        total += static_cast<std::uint32_t>(_mm_cvtsi128_si32(half)) +
                 static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(half, half)));
    }
    return total + lines_plain(p, n);
}

// The same with 16 bytes twice a round: what every x86-64 processor has.
__attribute__((target("sse2"))) std::uint64_t lines_sse2(const char* p, std::size_t n) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t total = 0;
    while (n >= 32) {
        __m128i a = zero;
        __m128i b = zero;
        const std::size_t rounds = std::min(n / 32, most_rounds);
        for (std::size_t r = 0; r < rounds; ++r, p += 32) {
            a = _mm_sub_epi8(a, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf));
            b = _mm_sub_epi8(b, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), lf));
        }
        n -= rounds * 32;
        const __m128i sums = _mm_add_epi64(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero));
        total += static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
    return total + lines_plain(p, n);
}

// The line feeds in p[0, n): each compare's mask adds one to byte
// counters, 64 bytes twice a round; the last bytes through a masked load
// and a popcount of the compare.
__attribute__((target("avx512bw,popcnt"))) std::uint64_t lines_avx512(const char* p, std::size_t n) {
    const __m512i lf = _mm512_set1_epi8('\n');
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i zero = _mm512_setzero_si512();
    std::uint64_t total = 0;
    while (n >= 128) {
        __m512i a = zero;
        __m512i b = zero;
        const std::size_t rounds = std::min(n / 128, most_rounds);
        for (std::size_t r = 0; r < rounds; ++r, p += 128) {
            a = _mm512_mask_add_epi8(a, _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), lf), a, one);
            b = _mm512_mask_add_epi8(b, _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + 64), lf), b, one);
        }
        n -= rounds * 128;
        std::uint64_t sums[8];
        _mm512_storeu_si512(sums, _mm512_add_epi64(_mm512_sad_epu8(a, zero), _mm512_sad_epu8(b, zero)));
        for (std::uint64_t sum : sums) total += sum;
    }
    while (n > 0) {
        const std::size_t k = std::min<std::size_t>(n, 64);
        const __mmask64 in = k == 64 ? ~__mmask64{0} : (__mmask64{1} << k) - 1;
        total += static_cast<std::uint64_t>(
            __builtin_popcountll(_mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(in, p), lf)));
        p += k;
        n -= k;
    }
    return total;
}
#endif

struct Set {
    const char* name;
    CountLines count;
    bool (*available)();
};

// The sets the floor can count with, from the slowest to the fastest.
const Set sets[] = {
    {"plain", lines_plain, [] { return true; }},
#if FLOOR_X86
    {"sse2", lines_sse2, [] { return __builtin_cpu_supports("sse2") != 0; }},
    {"avx2", lines_avx2, [] { return __builtin_cpu_supports("avx2") != 0; }},
    {"avx512", lines_avx512,
     [] { return __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("popcnt") != 0; }},
#endif
};

// The fastest set this processor has.
const Set& fastest() {
    const Set* best = &sets[0];
    for (const Set& set : sets)
        if (set.available()) best = &set;
    return *best;
}

// How many processors tally counts on: those this process may run on, as
// the program asks (so `taskset -c 0` gives one thread).
unsigned processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

// The size of a page: where the best reading's parts and buffers begin.
std::size_t page_size() {
    const long n = ::sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<std::size_t>(n) : 4096;
}

// Frees a buffer of aligned_buffer().
struct FreeAligned {
    std::size_t align;
    void operator()(char* p) const { ::operator delete(p, std::align_val_t{align}); }
};
using Aligned = std::unique_ptr<char, FreeAligned>;

// Returns a buffer of `size` bytes that begins on a multiple of `align`.
Aligned aligned_buffer(std::size_t size, std::size_t align) {
    return Aligned(static_cast<char*>(::operator new(size, std::align_val_t{align})), FreeAligned{align});
}

// What the threads share: the file, the set counting, the line feeds
// counted and the first error.
struct Shared {
    int fd;
    CountLines count;
    std::atomic<std::uint64_t> lines{0};
    std::atomic<int> error{0};  // an errno, or -1: the file ended early
};

// Reads bytes [from, to) of the file in order with pread into `buffer`
// (`size` bytes), adding their line feeds to `lines`; false, the error
// noted, when a read fails or the file ends early.
bool count_range(Shared& s, std::uint64_t from, std::uint64_t to, char* buffer, std::size_t size,
                 std::uint64_t& lines) {
    for (std::uint64_t at = from; at < to;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, to - at));
        const ssize_t n = ::pread(s.fd, buffer, want, static_cast<off_t>(at));
        if (n <= 0) {
            int none = 0;
            s.error.compare_exchange_strong(none, n < 0 ? errno : -1);
            return false;
        }
        lines += s.count(buffer, static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Counts the part [from, to) of the file with a page-aligned buffer of
// `buffer` bytes, or of the part's size if that is less.
void count_part(Shared& s, std::uint64_t from, std::uint64_t to, std::size_t buffer) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer, to - from));
    const Aligned own = aligned_buffer(size, page_size());
    std::uint64_t lines = 0;
    if (count_range(s, from, to, own.get(), size, lines)) s.lines += lines;
}

// The best plain reading of a file of `size` bytes (more than none): cut
// evenly into one part per thread, its bounds rounded up to a page, each
// counted by a thread of its own with a buffer of `buffer` bytes.
void read_in_parts(Shared& s, std::uint64_t size, std::size_t buffer) {
    const std::uint64_t page = page_size();
    const std::uint64_t even = (size + processors() - 1) / processors();
    const std::uint64_t part = (even + page - 1) / page * page;
    std::vector<std::thread> threads;
    for (std::uint64_t from = part; from < size; from += part)
        threads.emplace_back([&s, from, to = std::min(size, from + part), buffer] { count_part(s, from, to, buffer); });
    count_part(s, 0, std::min(size, part), buffer);
    for (std::thread& t : threads) t.join();
}

// The chunks of tally's plan for a file, which its threads take in turn.
struct Chunks {
    std::uint64_t begin, size;  // after a UTF-8 mark, to the end of the file
    tally::Plan plan;
    std::uint64_t count;
    std::atomic<std::uint64_t> next{0};
};

// Takes chunks and counts their line feeds until none is left, each read
// into this thread's own buffer, as tally's reading threads do.
void take_chunks(Shared& s, Chunks& c) {
    const Aligned buffer = aligned_buffer(c.plan.buffer, page_size());
    std::uint64_t lines = 0;
    for (std::uint64_t k = c.next++; k < c.count && s.error == 0; k = c.next++) {
        const std::uint64_t from = c.begin + k * c.plan.chunk;
        if (!count_range(s, from, std::min(c.size, from + c.plan.chunk), buffer.get(), c.plan.buffer, lines)) return;
    }
    s.lines += lines;
}

// Where the data begins, as tally finds it: after a UTF-8 mark, among the
// first three bytes, which it reads before the chunks.
std::uint64_t data_begins(int fd) {
    unsigned char first[3] = {};
    const ssize_t n = ::pread(fd, first, sizeof first, 0);
    return n == 3 && first[0] == 0xEF && first[1] == 0xBB && first[2] == 0xBF ? 3 : 0;
}

// The reading as tally plans it of a file of `size` bytes (more than
// none): its first bytes, then plan_for()'s chunks, threads and buffer.
void read_as_planned(Shared& s, std::uint64_t size) {
    Chunks c{data_begins(s.fd), size, {}, 0};
    c.plan = tally::plan_for(size - c.begin, processors());
    c.count = (size - c.begin + c.plan.chunk - 1) / c.plan.chunk;
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < c.plan.threads; ++i) threads.emplace_back([&s, &c] { take_chunks(s, c); });
    take_chunks(s, c);
    for (std::thread& t : threads) t.join();
}

// How the floor reads: as tally plans it (a buffer of 0), or the best
// plain reading with buffers of `buffer` bytes.
struct Way {
    std::size_t buffer;
    const Set* set;
};

// Counts data.txt's line feeds the way asked and prints them; 0, or 2
// when the file can't be read whole.
int count_file(const Way& way) {
    const int fd = ::open(tally::data_file, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::fprintf(stderr, "floor: cannot open %s: %s\n", tally::data_file, std::strerror(errno));
        return 2;
    }
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "floor: %s is not a regular file\n", tally::data_file);
        return 2;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    Shared s{fd, way.set->count};
    if (size > 0 && way.buffer > 0) read_in_parts(s, size, way.buffer);
    if (size > 0 && way.buffer == 0) read_as_planned(s, size);
    ::close(fd);
    if (s.error != 0) {
        std::fprintf(stderr, "floor: cannot read %s: %s\n", tally::data_file,
                     s.error > 0 ? std::strerror(s.error) : "it ended early");
        return 2;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(s.lines.load()));
    return 0;
}

// The buffer size `text` says (bytes, or KiB and MiB as 64K and 1M), from
// one byte to 1 GiB; 0 when it says none.
std::size_t buffer_size(const std::string& text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    const std::string unit = end;
    const unsigned shift = unit.empty() ? 0 : unit == "K" ? 10 : unit == "M" ? 20 : 30;
    return shift < 30 && n <= (1ull << 30 >> shift) ? static_cast<std::size_t>(n << shift) : 0;
}

// The set named `name`, or none.
const Set* set_named(const std::string& name) {
    for (const Set& set : sets)
        if (name == set.name) return &set;
    return nullptr;
}

// Prints what the floor takes and returns 2.
int usage() {
    std::fprintf(stderr, "usage: floor best BUFFER [SET] | floor plan [SET] | floor --paths\n"
                         "BUFFER: bytes, or KiB and MiB as 64K, 1M; SET is one of:");
    for (const Set& set : sets) std::fprintf(stderr, " %s", set.name);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--paths") {
        std::printf("fastest %s; available:", fastest().name);
        for (const Set& set : sets)
            if (set.available()) std::printf(" %s", set.name);
        std::printf("\n");
        return 0;
    }
    const bool best = !args.empty() && args[0] == "best";
    const std::size_t set_at = best ? 2 : 1;  // where SET may be
    Way way{best && args.size() > 1 ? buffer_size(args[1]) : 0, &fastest()};
    if (args.empty() || (!best && args[0] != "plan") || (best && way.buffer == 0) || args.size() > set_at + 1)
        return usage();
    if (args.size() == set_at + 1 && !(way.set = set_named(args[set_at]))) return usage();
    if (!way.set->available()) {
        std::fprintf(stderr, "floor: this processor lacks %s\n", way.set->name);
        return 2;
    }
    return count_file(way);
}
