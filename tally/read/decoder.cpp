/*
 * Recognises a byte order mark and turns UTF-16 bytes into UTF-8 in a fixed buffer. Bytes are
 * joined into units, units into code points, and these are written out as UTF-8. A cut unit or
 * surrogate pair is kept in members between calls, so pieces must come in order, with the buffer
 * emptied after each decode and the leftovers settled once at the end.
 */
#include "read/decoder.h"

namespace tally {

namespace {

constexpr std::uint32_t replacement = 0xFFFD;

// Returns whether u is a high (first) or a low (second) surrogate.
bool is_high(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Returns whether the n bytes at p could begin the mark of `size` bytes.
bool begins(const unsigned char* p, std::size_t n, const char* mark, std::size_t size) {
    if (n > size) n = size;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != static_cast<unsigned char>(mark[i])) return false;
    return true;
}

}  // namespace

MarkFound find_mark(const unsigned char* p, std::size_t n, bool all) {
    static const struct {
        const char* bytes;
        std::size_t size;
        Mark mark;
    } marks[] = {{"\xFF\xFE", 2, Mark::utf16le}, {"\xFE\xFF", 2, Mark::utf16be}, {"\xEF\xBB\xBF", 3, Mark::utf8}};
    // A lone FF may still become FF FE, so the answer waits for more bytes, unless these are all
    // there are; then there is no mark. Zero bytes match every mark in the same way.
    bool maybe = false;
    for (const auto& m : marks) {
        if (!begins(p, n, m.bytes, m.size)) continue;
        if (n >= m.size) return {true, m.mark, m.size};
        maybe = true;
    }
    if (maybe && !all) return {false, Mark::none, 0};
    return {true, Mark::none, 0};
}

Decoder::Decoder(Mark mark)
    : utf16_(is_utf16(mark)), little_endian_(mark == Mark::utf16le) {
    if (utf16_) out_ = std::make_unique<char[]>(out_size);
}

const char* Decoder::decode(const char* p, const char* end) {
    const std::ptrdiff_t hi = little_endian_ ? 1 : 0;  // where each unit's high byte is
    const auto byte = [](const char* at) { return static_cast<unsigned char>(*at); };
    // One unit adds at most 6 bytes (U+FFFD for an unpaired high surrogate, then a three-byte
    // character) and the fast path 8, so 8 free bytes are enough for either. With less room it
    // returns early, and the caller must flush before going on.
    while (p < end && used_ + 8 <= out_size) {
        if (has_half_) {
            const unsigned b = byte(p++);
            has_half_ = false;
            unit(static_cast<std::uint16_t>(hi ? half_ | b << 8 : half_ << 8 | b));
            continue;
        }
        // Plain ASCII, eight units at a time: the common case.
        while (high_ == 0 && end - p >= 16 && used_ + 8 <= out_size) {
            // Any high byte that isn't zero, or low byte from 0x80 up, leaves the block to the
            // unit-by-unit path. A waiting high surrogate also keeps this loop out, since the next
            // unit must settle it.
            unsigned bad = 0;
            for (std::ptrdiff_t i = 0; i < 16; i += 2) bad |= byte(p + i + hi) | (byte(p + i + 1 - hi) & 0x80u);
            if (bad != 0) break;
            for (std::ptrdiff_t i = 0; i < 8; ++i) out_[used_ + static_cast<std::size_t>(i)] = p[2 * i + 1 - hi];
            used_ += 8;
            p += 16;
        }
        if (p >= end || used_ + 8 > out_size) break;
        if (end - p == 1) {
            half_ = byte(p++);
            has_half_ = true;
            break;
        }
        const unsigned high = byte(p + hi), low = byte(p + 1 - hi);
        unit(static_cast<std::uint16_t>(high << 8 | low));
        p += 2;
    }
    return p;
}

void Decoder::unit(std::uint16_t u) {
    if (high_ != 0) {
        const std::uint32_t high = high_;
        high_ = 0;
        if (is_low(u)) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            code_point(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00u));
            return;
        }
        // The unit that failed to pair is still handled below: D800 0041 gives U+FFFD, then A.
        code_point(replacement);
    }
    if (is_high(u)) {
        high_ = u;
    } else {
        code_point(is_low(u) ? replacement : u);
    }
}

// Doesn't check for room; callers see to it.
void Decoder::code_point(std::uint32_t c) {
    char* o = out_.get() + used_;
    if (c < 0x80) {
        *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *o++ = static_cast<char>(0xC0 | c >> 6);
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *o++ = static_cast<char>(0xE0 | c >> 12);
        *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | c >> 18);
        *o++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    used_ = static_cast<std::size_t>(o - out_.get());
}

// At the end, a lone high surrogate or an odd byte is no character.
void Decoder::end_units() {
    if (high_ != 0) {
        high_ = 0;
        code_point(replacement);
    }
    if (has_half_) {
        has_half_ = false;
        code_point(replacement);
    }
}

}  // namespace tally
