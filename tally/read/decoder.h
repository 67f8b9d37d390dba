// Byte order marks, and the text of a file with a UTF-16 one turned into
// UTF-8 for the counter. No I/O.
//
// A UTF-8 mark (EF BB BF) at the very start is dropped. A file that starts
// with a UTF-16 mark (FF FE little-endian, FE FF big-endian) is counted as
// the same text in UTF-8, without its mark: the decoder turns its bytes
// into UTF-8 as they come, in pieces of any size (an odd byte or a
// surrogate pair may be cut anywhere). Any other file passes through
// untouched, without a copy. A lone surrogate, or a byte left over at the
// end, becomes U+FFFD: not ASCII, so the entry holding it is not a number,
// and it shows in a note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tally {

enum class Mark { none, utf8, utf16le, utf16be };

struct MarkFound {
    bool known;         // false: the bytes so far begin a mark, and more may follow
    Mark mark;
    std::size_t size;   // its bytes
};

// Returns the mark a file begins with, from its first n bytes; `all` when
// these are all the file holds.
MarkFound find_mark(const unsigned char* p, std::size_t n, bool all);

// Returns whether the mark makes the file UTF-16, to be decoded.
inline bool is_utf16(Mark mark) { return mark == Mark::utf16le || mark == Mark::utf16be; }

// The text after the mark, for the sink (anything with feed(const char*,
// std::size_t), such as the Counter).
class Decoder {
public:
    static constexpr std::size_t out_size = 1 << 14;

    explicit Decoder(Mark mark);  // the file's mark: UTF-16 is decoded, anything else passes

    // Gives the sink the bytes to count for the next piece of the text.
    template <class Sink>
    void feed(const char* data, std::size_t size, Sink& sink);

    // The text has ended: gives the sink whatever is still held back.
    template <class Sink>
    void end_text(Sink& sink);

private:
    // Decodes units from p into out_ until it is nearly full; returns where
    // it stopped.
    const char* decode(const char* p, const char* end);
    // Takes one unit, pairing surrogates.
    void unit(std::uint16_t u);
    // Writes a code point's UTF-8 into out_.
    void code_point(std::uint32_t c);
    // Writes U+FFFD for what is left of a character at the end.
    void end_units();

    // Gives the sink what was decoded.
    template <class Sink>
    void flush(Sink& sink) {
        if (used_ > 0) sink.feed(out_.get(), used_);
        used_ = 0;
    }

    const bool utf16_;
    const bool little_endian_;
    unsigned char half_ = 0;         // a unit's first byte, cut from its second
    bool has_half_ = false;
    std::uint16_t high_ = 0;         // a high surrogate awaiting its low one, or 0
    std::size_t used_ = 0;
    std::unique_ptr<char[]> out_;    // the UTF-8 of UTF-16
};

template <class Sink>
void Decoder::feed(const char* data, std::size_t size, Sink& sink) {
    if (!utf16_) {
        if (size > 0) sink.feed(data, size);
        return;
    }
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
        p = decode(p, end);
        flush(sink);
    }
}

template <class Sink>
void Decoder::end_text(Sink& sink) {
    if (!utf16_) return;
    end_units();
    flush(sink);
}

}  // namespace tally
