/*
 * Turns UTF-16 bytes into UTF-8 in a fixed buffer, keeping enough state between calls for the
 * input to be cut at any byte. Once detect has settled the byte order, decode pairs bytes into
 * units, unit joins surrogates, and code_point appends the result at used_. Only decode checks for
 * room, so the buffer has to be flushed between calls. end_units comes last and gives out what is
 * still held.
 */
#include "utf16.h"

namespace tally {

namespace {

constexpr std::uint32_t replacement = 0xFFFD;

bool is_high(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// Waits for the first two bytes; anything but a UTF-16 mark passes as it is.
const char* Utf16::detect(const char* p, const char* end) {
    while (p < end && order_ == Order::unknown) {
        const auto c = static_cast<unsigned char>(*p);
        if (!has_first_) {
            if (c != 0xFF && c != 0xFE) {
                order_ = Order::none;
                return p;
            }
            first_ = c;
            has_first_ = true;
            ++p;
            continue;
        }
        // Cleared on both outcomes, or end_units would give the byte out a second time.
        has_first_ = false;
        if (first_ == 0xFF && c == 0xFE) {
            order_ = Order::little;
        } else if (first_ == 0xFE && c == 0xFF) {
            order_ = Order::big;
        } else {
            order_ = Order::none;
            // For FF 41, FF goes to the buffer and 41 stays unread at p; feed flushes before
            // passing on the rest, which keeps them in order.
            out_[used_++] = static_cast<char>(first_);  // held back: give it now
            return p;
        }
        code_point(0xFEFF);
        return p + 1;
    }
    return p;
}

const char* Utf16::decode(const char* p, const char* end) {
    const std::ptrdiff_t hi = order_ == Order::little ? 1 : 0;  // where each unit's high byte is
    const auto byte = [](const char* at) { return static_cast<unsigned char>(*at); };
    // Eight free bytes cover the worst case of one step: eight ASCII units, or a replacement and
    // another three-byte character from one unit.
    while (p < end && used_ + 8 <= out_size) {
        if (has_half_) {
            const unsigned b = byte(p++);
            has_half_ = false;
            unit(static_cast<std::uint16_t>(hi ? half_ | b << 8 : half_ << 8 | b));
            continue;
        }
        // Plain ASCII, eight units at a time: the common case.
        while (high_ == 0 && end - p >= 16 && used_ + 8 <= out_size) {
            unsigned bad = 0;
            for (std::ptrdiff_t i = 0; i < 16; i += 2) bad |= byte(p + i + hi) | (byte(p + i + 1 - hi) & 0x80u);
            if (bad != 0) break;
            for (std::ptrdiff_t i = 0; i < 8; ++i) out_[used_ + static_cast<std::size_t>(i)] = p[2 * i + 1 - hi];
            used_ += 8;
            p += 16;
        }
        // The fast loop may have used up the input or the room, and the reads below need both.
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

void Utf16::unit(std::uint16_t u) {
    if (high_ != 0) {
        const std::uint32_t high = high_;
        high_ = 0;
        if (is_low(u)) {
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code_point(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00u));
            return;
        }
        // Stands for the lone high surrogate only; u itself is still handled below, so D83D 0041
        // gives U+FFFD and then "A".
        code_point(replacement);
    }
    if (is_high(u)) {
        high_ = u;
    } else {
        code_point(is_low(u) ? replacement : u);
    }
}

// Writes one to four bytes without checking for room. E9 becomes C3 A9.
void Utf16::code_point(std::uint32_t c) {
    char* o = out_ + used_;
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
    used_ = static_cast<std::size_t>(o - out_);
}

// The end of the file: a held first byte was no mark; a lone high surrogate
// or an odd byte is no character.
void Utf16::end_units() {
    if (has_first_) {
        out_[used_++] = static_cast<char>(first_);
        has_first_ = false;
        order_ = Order::none;
    }
    // The surrogate came before any odd byte, so it goes first; with both held, two replacements
    // come out.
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
