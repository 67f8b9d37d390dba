#include "counter_cases.h"
#include "read/decoder.h"
#include "read/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

struct Collect {
    std::string bytes;
    void feed(const char* p, std::size_t n) { bytes.append(p, n); }
};

// A stream whose reads end at the given cuts, as a pipe's may.
class Pieces : public tally::Source {
public:
    Pieces(const std::string& data, std::vector<std::size_t> cuts) : data_(data), cuts_(std::move(cuts)) {}
    long read(char* buffer, std::size_t size) override {
        std::size_t end = data_.size();
        for (std::size_t cut : cuts_)
            if (cut > at_) end = std::min(end, cut);
        const std::size_t n = std::min(size, end - at_);
        data_.copy(buffer, n, at_);
        at_ += n;
        return static_cast<long>(n);
    }
    long read_at(char*, std::size_t, std::uint64_t) override { return -1; }
    int error() override { return 0; }
    std::optional<std::uint64_t> size() override { return std::nullopt; }

private:
    const std::string& data_;
    std::vector<std::size_t> cuts_;
    std::size_t at_ = 0;
};

// The bytes the counter gets for data read in pieces that end at the
// cuts: the mark found from the first reads, the rest decoded as it comes.
std::string decoded(const std::string& data, std::size_t cut1, std::size_t cut2) {
    Pieces stream(data, {cut1, cut2});
    const tally::Opening opening = tally::read_opening(stream, std::nullopt);
    tally::Decoder text(opening.mark.mark);
    Collect sink;
    text.feed(opening.bytes + opening.mark.size, opening.size - opening.mark.size, sink);
    char piece[64];
    for (long n; (n = stream.read(piece, sizeof piece)) > 0;) text.feed(piece, static_cast<std::size_t>(n), sink);
    text.end_text(sink);
    return sink.bytes;
}

// Text of ASCII as UTF-16 of the given order, with its mark.
std::string utf16(const std::string& ascii, bool little) {
    std::string s = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) s += little ? std::string{c, '\0'} : std::string{'\0', c};
    return s;
}

const std::string fffd = "\xEF\xBF\xBD";

struct Case {
    const char* name;
    std::string data;
    std::string want;
};

// The marks are dropped; a second one is data.
const Case cases[] = {
    {"empty", "", ""},
    {"lone_ff", "\xFF", "\xFF"},
    {"lone_fe", "\xFE", "\xFE"},
    {"not_a_mark", "\xFF\x31 2", "\xFF\x31 2"},
    {"no_mark", "12 7\r\n", "12 7\r\n"},
    {"ascii_utf16_without_mark", "1\0 \0"s, "1\0 \0"s},
    {"mark_not_at_start", "1\xFF\xFE\x32\0"s, "1\xFF\xFE\x32\0"s},
    {"utf8_mark", "\xEF\xBB\xBF" "5", "5"},
    {"utf8_mark_alone", "\xEF\xBB\xBF", ""},
    {"utf8_mark_twice", "\xEF\xBB\xBF\xEF\xBB\xBF" "5", "\xEF\xBB\xBF" "5"},
    {"utf8_mark_begun", "\xEF\xBB", "\xEF\xBB"},
    {"utf8_mark_begun_then_digit", "\xEF" "5 6", "\xEF" "5 6"},
    {"utf8_mark_not_at_start", " \xEF\xBB\xBF", " \xEF\xBB\xBF"},
    {"only_mark_le", "\xFF\xFE", ""},
    {"only_mark_be", "\xFE\xFF", ""},
    {"le_crlf", utf16("1 2\r\n30\r\n", true), "1 2\r\n30\r\n"},
    {"be_crlf", utf16("1 2\r\n30\r\n", false), "1 2\r\n30\r\n"},
    {"le_long_ascii", utf16("100 +7 -0\t42\r\n17 99 x\n", true), "100 +7 -0\t42\r\n17 99 x\n"},
    {"le_two_and_three_bytes", "\xFF\xFE\xE9\x00 \x00\x00\x4E"s, "\xC3\xA9 \xE4\xB8\x80"},
    {"be_two_and_three_bytes", "\xFE\xFF\x00\xE9\x00 \x4E\x00"s, "\xC3\xA9 \xE4\xB8\x80"},
    // The last code point of each length in UTF-8, and the first of the next.
    {"le_edges_of_each_length", "\xFF\xFE\x7F\x00\x80\x00\xFF\x07\x00\x08\xFF\xFF"s,
     "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    {"le_highest_surrogate_pair", "\xFF\xFE\xFF\xDB\xFF\xDF"s, "\xF4\x8F\xBF\xBF"},
    {"le_surrogate_pair", "\xFF\xFE\x3D\xD8\x00\xDE\x37\x00"s, "\xF0\x9F\x98\x80" "7"},
    {"be_surrogate_pair", "\xFE\xFF\xD8\x3D\xDE\x00\x00\x37"s, "\xF0\x9F\x98\x80" "7"},
    {"lone_high_then_ascii", "\xFF\xFE\x00\xD8\x31\x00"s, fffd + "1"},
    // Enough ASCII after it for eight units at a time.
    {"lone_high_then_long_ascii", "\xFF\xFE\x00\xD8"s + utf16(" 1 2 3 4 5\n", true).substr(2), fffd + " 1 2 3 4 5\n"},
    {"lone_low", "\xFF\xFE\x00\xDC\x31\x00"s, fffd + "1"},
    {"high_at_end", "\xFF\xFE\x31\x00\x00\xD8"s, "1" + fffd},
    {"high_high_low", "\xFF\xFE\x00\xD8\x00\xD8\x00\xDC"s, fffd + "\xF0\x90\x80\x80"},
    {"odd_byte_at_end", "\xFF\xFE\x31\x00\x32"s, "1" + fffd},
    {"second_mark_is_data", "\xFF\xFE\xFF\xFE\x31\x00"s, "\xEF\xBB\xBF" "1"},
    {"other_order_mark_is_a_character", "\xFF\xFE\xFE\xFF"s, "\xEF\xBF\xBE"},
    {"nul_and_ctrl_z", "\xFF\xFE\x00\x00\x1A\x00"s, "\0\x1A"s},
    {"ascii_run_then_non_ascii", utf16("12345678901234567", true) + "\xE9\x00"s, "12345678901234567\xC3\xA9"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DecoderCuts : public testing::TestWithParam<Case> {};

// Every way of cutting the data into three pieces gives the same bytes.
TEST_P(DecoderCuts, Anywhere) {
    const Case& c = GetParam();
    for (std::size_t i = 0; i <= c.data.size(); ++i)
        for (std::size_t j = i; j <= c.data.size(); ++j)
            ASSERT_EQ(decoded(c.data, i, j), c.want) << "cut at " << i << " and " << j;
}

INSTANTIATE_TEST_SUITE_P(, DecoderCuts, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Longer than the decoder's own buffer, fed in pieces of odd sizes.
TEST(Decoder, LongerThanItsBuffer) {
    std::string text;
    for (int i = 0; text.size() < 3 * tally::Decoder::out_size; ++i)
        text += std::to_string(i % 150) + (i % 7 ? " " : "\xC3\xA9\r\n");
    std::string data;  // after the mark, big-endian
    for (std::size_t i = 0; i < text.size(); ++i) {  // é is the only non-ASCII
        if (text[i] == '\xC3') {
            data += "\x00\xE9"s;
            ++i;
        } else {
            data += std::string{'\0', text[i]};
        }
    }
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4093}, data.size()}) {
        tally::Decoder decoder(tally::Mark::utf16be);
        Collect sink;
        for (std::size_t at = 0; at < data.size(); at += piece)
            decoder.feed(data.data() + at, std::min(piece, data.size() - at), sink);
        decoder.end_text(sink);
        ASSERT_EQ(sink.bytes, text) << "pieces of " << piece;
    }
}

// Through the counter: the counts and notes of the same text in UTF-8.
TEST(Decoder, CountsAsTheSameTextInUtf8) {
    const std::string text = "7 7 100\r\n101 x\r\n-0 \xC3\xA9";
    std::string data;  // after the mark, little-endian
    for (char c : std::string("7 7 100\r\n101 x\r\n-0 ")) data += std::string{c, '\0'};
    data += "\xE9\x00"s;
    tally::InOrder decoded(counter_cases::fastest_scanner(), tally::Mark::utf16le);
    decoded.feed(data.data(), data.size());
    tally::InOrder plain(counter_cases::fastest_scanner(), tally::Mark::none);
    plain.feed(text.data(), text.size());
    const counter_cases::Result got = counter_cases::result_of(decoded.reading(true, counter_cases::no_ending));
    EXPECT_EQ(got, counter_cases::result_of(plain.reading(true, counter_cases::no_ending)));
    EXPECT_EQ(got.range.count, 1u);
    EXPECT_EQ(got.invalid.count, 2u);
}

}  // namespace
