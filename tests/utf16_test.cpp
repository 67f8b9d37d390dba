/*
 * Checks a streaming decoder that turns marked UTF-16 of either byte order into UTF-8 and passes
 * other data through unchanged. Input is pushed in pieces with feed, which hands bytes on to a
 * sink; finish then ends the stream. A table of short inputs is run through every pair of cut
 * points, a longer text goes through in several piece sizes, and the last test puts the real
 * counter in place of the collecting sink.
 */
#include "counter.h"
#include "utf16.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// Takes the counter's place as a sink, with the same feed call. Appending by length keeps the NUL
// bytes that some cases expect.
struct Collect {
    std::string bytes;
    void feed(const char* p, std::size_t n) { bytes.append(p, n); }
};

// The bytes the counter gets for data fed in the given pieces.
std::string decoded(const std::string& data, std::size_t cut1, std::size_t cut2) {
    tally::Utf16 text;
    Collect sink;
    text.feed(data.data(), cut1, sink);
    // Needs cut1 <= cut2 <= data.size(), since the unsigned subtractions would wrap otherwise.
    text.feed(data.data() + cut1, cut2 - cut1, sink);
    text.feed(data.data() + cut2, data.size() - cut2, sink);
    // A lone 0xFF, half a unit or a high surrogate with nothing after it can be judged only once
    // the input is known to be over.
    text.finish(sink);
    return sink.bytes;
}

// Text of ASCII as UTF-16 of the given order, with its mark.
std::string utf16(const std::string& ascii, bool little) {
    std::string s = little ? "\xFF\xFE" : "\xFE\xFF";
    // The braces build a string of two characters; parentheses would mean a count and a fill
    // character.
    for (char c : ascii) s += little ? std::string{c, '\0'} : std::string{'\0', c};
    return s;
}

// A recognized mark is not dropped but comes out as this. It must be defined above the table,
// whose initializers use it.
const std::string bom = "\xEF\xBB\xBF";
// Expected once for each unpaired surrogate and for an odd byte at the end.
const std::string fffd = "\xEF\xBF\xBD";

struct Case {
    const char* name;
    std::string data;
    std::string want;
};

// The s suffix keeps embedded NULs, where a plain literal would end. In le_surrogate_pair, D83D
// DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, or F0 9F 98 80.
const Case cases[] = {
    {"empty", "", ""},
    {"lone_ff", "\xFF", "\xFF"},
    {"lone_fe", "\xFE", "\xFE"},
    {"not_a_mark", "\xFF\x31 2", "\xFF\x31 2"},
    {"no_mark", "12 7\r\n", "12 7\r\n"},
    {"ascii_utf16_without_mark", "1\0 \0"s, "1\0 \0"s},
    {"mark_not_at_start", "1\xFF\xFE\x32\0"s, "1\xFF\xFE\x32\0"s},
    {"utf8_mark", "\xEF\xBB\xBF" "5", "\xEF\xBB\xBF" "5"},
    {"only_mark_le", "\xFF\xFE", bom},
    {"only_mark_be", "\xFE\xFF", bom},
    {"le_crlf", utf16("1 2\r\n30\r\n", true), bom + "1 2\r\n30\r\n"},
    {"be_crlf", utf16("1 2\r\n30\r\n", false), bom + "1 2\r\n30\r\n"},
    {"le_long_ascii", utf16("100 +7 -0\t42\r\n17 99 x\n", true), bom + "100 +7 -0\t42\r\n17 99 x\n"},
    {"le_two_and_three_bytes", "\xFF\xFE\xE9\x00 \x00\x00\x4E"s, bom + "\xC3\xA9 \xE4\xB8\x80"},
    {"be_two_and_three_bytes", "\xFE\xFF\x00\xE9\x00 \x4E\x00"s, bom + "\xC3\xA9 \xE4\xB8\x80"},
    {"le_surrogate_pair", "\xFF\xFE\x3D\xD8\x00\xDE\x37\x00"s, bom + "\xF0\x9F\x98\x80" "7"},
    {"be_surrogate_pair", "\xFE\xFF\xD8\x3D\xDE\x00\x00\x37"s, bom + "\xF0\x9F\x98\x80" "7"},
    {"lone_high_then_ascii", "\xFF\xFE\x00\xD8\x31\x00"s, bom + fffd + "1"},
    {"lone_low", "\xFF\xFE\x00\xDC\x31\x00"s, bom + fffd + "1"},
    {"high_at_end", "\xFF\xFE\x31\x00\x00\xD8"s, bom + "1" + fffd},
    {"high_high_low", "\xFF\xFE\x00\xD8\x00\xD8\x00\xDC"s, bom + fffd + "\xF0\x90\x80\x80"},
    {"odd_byte_at_end", "\xFF\xFE\x31\x00\x32"s, bom + "1" + fffd},
    {"mark_counts_once", "\xFF\xFE\xFF\xFE\x31\x00"s, bom + bom + "1"},
    {"other_order_mark_is_a_character", "\xFF\xFE\xFE\xFF"s, bom + "\xEF\xBF\xBE"},
    {"nul_and_ctrl_z", "\xFF\xFE\x00\x00\x1A\x00"s, bom + "\0\x1A"s},
    {"ascii_run_then_non_ascii", utf16("12345678901234567", true) + "\xE9\x00"s,
     bom + "12345678901234567\xC3\xA9"},
};

// GoogleTest calls this to describe a parameter, so messages show the case's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Utf16Cuts : public testing::TestWithParam<Case> {};

// Every way of cutting the data into three pieces gives the same bytes.
TEST_P(Utf16Cuts, SameBytesWhereverCut) {
    const Case& c = GetParam();
    // Both bounds are inclusive, so empty pieces are tried too: 4 bytes give 15 pairs of cuts.
    for (std::size_t i = 0; i <= c.data.size(); ++i)
        for (std::size_t j = i; j <= c.data.size(); ++j)
            ASSERT_EQ(decoded(c.data, i, j), c.want) << "cut at " << i << " and " << j;
}

// Names become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, Utf16Cuts, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Longer than the decoder's own buffer, fed in pieces of odd sizes.
TEST(Utf16, LongerThanItsBuffer) {
    std::string text;
    for (int i = 0; text.size() < 3 * tally::Utf16::out_size; ++i)
        text += std::to_string(i % 150) + (i % 7 ? " " : "\xC3\xA9\r\n");
    std::string data = "\xFE\xFF";
    for (std::size_t i = 0; i < text.size(); ++i) {  // é is the only non-ASCII
        if (text[i] == '\xC3') {
            data += "\x00\xE9"s;
            // Skips 0xA9, as both UTF-8 bytes came from the one unit 00 E9.
            ++i;
        } else {
            data += std::string{'\0', text[i]};
        }
    }
    // The odd sizes split units across calls, and 1 splits the mark as well; the last size feeds
    // everything at once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4093}, data.size()}) {
        tally::Utf16 decoder;
        Collect sink;
        for (std::size_t at = 0; at < data.size(); at += piece)
            decoder.feed(data.data() + at, std::min(piece, data.size() - at), sink);
        decoder.finish(sink);
        ASSERT_EQ(sink.bytes, bom + text) << "pieces of " << piece;
    }
}

// Through the counter: the counts and notes of the same text in UTF-8.
TEST(Utf16, CountsAsTheSameTextInUtf8) {
    const std::string text = "7 7 100\r\n101 x\r\n-0 \xC3\xA9";
    std::string data = "\xFF\xFE";
    for (char c : "7 7 100\r\n101 x\r\n-0 ") data += std::string{c, '\0'};
    data.resize(data.size() - 2);  // the literal's NUL
    data += "\xE9\x00"s;
    tally::Utf16 decoder;
    tally::Counter counter;
    decoder.feed(data.data(), data.size(), counter);
    // Comes before the counter's own finish, because the decoder may still have bytes to hand it.
    decoder.finish(counter);
    counter.finish();
    tally::Counter plain;
    plain.feed(text.data(), text.size());
    plain.finish();
    // Only the decoded stream starts with a UTF-8 mark, so equality also requires that the mark
    // not spoil the first 7.
    EXPECT_EQ(counter.counts(), plain.counts());
    EXPECT_EQ(counter.out_of_range().count, 1u);
    EXPECT_EQ(counter.out_of_range().line, plain.out_of_range().line);
    EXPECT_EQ(counter.invalid().count, 2u);
    EXPECT_EQ(counter.invalid().line, plain.invalid().line);
}

}  // namespace
