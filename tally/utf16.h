// Files that start with a UTF-16 byte order mark (FF FE little-endian,
// FE FF big-endian) are counted as the same text in UTF-8: this sits in
// front of the counter and turns such a file's bytes into UTF-8 as they
// come, in pieces of any size (an odd byte or a surrogate pair may be cut
// anywhere). The mark itself becomes the UTF-8 mark, which the counter
// skips. Any other file passes through untouched, without a copy. No I/O.
//
// A lone surrogate, or a byte left over at the end, becomes U+FFFD: not
// ASCII, so the entry holding it is not a number, and it shows in a note.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tally {

class Utf16 {
public:
    static constexpr std::size_t out_size = 1 << 14;

    // Gives the sink (anything with feed(const char*, std::size_t), such as
    // the Counter) the bytes to count for this piece of the file.
    template <class Sink>
    void feed(const char* data, std::size_t size, Sink& sink);

    // The file has ended: gives the sink whatever is still held back.
    template <class Sink>
    void finish(Sink& sink);

    bool decoding() const { return order_ == Order::little || order_ == Order::big; }

private:
    enum class Order { unknown, none, little, big };

    const char* detect(const char* p, const char* end);
    const char* decode(const char* p, const char* end);
    void unit(std::uint16_t u);
    void code_point(std::uint32_t c);
    void end_units();

    template <class Sink>
    void flush(Sink& sink) {
        if (used_ > 0) sink.feed(out_, used_);
        used_ = 0;
    }

    Order order_ = Order::unknown;
    unsigned char first_ = 0;        // the first byte, while the second is awaited
    bool has_first_ = false;
    unsigned char half_ = 0;         // a unit's first byte, cut from its second
    bool has_half_ = false;
    std::uint16_t high_ = 0;         // a high surrogate awaiting its low one, or 0
    std::size_t used_ = 0;
    char out_[out_size];
};

template <class Sink>
void Utf16::feed(const char* data, std::size_t size, Sink& sink) {
    const char* p = data;
    const char* end = data + size;
    if (order_ == Order::unknown) p = detect(p, end);
    if (order_ == Order::none) {
        flush(sink);
        if (p < end) sink.feed(p, static_cast<std::size_t>(end - p));
        return;
    }
    while (p < end) {
        p = decode(p, end);
        flush(sink);
    }
    flush(sink);
}

template <class Sink>
void Utf16::finish(Sink& sink) {
    end_units();
    flush(sink);
}

}  // namespace tally
