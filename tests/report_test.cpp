#include "report/report.h"
#include "scan/isas.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

tally::Skipped skipped(std::uint64_t count, std::uint64_t line, const std::string& text, bool cut = false) {
    tally::Skipped s;
    s.count = count;
    s.line = line;
    s.size = text.size();
    s.cut = cut;
    text.copy(s.text.data(), text.size());
    return s;
}

std::string repeated(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

std::string printed(const tally::Counts& counts) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    tally::print_report(counts, f);
    std::string out(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    return out;
}

TEST(Report, LinesForValuesThatOccurAscending) {
    tally::Counts counts{};
    counts[100] = 5000000000;  // past 32 bits
    counts[0] = 1;
    counts[42] = 17;
    EXPECT_EQ(printed(counts), "0 : 1\n42 : 17\n100 : 5000000000\n");
}

TEST(Report, NothingWhenNothingOccurs) { EXPECT_EQ(printed(tally::Counts{}), ""); }

TEST(Report, OpenFailureIsBig5Bytes) {
    EXPECT_EQ(tally::open_failure(), "\xB6\x7D\xC0\xC9\xA5\xA2\xB1\xD1\x3A\x20" "data.txt\n");
}

TEST(Report, SkipNotes) {
    const tally::Skipped none;
    EXPECT_EQ(tally::skip_notes(none, none), "");
    EXPECT_EQ(tally::skip_notes(skipped(1, 3, "101"), none),
              "tally: skipped 1 number outside 0..100 (line 3: 101)\n");
    EXPECT_EQ(tally::skip_notes(none, skipped(2, 4, "7.5")),
              "tally: skipped 2 non-integer entries (first on line 4: 7.5)\n");
    EXPECT_EQ(tally::skip_notes(skipped(5, 9, "-1"), skipped(1, 1, "x")),
              "tally: skipped 5 numbers outside 0..100 (first on line 9: -1)\n"
              "tally: skipped 1 non-integer entry (line 1: x)\n");
}

// Checks that every line of `text`, which ends with a line break, fits 79
// columns.
void expect_lines_fit(const std::string& text) {
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        EXPECT_LE(end - at, 79u) << text.substr(at, end - at);
    }
}

// The first skipped entry's text is cut to what its count and line leave
// of 79 columns, after a whole byte as shown; where they leave fewer than
// 10 and it needs more, the note breaks before the parenthesis.
TEST(Report, SkipNotesFitTheirLines) {
    constexpr std::uint64_t most = UINT64_MAX;  // 20 digits
    const std::string escapes = repeated("\x1B", 40);
    struct {
        const char* name;
        bool out_of_range;  // else an entry that is not a number
        tally::Skipped kind;
        std::string want;
    } const cases[] = {
        {"long entry on line 2001", false, skipped(2, 2001, "this-is-a-very-long-entry-that-is-not-a-", true),
         "tally: skipped 2 non-integer entries (first on line 2001: this-is-a-very-lo...)\n"},
        {"long number on line 123457", true, skipped(1, 123457, "1" + std::string(30, '0')),
         "tally: skipped 1 number outside 0..100 (line 123457: 1" + std::string(21, '0') + "...)\n"},
        {"exactly the room", true, skipped(1, 123457, "1" + std::string(24, '0')),
         "tally: skipped 1 number outside 0..100 (line 123457: 1" + std::string(24, '0') + ")\n"},
        {"a byte more than the room", true, skipped(1, 123457, "1" + std::string(25, '0')),
         "tally: skipped 1 number outside 0..100 (line 123457: 1" + std::string(21, '0') + "...)\n"},
        {"escapes", false, skipped(1, 1, escapes, true),
         "tally: skipped 1 non-integer entry (line 1: " + repeated("\\x1B", 7) + "...)\n"},
        {"an escape across the last column", false, skipped(1, 1, std::string(29, 'a') + "\x01" "bb"),
         "tally: skipped 1 non-integer entry (line 1: " + std::string(29, 'a') + "...)\n"},
        {"a backslash across the last column", false, skipped(1, 1, std::string(30, 'a') + "\\bbb"),
         "tally: skipped 1 non-integer entry (line 1: " + std::string(30, 'a') + "...)\n"},
        {"20-digit line, 11 columns left", true, skipped(1, most, std::string(40, '9'), true),
         "tally: skipped 1 number outside 0..100 (line 18446744073709551615: 99999999...)\n"},
        {"10 columns left, cut", true, skipped(123456, 123456, "12345678901"),
         "tally: skipped 123456 numbers outside 0..100 (first on line 123456: 1234567...)\n"},
        {"9 columns left, whole", true, skipped(123456, 1234567, "123456789"),
         "tally: skipped 123456 numbers outside 0..100 (first on line 1234567: 123456789)\n"},
        {"9 columns left, too few", true, skipped(123456, 1234567, "1234567890"),
         "tally: skipped 123456 numbers outside 0..100\n"
         "tally: (first on line 1234567: 1234567890)\n"},
        {"the largest count and line", true, skipped(most, most, "101"),
         "tally: skipped 18446744073709551615 numbers outside 0..100\n"
         "tally: (first on line 18446744073709551615: 101)\n"},
        {"the largest count and line, escapes", false, skipped(most, most, escapes, true),
         "tally: skipped 18446744073709551615 non-integer entries\n"
         "tally: (first on line 18446744073709551615: " + repeated("\\x1B", 7) + "...)\n"},
        {"the largest count, 4 columns left", false, skipped(most, 1, std::string(40, 'x'), true),
         "tally: skipped 18446744073709551615 non-integer entries\n"
         "tally: (first on line 1: " + std::string(40, 'x') + "...)\n"},
    };
    const tally::Skipped none;
    for (const auto& c : cases) {
        const std::string note = c.out_of_range ? tally::skip_notes(c.kind, none) : tally::skip_notes(none, c.kind);
        EXPECT_EQ(note, c.want) << c.name;
        expect_lines_fit(note);
    }
}

TEST(Report, ReadFailure) {
    EXPECT_EQ(tally::read_failure("Input/output error"),
              "tally: could not read data.txt to the end: Input/output error\n");
}

TEST(Report, ReasonsOnStandardError) {
    EXPECT_EQ(tally::cannot_open({"No such file or directory"}),
              "tally: cannot open data.txt: No such file or directory\n");
    EXPECT_EQ(tally::write_failure("No space left on device"),
              "tally: could not write to standard output: No space left on device\n");
    EXPECT_EQ(tally::arguments_ignored(), "tally: arguments are ignored; it always reads data.txt in the current folder\n");
}

// An 80-column console wraps a line of 80 characters, and so do some
// terminals: every line of the usage stays within 79, with each platform's
// guide (what its user has to read), or any of up to 78 columns, on its
// last line; and it names TALLY_ISA, which no argument shows.
TEST(Report, UsageFitsEightyColumns) {
    const struct {
        const char* alias;
        const char* guide;
    } platforms[] = {
        {nullptr, "the manual page: man tally, or man -l doc/tally.1 in the source tree"},
        {"/?", "README.txt, in the zip beside tally.exe"},
        {"/?", "the longest guide that fits: 78 columns on a line of its own before the period"},
    };
    for (const auto& p : platforms) {
        const std::string text = tally::usage(p.alias, p.guide);
        ASSERT_EQ(text.back(), '\n');
        const std::size_t last = text.rfind('\n', text.size() - 2) + 1;
        EXPECT_EQ(text.substr(last), std::string(p.guide) + ".\n");
        EXPECT_NE(text.find("\n  TALLY_ISA="), std::string::npos) << text;
        expect_lines_fit(text);
    }
}

// Every note fits a line of an 80-column terminal (79 columns: some wrap
// at the 80th) with what it typically holds: the system's reasons for a
// failed open, read or write; a count and a line of six digits; a shown
// entry of ten bytes; a symbolic link's target of some twenty; an unknown
// TALLY_ISA beside each set of this build, which its note lists.
TEST(Report, NotesFitEightyColumns) {
    const tally::Skipped one = skipped(1, 999999, "1,000.0001");
    const tally::Skipped many = skipped(999999, 999999, "1,000.0001");
    std::vector<std::string> notes = {
        tally::skip_notes(one, one),
        tally::skip_notes(many, many),
        tally::arguments_ignored(),
        tally::data_after_ctrl_z(999999),
        tally::file_shrank(),
        tally::cannot_open({"broken symbolic link", "../numbers/2024.txt"}),
        tally::unknown_option("--an-option-of-a-later-version=with-its-value"),
    };
    std::vector<std::string> names;
    for (const tally::scan::Isa& isa : tally::scan::isas()) names.emplace_back(isa.name);
    for (const std::string& used : names) notes.push_back(tally::unknown_isa("an instruction set of the future", names, used.c_str()));
    for (int error : {EIO, ENOENT, EACCES, EISDIR, ELOOP, ENXIO, EPERM, ENOMEM, EMFILE, ENFILE, ENODEV, ESTALE,
                      ENOTCONN, ETIMEDOUT, EROFS, ENOSPC, EDQUOT, EFBIG, EPIPE, EAGAIN, EINTR, EINVAL}) {
        notes.push_back(tally::cannot_open({std::strerror(error)}));
        notes.push_back(tally::read_failure(std::strerror(error)));
        notes.push_back(tally::write_failure(std::strerror(error)));
    }
    for (const std::string& note : notes) {
        ASSERT_EQ(note.back(), '\n');
        expect_lines_fit(note);
    }
}

// The system's reason for a failed open, read or write is shown safe for a
// terminal (a system may give it in UTF-8) and cut to what its line leaves
// of 79 columns: 50 after "cannot open data.txt: ", 36 after the read's
// and the write's words.
TEST(Report, ReasonsFitTheirLines) {
    using Note = std::string (*)(const char*);
    const Note cannot_open = [](const char* reason) { return tally::cannot_open({reason}); };
    const std::string opening = "tally: cannot open data.txt: ";
    const std::string reading = "tally: could not read data.txt to the end: ";
    const std::string writing = "tally: could not write to standard output: ";
    const struct {
        Note note;
        std::string before;
        std::string reason;
        std::string shown;
    } rows[] = {
        {cannot_open, opening, std::string(50, 'o'), std::string(50, 'o')},
        {cannot_open, opening, std::string(51, 'o'), std::string(47, 'o') + "..."},
        {tally::read_failure, reading, std::string(36, 'r'), std::string(36, 'r')},
        {tally::read_failure, reading, std::string(37, 'r'), std::string(33, 'r') + "..."},
        {tally::read_failure, reading, "Value too large for defined data type", "Value too large for defined data ..."},
        {tally::read_failure, reading, "Acc\xC3\xA8s refus\xC3\xA9", "Acc\\xC3\\xA8s refus\\xC3\\xA9"},
        {tally::write_failure, writing, "Cannot send after transport endpoint shutdown", "Cannot send after transport endpo..."},
        {tally::write_failure, writing, "\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
    };
    for (const auto& row : rows) {
        const std::string note = row.note(row.reason.c_str());
        EXPECT_EQ(note, row.before + row.shown + "\n") << row.reason;
        expect_lines_fit(note);
    }
}

// A broken symbolic link's target is shown safe and cut to the 24 columns
// its line leaves, after a whole byte as shown, with "..." where it was cut
// before (read up to a bound) or now; a reason too long for both leaves the
// target room for "..." at least.
TEST(Report, BrokenLinkFitsItsLine) {
    const std::string before = "tally: cannot open data.txt: broken symbolic link (to ";
    const struct {
        const char* name;
        tally::OpenFailure why;
        std::string want;
    } rows[] = {
        {"short", {"broken symbolic link", "missing.txt"}, before + "missing.txt)\n"},
        {"exactly the room", {"broken symbolic link", std::string(24, 't')}, before + std::string(24, 't') + ")\n"},
        {"a byte more", {"broken symbolic link", std::string(25, 't')}, before + std::string(21, 't') + "...)\n"},
        {"cut when read", {"broken symbolic link", std::string(24, 't'), true}, before + std::string(21, 't') + "...)\n"},
        {"escapes, cut between them", {"broken symbolic link", "\x1B[2J\x1B]0;gone\x07.txt"},
         before + "\\x1B[2J\\x1B]0;gone...)\n"},
        {"a backslash doubled", {"broken symbolic link", "a\\x01"}, before + "a\\\\x01)\n"},
        {"a reason of a line", {std::string(79, 'r'), std::string(10, 't')},
         "tally: cannot open data.txt: " + std::string(38, 'r') + "... (to ...)\n"},
    };
    for (const auto& row : rows) {
        const std::string note = tally::cannot_open(row.why);
        EXPECT_EQ(note, row.want) << row.name;
        expect_lines_fit(note);
    }
}

// An unknown TALLY_ISA is shown as typed but safe, cut to what its line
// leaves beside the name of the set used (a backslash doubled, so that a
// typed \x01 reads apart from the byte 0x01), and the sets' names follow.
TEST(Report, UnknownIsaFitsItsLine) {
    const std::string before = "tally: TALLY_ISA=";
    const std::string after = " names no instruction set; using ";
    const std::vector<std::string> names = {"portable", "swar", "sse2", "ssse3", "avx2", "avx512"};
    const std::string list = "tally: TALLY_ISA may name: portable, swar, sse2, ssse3, avx2, avx512\n";
    for (const std::string& used : names) {
        const std::size_t room = 79 - before.size() - after.size() - used.size();
        const struct {
            std::string value;
            std::string shown;
        } rows[] = {
            {"Avx9\x1b", "Avx9\\x1B"},
            {"\\x01", "\\\\x01"},
            {std::string(room, 'x'), std::string(room, 'x')},
            {std::string(room + 1, 'x'), std::string(room - 3, 'x') + "..."},
            {std::string(room, '\x1b'), repeated("\\x1B", (room - 3) / 4) + "..."},
        };
        for (const auto& row : rows) {
            const std::string note = tally::unknown_isa(row.value.c_str(), names, used.c_str());
            EXPECT_EQ(note, before + row.shown + after + used + "\n" + list) << used << ": " << row.shown;
            expect_lines_fit(note);
        }
    }
}

// An option the program doesn't know is named, safe for the terminal and
// cut to fit, and --help pointed to.
TEST(Report, UnknownOptionIsNamed) {
    const struct {
        std::string word;
        std::string shown;
    } rows[] = {
        {"-V", "-V"},
        {"--Help", "--Help"},
        {"/x", "/x"},
        {"-\x1b[2J", "-\\x1B[2J"},
        {"--\\x01", "--\\\\x01"},
        {"--" + std::string(37, 'a'), "--" + std::string(37, 'a')},  // 39 columns: the room
        {"--" + std::string(38, 'a'), "--" + std::string(34, 'a') + "..."},
        {"-" + std::string(100, '\xFF'), "-" + repeated("\\xFF", 8) + "..."},
    };
    for (const auto& row : rows) {
        const std::string note = tally::unknown_option(row.word);
        EXPECT_EQ(note, "tally: unknown option " + row.shown + "; see tally --help\n") << row.shown;
        expect_lines_fit(note);
    }
}

TEST(Report, PutGivesTheErrorOfAFailedWrite) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(tally::put("1 : 1\n", full), ENOSPC);
    tally::Counts counts{};
    counts[1] = 1;
    counts[2] = 1;
    EXPECT_EQ(tally::print_report(counts, full), ENOSPC);
    std::fclose(full);
    std::FILE* fine = std::tmpfile();
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(tally::put("1 : 1\n", fine), 0);
    std::fclose(fine);
}

// A stream whose first write fails with ENOSPC, as a full disk does, and
// whose later writes work, as once room is made.
std::FILE* first_write_fails(std::string& written) {
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
        auto& out = *static_cast<std::string*>(cookie);
        if (out.empty()) {
            out = "(failed)";
            errno = ENOSPC;
            return -1;
        }
        out.append(data, size);
        return static_cast<ssize_t>(size);
    };
    return fopencookie(&written, "w", io);
}

// A report with a line lost is a wrong report, whatever came after it:
// the error told is that of the first write that failed.
TEST(Report, FirstFailedWriteOfTheReportIsTold) {
    std::string written;
    std::FILE* out = first_write_fails(written);
    ASSERT_NE(out, nullptr);
    tally::Counts counts{};
    counts[1] = 1;
    counts[2] = 1;
    EXPECT_EQ(tally::print_report(counts, out), ENOSPC);
    std::fclose(out);
    EXPECT_NE(written.find("2 : 1\n"), std::string::npos) << "the later write should have worked: " << written;
}

TEST(Report, ShownTextIsSafeForATerminal) {
    struct {
        std::string text;
        bool cut;
        std::string want;
    } const cases[] = {
        {"7.5", false, "7.5"},
        {"~!\"#", false, "~!\"#"},
        {"old data.txt", false, "old data.txt"},  // a space is printable
        {"a\\x1B", false, "a\\\\x1B"},  // a literal backslash can't pass for an escape
        {"\x1B[2J", false, "\\x1B[2J"},
        {"\0\x7F\x80\xFF"s, false, "\\x00\\x7F\\x80\\xFF"},
        {"\xE4\xB8\x80", false, "\\xE4\\xB8\\x80"},
        {std::string(40, '9'), true, std::string(40, '9') + "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(tally::fitted_text(c.text.data(), c.text.size(), c.cut, 200), c.want) << c.want;
}

// Cut to the columns given, after a whole byte as shown: never inside a
// \xNN nor between the two backslashes of one, with "..." after the cut.
TEST(Report, FittedTextCutsBetweenWholeBytes) {
    struct {
        std::string text;
        bool cut;
        std::size_t columns;
        std::string want;
    } const cases[] = {
        {"abcdef", false, 6, "abcdef"},  // exactly the room
        {"abcdefg", false, 6, "abc..."},
        {"ab\x01", false, 6, "ab\\x01"},  // the escape ends on the last column
        {"ab\x01" "c", false, 6, "ab..."},  // "ab\x0..." would cut it
        {"a\\b", false, 4, "a\\\\b"},
        {"a\\bc", false, 4, "a..."},  // "a\..." would show half of "\\"
        {"abc", true, 6, "abc..."},   // cut before, fits now: still "..."
        {"abcd", true, 6, "abc..."},
        {"\x1B\x1B\x1B", false, 10, "\\x1B..."},
        {"\x1B\x1B\x1B", false, 12, "\\x1B\\x1B\\x1B"},
        {"", true, 3, "..."},
    };
    for (const auto& c : cases) {
        const std::string shown = tally::fitted_text(c.text.data(), c.text.size(), c.cut, c.columns);
        EXPECT_EQ(shown, c.want) << c.want;
        EXPECT_LE(shown.size(), c.columns) << c.want;
    }
}

}  // namespace
