// The steps on a register of 16 bytes that the SSE2 and SSSE3 sets share
// (block.h says what each does). Included inside the anonymous namespace
// of each of their files, which are built for their own set.

inline __m128i splat(char c) { return _mm_set1_epi8(c); }

struct Sse {
    using Vec = __m128i;
    using Flags = __m128i;  // 0xFF or 0 in each byte
    static constexpr unsigned width = 16;

    static Vec load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Flags equal(Vec v, char c) { return _mm_cmpeq_epi8(v, splat(c)); }
    static Flags in_range(Vec v, char lo, char hi) {
        const __m128i d = _mm_sub_epi8(v, splat(lo));
        return _mm_cmpeq_epi8(_mm_min_epu8(d, splat(static_cast<char>(hi - lo))), d);
    }
    static Flags above(Vec v, unsigned char n) {
        return _mm_cmpeq_epi8(_mm_max_epu8(v, splat(static_cast<char>(n + 1))), v);
    }
    static std::uint64_t bits(Flags f) { return static_cast<std::uint32_t>(_mm_movemask_epi8(f)); }

    static Vec ones(Vec v) {
        const __m128i d = _mm_sub_epi8(v, splat('0'));
        return _mm_and_si128(d, _mm_cmpeq_epi8(_mm_min_epu8(d, splat(9)), d));
    }
    static Vec add(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
};
