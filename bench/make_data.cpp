// Writes COUNT pseudo-random values from 0 to 100, one per line, to
// standard output; the same SEED gives the same bytes.
//
//   make_data COUNT [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COUNT [SEED]\n", argv[0]);
        return 2;
    }
    const unsigned long long count = std::strtoull(argv[1], nullptr, 10);
    std::uint64_t state = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    static char buf[1 << 16];
    std::size_t used = 0;
    for (unsigned long long i = 0; i < count; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;  // 64-bit LCG
        const unsigned v = static_cast<unsigned>((state >> 33) % 101);
        if (used + 4 > sizeof buf) {
            if (std::fwrite(buf, 1, used, stdout) != used) return 1;
            used = 0;
        }
        if (v >= 100) buf[used++] = '1';
        if (v >= 10) buf[used++] = static_cast<char>('0' + v / 10 % 10);
        buf[used++] = static_cast<char>('0' + v % 10);
        buf[used++] = '\n';
    }
    return std::fwrite(buf, 1, used, stdout) == used ? 0 : 1;
}
