// Packing the bytes a mask marks with a byte shuffle (SSSE3's, which AVX2
// also has), eight at a time from a table of the 256 shuffles. Included
// inside the anonymous namespace of the files built for those sets.

// For each byte of mask bits, the places of its set bits, in order: the
// shuffle that packs the bytes it marks among eight; and how many.
struct Packing {
    unsigned char places[256][8];
    unsigned char count[256];
};

inline constexpr Packing packing() {
    Packing t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned n = 0;
        for (unsigned i = 0; i < 8; ++i)
            if (m >> i & 1) t.places[m][n++] = static_cast<unsigned char>(i);
        t.count[m] = static_cast<unsigned char>(n);
    }
    return t;
}

inline constexpr Packing shuffles = packing();

// Writes the bytes of `value` that the low 16 bits of `marks` mark, in
// order, from out on, eight at a time; returns where the next go.
inline unsigned char* pack16(__m128i value, std::uint64_t marks, unsigned char* out) {
    for (unsigned i = 0; i < 16; i += 8, marks >>= 8, value = _mm_srli_si128(value, 8)) {
        const unsigned m = marks & 0xFF;
        const __m128i places = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shuffles.places[m]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(value, places));
        out += shuffles.count[m];
    }
    return out;
}
