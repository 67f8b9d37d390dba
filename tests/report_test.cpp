#include "report/report.h"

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

TEST(Report, ReadFailure) {
    EXPECT_EQ(tally::read_failure("Input/output error"),
              "tally: could not read data.txt to the end: Input/output error\n");
}

TEST(Report, ReasonsOnStandardError) {
    EXPECT_EQ(tally::cannot_open("No such file or directory"),
              "tally: cannot open data.txt: No such file or directory\n");
    EXPECT_EQ(tally::write_failure("No space left on device"),
              "tally: could not write to standard output: No space left on device\n");
    EXPECT_EQ(tally::arguments_ignored(), "tally: arguments are ignored; it always reads data.txt in the current folder\n");
}

// Checks that every line of `text`, which ends with a line break, fits 79
// columns.
void expect_lines_fit(const std::string& text) {
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        EXPECT_LE(end - at, 79u) << text.substr(at, end - at);
    }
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
// entry of ten bytes; a symbolic link's target of some twenty. (The note on
// TALLY_ISA, which names every set, is not one of them.)
TEST(Report, NotesFitEightyColumns) {
    const tally::Skipped one = skipped(1, 999999, "1,000.0001");
    const tally::Skipped many = skipped(999999, 999999, "1,000.0001");
    std::vector<std::string> notes = {
        tally::skip_notes(one, one),
        tally::skip_notes(many, many),
        tally::arguments_ignored(),
        tally::data_after_ctrl_z(999999),
        tally::file_shrank(),
        tally::cannot_open("broken symbolic link (to ../numbers/2024.txt)"),
    };
    for (int error : {EIO, ENOENT, EACCES, EISDIR, ELOOP, ENXIO, EPERM, ENOMEM, EMFILE, ENFILE, ENODEV, ESTALE,
                      ENOTCONN, ETIMEDOUT, EROFS, ENOSPC, EDQUOT, EFBIG, EPIPE, EAGAIN, EINTR, EINVAL}) {
        notes.push_back(tally::cannot_open(std::strerror(error)));
        notes.push_back(tally::read_failure(std::strerror(error)));
        notes.push_back(tally::write_failure(std::strerror(error)));
    }
    for (const std::string& note : notes) {
        ASSERT_EQ(note.back(), '\n');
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
    for (const auto& c : cases) EXPECT_EQ(tally::first_text(skipped(1, 1, c.text, c.cut)), c.want) << c.want;
}

}  // namespace
