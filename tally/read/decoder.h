// Byte order marks, and what the counter is given for a file's bytes read
// in order. A UTF-8 mark (EF BB BF) at the very start is dropped. A file
// that starts with a UTF-16 mark (FF FE little-endian, FE FF big-endian) is
// counted as the same text in UTF-8, without its mark: this turns its bytes
// into UTF-8 as they come, in pieces of any size (a mark, an odd byte or a
// surrogate pair may be cut anywhere). Any other file passes through
// untouched, without a copy. No I/O.
//
// A lone surrogate, or a byte left over at the end, becomes U+FFFD: not
// ASCII, so the entry holding it is not a number, and it shows in a note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tally {

enum class Mark { none, utf8, utf16le, utf16be };

struct MarkFound {
    bool known;         // false: the bytes so far begin a mark, and more may follow
    Mark mark;
    std::size_t size;  // its bytes
};

// The mark a file begins with, from its first n bytes; `all` when these
// are all the file holds.
MarkFound find_mark(const unsigned char* p, std::size_t n, bool all);

class Decoder {
public:
    static constexpr std::size_t out_size = 1 << 14;

    // Gives the sink (anything with feed(const char*, std::size_t), such as
    // the Counter) the bytes to count for this piece of the file.
    template <class Sink>
    void feed(const char* data, std::size_t size, Sink& sink);

    // The file has ended: gives the sink whatever is still held back.
    template <class Sink>
    void finish(Sink& sink);

private:
    const char* detect(const char* p, const char* end, bool all);
    const char* decode(const char* p, const char* end);
    void unit(std::uint16_t u);
    void code_point(std::uint32_t c);
    void end_units();

    // Gives the sink what was decoded, and held bytes that were no mark.
    template <class Sink>
    void flush(Sink& sink) {
        if (used_ > 0) sink.feed(out_.get(), used_);
        used_ = 0;
        if (known_ && held_size_ > given_) sink.feed(reinterpret_cast<const char*>(held_) + given_, held_size_ - given_);
        given_ = held_size_;
    }

    bool decoding() const { return mark_ == Mark::utf16le || mark_ == Mark::utf16be; }

    bool known_ = false;              // the mark, if any, has been seen
    Mark mark_ = Mark::none;
    unsigned char held_[3] = {};     // the first bytes, while they may begin a mark
    std::size_t held_size_ = 0;
    std::size_t given_ = 0;          // of those, given to the sink or dropped as the mark
    unsigned char half_ = 0;         // a unit's first byte, cut from its second
    bool has_half_ = false;
    std::uint16_t high_ = 0;         // a high surrogate awaiting its low one, or 0
    std::size_t used_ = 0;
    std::unique_ptr<char[]> out_;    // the UTF-8 of UTF-16, when there is a UTF-16 mark
};

template <class Sink>
void Decoder::feed(const char* data, std::size_t size, Sink& sink) {
    const char* p = data;
    const char* end = data + size;
    if (!known_) p = detect(p, end, false);
    if (!decoding()) {
        flush(sink);
        if (p < end) sink.feed(p, static_cast<std::size_t>(end - p));
        return;
    }
    while (p < end) {
        p = decode(p, end);
        flush(sink);
    }
}

template <class Sink>
void Decoder::finish(Sink& sink) {
    if (!known_) detect(nullptr, nullptr, true);
    end_units();
    flush(sink);
}

}  // namespace tally
