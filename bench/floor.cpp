// The floor under tally's time: data.txt read exactly as tally reads a
// regular file (its first bytes, for a UTF-8 mark, then chunks of the plan
// plan_for() gives, taken by as many threads as tally takes, each reading
// with pread into a buffer of the program's size), counting the line feeds
// and nothing else, as fast as the processor allows. Whatever the program
// does beyond reading is what its time exceeds this by. bench/shapes and
// bench/compare give each figure as a ratio to it as well as to `wc -l`.
//
//   floor            # prints the number of line feeds, as `wc -l` does
//   floor SET        # the same counted with SET (avx512, avx2, sse2, plain)
//   floor --paths    # the set it takes, and those this processor has
//
// TALLY_ISA doesn't cap it: the floor is what the processor allows.
#include "read/reader.h"
#include "report/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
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

// What the threads share: the next chunk to take, the line feeds counted,
// and the first error.
struct Shared {
    int fd;
    std::uint64_t begin, size;
    tally::Plan plan;
    CountLines count;
    std::uint64_t chunks;
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> lines{0};
    std::atomic<int> error{0};  // an errno, or -1: the file ended early
};

// Takes chunks and counts their line feeds until none is left, each read
// into this thread's own buffer, as tally's reading threads do.
void work(Shared& s) {
    const std::unique_ptr<char[]> buffer(new char[s.plan.buffer]);
    std::uint64_t lines = 0;
    for (std::uint64_t k = s.next++; k < s.chunks && s.error == 0; k = s.next++) {
        const std::uint64_t from = s.begin + k * s.plan.chunk;
        const std::uint64_t to = std::min(s.size, from + s.plan.chunk);
        for (std::uint64_t at = from; at < to;) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(s.plan.buffer, to - at));
            const ssize_t n = ::pread(s.fd, buffer.get(), want, static_cast<off_t>(at));
            if (n <= 0) {
                s.error = n < 0 ? errno : -1;
                return;
            }
            lines += s.count(buffer.get(), static_cast<std::size_t>(n));
            at += static_cast<std::uint64_t>(n);
        }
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

// Counts data.txt's line feeds with `set` and prints them; 0, or 2 when
// the file can't be read whole.
int count_file(const Set& set) {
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
    Shared s{fd, 0, size, {}, set.count, 0};
    if (size > 0) {
        s.begin = data_begins(fd);
        s.plan = tally::plan_for(size - s.begin, processors());
        s.chunks = (size - s.begin + s.plan.chunk - 1) / s.plan.chunk;
        std::vector<std::thread> threads;
        for (unsigned i = 1; i < s.plan.threads; ++i) threads.emplace_back([&s] { work(s); });
        work(s);
        for (std::thread& t : threads) t.join();
    }
    ::close(fd);
    if (s.error != 0) {
        std::fprintf(stderr, "floor: cannot read %s: %s\n", tally::data_file,
                     s.error > 0 ? std::strerror(s.error) : "it ended early");
        return 2;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(s.lines.load()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string asked = argc == 2 ? argv[1] : "";
    if (argc == 1) return count_file(fastest());
    if (asked == "--paths") {
        std::printf("fastest %s; available:", fastest().name);
        for (const Set& set : sets)
            if (set.available()) std::printf(" %s", set.name);
        std::printf("\n");
        return 0;
    }
    for (const Set& set : sets) {
        if (asked != set.name) continue;
        if (set.available()) return count_file(set);
        std::fprintf(stderr, "floor: this processor lacks %s\n", set.name);
        return 2;
    }
    std::fprintf(stderr, "usage: floor [--paths | SET]; SET is one of:");
    for (const Set& set : sets) std::fprintf(stderr, " %s", set.name);
    std::fprintf(stderr, "\n");
    return 2;
}
