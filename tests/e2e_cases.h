// The end-to-end table: what the program prints for a given data.txt.
// Shared by every runner (native, or a Windows build under an emulator);
// outputs are written with \n line breaks and the runner adapts them.
#pragma once

#include "scan/isas.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

enum class Setup {
    file,     // data.txt holds the data
    none,     // no data.txt
    folder,   // data.txt is a folder
    symlink,  // data.txt is a symbolic link to a file holding the data
    fifo,     // data.txt is a named pipe; a writer feeds it the data
    broken_symlink,  // data.txt is a symbolic link to `data`, a file that does not exist
    unreadable,      // data.txt holds the data but its permissions forbid reading
    folder_link,     // data.txt is a symbolic link to a folder
};

struct Case {
    const char* name;
    std::string data;
    std::string out;  // standard output, exactly
    std::string err;  // standard error, exactly
    Setup setup = Setup::file;
    std::vector<std::string> args = {};
    bool stdout_closed = false;  // nobody reads standard output (tally | true); out is not checked
    std::uint64_t repeat = 1;    // data.txt holds data this many times over
    bool stdout_full = false;    // standard output is /dev/full: every write fails
    bool windows_err = false;    // the Windows program's standard error is err_windows
    std::string err_windows = {};
    bool windows_out = false;    // the Windows program's standard output is out_windows
    std::string out_windows = {};
    bool home = false;  // one of the few run against the 32-bit Windows program (e2e_test --home)
    std::vector<std::string> env = {};  // NAME=value, added to the environment
};

inline Case with_env(Case c, std::vector<std::string> env) {
    c.env = std::move(env);
    return c;
}

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

inline const std::string open_failure = "\xB6\x7D\xC0\xC9\xA5\xA2\xB1\xD1\x3A\x20" "data.txt\n";

inline const std::string bom16le = "\xFF\xFE";
inline const std::string bom16be = "\xFE\xFF";

// ASCII text as UTF-16 of either byte order, without a mark.
inline std::string utf16(const std::string& ascii, bool little) {
    std::string s;
    for (char c : ascii) s += little ? std::string{c, '\0'} : std::string{'\0', c};
    return s;
}

inline Case on_windows_err(Case c, std::string err) {
    c.windows_err = true;
    c.err_windows = std::move(err);
    return c;
}

inline Case on_windows_out(Case c, std::string out) {
    c.windows_out = true;
    c.out_windows = std::move(out);
    return c;
}

inline Case to_full_stdout(Case c) {
    c.stdout_full = true;
    return c;
}

inline std::string every_value_shuffled() {
    std::string s;
    for (int i = 0; i <= 100; ++i) s += std::to_string((i * 37) % 101) + (i % 7 ? " " : "\n");
    return s;
}

inline std::string every_value_report() {
    std::string s;
    for (int v = 0; v <= 100; ++v) s += std::to_string(v) + " : 1\n";
    return s;
}

// A binary file: bytes from a fixed xorshift32 sequence, with Ctrl-Z bytes
// made NUL so that the whole file is read.
inline std::string binary_bytes(std::size_t size) {
    std::string s;
    std::uint32_t x = 2463534242u;
    while (s.size() < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const char c = static_cast<char>(x >> 24);
        s += c == '\x1A' ? '\0' : c;
    }
    return s;
}

inline std::string repeated(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// A file large enough to be read in ranges, one per processor: `middle`
// between 300,000 lines of "5", where the cut between two ranges falls.
inline std::string around_cut(const std::string& middle) {
    const std::string half = repeated("5\n", 300000);
    return half + middle + half;
}

// What -h and --help print, naming what the user of each platform has to
// read on; the Windows program also takes /? for it.
inline std::string usage(bool windows) {
    return std::string("usage: tally [-h | --help") + (windows ? " | /?" : "") +
           " | --version]\n"
           "\n"
           "Counts the whole numbers 0 to 100 in data.txt in the current folder and\n"
           "prints \"value : count\" for each value that occurs, smallest first. When a\n"
           "person is there to see it, it then waits for a key press. Other arguments\n"
           "are ignored, with a note, but an unknown option ends it at once.\n"
           "\n" +
           (windows ? "  -h, --help, /?  " : "  -h, --help      ") +
           "show this help and exit\n"
           "  --version       show the version and exit\n"
           "\n"
           "Environment:\n"
           "  TALLY_ISA=SET   count with no faster instruction set than SET, to compare\n"
           "                  their speed or to step around a processor's fault\n"
           "\n"
           "The reading rules, the notes and the instruction sets are told in\n" +
           (windows ? "README.txt, in the zip beside tally.exe"
                    : "the manual page: man tally, or man -l doc/tally.1 in the source tree") +
           ".\n";
}

inline const std::string arguments_note =
    "tally: arguments are ignored; it always reads data.txt in the current folder\n";

// The note on an option the program doesn't know, shown as `shown`.
inline std::string unknown_option_note(const std::string& shown) {
    return "tally: unknown option " + shown + "; see tally --help\n";
}

inline Case closed_stdout(Case c) {
    c.stdout_closed = true;
    return c;
}

// Marks a case as one of the few that each show one behaviour of the
// 32-bit Windows program, which runs slowly under emulation.
inline Case home(Case c) {
    c.home = true;
    return c;
}

inline std::vector<Case> cases() {
    using namespace std::string_literals;
    const std::string long_entry = "x" + std::string(99, 'y');
    const std::string long_link = repeated("a-folder-that-is-gone/", 14) + "data.txt";  // 316 bytes
    return {
        home({"missing_file", "", open_failure, "tally: cannot open data.txt: No such file or directory\n", Setup::none}),
        home({"readme_sample", "42 7 100 0 7\n13\n7 55 55\n+7 007\n100 3 13 42\n",
              "0 : 1\n3 : 1\n7 : 5\n13 : 2\n42 : 2\n55 : 2\n100 : 2\n", ""}),
        {"folder_named_data_txt", "", open_failure, "tally: cannot open data.txt: Is a directory\n", Setup::folder},
        // Wine follows the link itself and finds no file.
        on_windows_err({"broken_symbolic_link", "missing.txt", open_failure,
                        "tally: cannot open data.txt: broken symbolic link (to missing.txt)\n",
                        Setup::broken_symlink},
                       "tally: cannot open data.txt: No such file or directory\n"),
        on_windows_err({"broken_link_with_a_space", "old data.txt", open_failure,
                        "tally: cannot open data.txt: broken symbolic link (to old data.txt)\n",
                        Setup::broken_symlink},
                       "tally: cannot open data.txt: No such file or directory\n"),
        // The target is cut to the 24 columns its line leaves, then "...";
        // a long one is read only as far as a line could show.
        on_windows_err({"broken_link_filling_the_line", long_link.substr(0, 24), open_failure,
                        "tally: cannot open data.txt: broken symbolic link (to " + long_link.substr(0, 24) + ")\n",
                        Setup::broken_symlink},
                       "tally: cannot open data.txt: No such file or directory\n"),
        on_windows_err({"broken_link_longer_than_shown", long_link, open_failure,
                        "tally: cannot open data.txt: broken symbolic link (to " + long_link.substr(0, 21) + "...)\n",
                        Setup::broken_symlink},
                       "tally: cannot open data.txt: No such file or directory\n"),
        // The link's target as the other notes show an entry: a terminal
        // must not take it for commands, and a cut never splits an escape.
        on_windows_err({"broken_link_shown_safe", "\x1B[2J\x1B]0;gone\x07.txt", open_failure,
                        "tally: cannot open data.txt: broken symbolic link (to \\x1B[2J\\x1B]0;gone...)\n",
                        Setup::broken_symlink},
                       "tally: cannot open data.txt: No such file or directory\n"),
        // A link that leads somewhere is no broken link, whatever else
        // keeps the file from being read.
        {"link_to_a_folder", "", open_failure, "tally: cannot open data.txt: Is a directory\n", Setup::folder_link},
        {"unreadable_file", "1 2", open_failure, "tally: cannot open data.txt: Permission denied\n",
         Setup::unreadable},
        to_full_stdout({"report_to_full_disk", "5 3 5 x", "",
                        "tally: could not write to standard output: No space left on device\n"
                        "tally: skipped 1 non-integer entry (line 1: x)\n"}),
        to_full_stdout({"message_to_full_disk", "", "",
                        "tally: could not write to standard output: No space left on device\n"
                        "tally: cannot open data.txt: No such file or directory\n", Setup::none}),
        // UTF-16 with a byte order mark: counted as the same text in UTF-8.
        {"utf16_little_endian_crlf", bom16le + utf16("5 3\r\n5 101\r\n7.5\r\n", true),
         "3 : 1\n5 : 2\n",
         "tally: skipped 1 number outside 0..100 (line 2: 101)\n"
         "tally: skipped 1 non-integer entry (line 3: 7.5)\n"},
        {"utf16_big_endian_crlf", bom16be + utf16("5 3\r\n5 101\r\n7.5\r\n", false),
         "3 : 1\n5 : 2\n",
         "tally: skipped 1 number outside 0..100 (line 2: 101)\n"
         "tally: skipped 1 non-integer entry (line 3: 7.5)\n"},
        {"utf16_non_ascii_and_lone_surrogate", bom16le + utf16("1 ", true) + "\xE9\x00"s + utf16(" 2\n", true) +
             "\x00\xD8"s + utf16("3\n", true),
         "1 : 1\n2 : 1\n",
         "tally: skipped 2 non-integer entries (first on line 1: \\xC3\\xA9)\n"},
        {"utf16_ctrl_z_ends_data", bom16le + utf16("1 2\x1A" "3", true), "1 : 1\n2 : 1\n",
         "tally: data after the Ctrl-Z on line 1 was not read\n"},
        // Without a mark, UTF-16 is just bytes: every NUL is part of an entry.
        {"utf16_without_mark", utf16("5 3\r\n", true), "",
         "tally: skipped 4 non-integer entries (first on line 1: 5\\x00)\n"},
        {"empty_file", "", "", ""},
        {"only_whitespace", "  \n\t\r\n \n", "", ""},
        {"no_final_line_break", "5 3 5", "3 : 1\n5 : 2\n", ""},
        {"final_line_break", "5 3 5\n", "3 : 1\n5 : 2\n", ""},
        {"final_whitespace", "5 3 5 \t ", "3 : 1\n5 : 2\n", ""},
        {"bounds", "100 0", "0 : 1\n100 : 1\n", ""},
        {"every_value", every_value_shuffled(), every_value_report(), ""},
        {"sign_and_leading_zeros", "7\n+7\n007\n", "7 : 3\n", ""},
        {"tabs_runs_and_breaks", "5\t\t3   5\n\n", "3 : 1\n5 : 2\n", ""},
        {"crlf_lines", "5\r\n3\r\n5\r\n", "3 : 1\n5 : 2\n", ""},
        {"lone_cr_lines", "5\r3\r5", "3 : 1\n5 : 2\n", ""},
        {"minus_zero", "-0 +0 -000", "0 : 3\n", ""},
        {"long_leading_zeros", std::string(300, '0') + "99\n", "99 : 1\n", ""},
        {"out_of_range", "1\n101\n-1\n2", "1 : 1\n2 : 1\n",
         "tally: skipped 2 numbers outside 0..100 (first on line 2: 101)\n"},
        {"no_32_bit_wrap", "4294967303 7", "7 : 1\n",
         "tally: skipped 1 number outside 0..100 (line 1: 4294967303)\n"},
        {"not_numbers", "3\n7.5 7abc abc + --5\n3", "3 : 2\n",
         "tally: skipped 5 non-integer entries (first on line 2: 7.5)\n"},
        home({"both_kinds_skipped", "x 500\n1", "1 : 1\n",
              "tally: skipped 1 number outside 0..100 (line 1: 500)\n"
              "tally: skipped 1 non-integer entry (line 1: x)\n"}),
        {"nul_bytes", "\0\0\0\n4"s, "4 : 1\n",
         "tally: skipped 1 non-integer entry (line 1: \\x00\\x00\\x00)\n"},
        {"non_ascii", "\n\xE4\xB8\x80 6", "6 : 1\n",
         "tally: skipped 1 non-integer entry (line 2: \\xE4\\xB8\\x80)\n"},
        {"escape_sequence_shown_escaped", "1 \x1B]0;owned\x07\x1B[2J", "1 : 1\n",
         "tally: skipped 1 non-integer entry (line 1: \\x1B]0;owned\\x07\\x1B[2J)\n"},
        // An entry's text is cut to what the line leaves of 79 columns.
        {"long_entry_shown_cut", long_entry, "",
         "tally: skipped 1 non-integer entry (line 1: " + long_entry.substr(0, 31) + "...)\n"},
        {"long_entry_on_a_later_line", repeated("\n", 2000) + "this-is-a-very-long-entry-that-is-not-a-number x", "",
         "tally: skipped 2 non-integer entries (first on line 2001: this-is-a-very-lo...)\n"},
        home({"byte_order_mark", "\xEF\xBB\xBF" "8\r\n9\r\n", "8 : 1\n9 : 1\n", ""}),
        home({"ctrl_z_ends_data", "1 2\x1A" "3 x", "1 : 1\n2 : 1\n", "tally: data after the Ctrl-Z on line 1 was not read\n"}),
        // The notes in their order: the skipped entries before the Ctrl-Z.
        {"skip_note_before_ctrl_z_note", "x\x1Ay\n", "",
         "tally: skipped 1 non-integer entry (line 1: x)\n"
         "tally: data after the Ctrl-Z on line 1 was not read\n"},
        {"ctrl_z_line_of_data_after", "1\r\n2\r3\n\x1A\n\n4\n", "1 : 1\n2 : 1\n3 : 1\n",
         "tally: data after the Ctrl-Z on line 4 was not read\n"},
        {"ctrl_z_at_the_end", "1 2\r\n\x1A", "1 : 1\n2 : 1\n", ""},
        {"ctrl_z_then_whitespace", "1 2\n\x1A\r\n \x1A\n", "1 : 1\n2 : 1\n", ""},
        // More line ends before a note than a 16-bit count holds.
        {"line_ends_past_16_bits", repeated("\n", 70000) + "x", "",
         "tally: skipped 1 non-integer entry (line 70001: x)\n"},
        {"cr_only_line_numbers", "1\r2\rx\r101\r", "1 : 1\n2 : 1\n",
         "tally: skipped 1 number outside 0..100 (line 4: 101)\n"
         "tally: skipped 1 non-integer entry (line 3: x)\n"},
        // Ignored, but said so: the report is of data.txt, not of other.txt
        // ("-" alone is a word, not an option).
        home({"arguments_ignored", "4", "4 : 1\n", arguments_note, Setup::file, {"other.txt", "-"}}),
        // -h, --help and --version, alone, are answered: nothing is read
        // (no data.txt, yet no message) and there is no wait.
        on_windows_out({"help", "", usage(false), "", Setup::none, {"--help"}}, usage(true)),
        on_windows_out({"short_help", "", usage(false), "", Setup::none, {"-h"}}, usage(true)),
        // The version names the instruction set counted with (portable and
        // swar are there on every processor).
        with_env({"version", "", "tally " TALLY_VERSION " (portable)\n", "", Setup::none, {"--version"}},
                 {"TALLY_ISA=portable"}),
        // TALLY_ISA as users type it: case and the spaces around the name
        // don't matter, and empty or blank is unset, without a note.
        with_env({"isa_name_as_typed", "", "tally " TALLY_VERSION " (swar)\n", "", Setup::none, {"--version"}},
                 {"TALLY_ISA= SWAR\t"}),
        with_env({"isa_empty_is_unset", "5 x", "5 : 1\n", "tally: skipped 1 non-integer entry (line 1: x)\n"},
                 {"TALLY_ISA="}),
        with_env({"isa_blank_is_unset", "5", "5 : 1\n", ""}, {"TALLY_ISA=  "}),
        to_full_stdout({"help_to_full_disk", "", "", "tally: could not write to standard output: No space left on device\n",
                        Setup::none, {"--help"}}),
        // The Windows way to ask for help; elsewhere an argument like any other.
        home(on_windows_err(on_windows_out({"slash_question_mark", "4", "4 : 1\n", arguments_note, Setup::file, {"/?"}},
                                           usage(true)),
                            "")),
        // The first option decides, whatever else is beside it: nothing is
        // read, and there is no wait.
        on_windows_out({"help_beside_another_argument", "4", usage(false), "", Setup::file, {"--help", "other.txt"}},
                       usage(true)),
        on_windows_out({"short_help_beside_another_argument", "4", usage(false), "", Setup::file, {"other.txt", "-h"}},
                       usage(true)),
        with_env({"version_beside_help", "", "tally " TALLY_VERSION " (portable)\n", "", Setup::none,
                  {"--version", "--help"}},
                 {"TALLY_ISA=portable"}),
        on_windows_out({"help_before_unknown_option", "4", usage(false), "", Setup::file, {"--help", "-V"}},
                       usage(true)),
        // An option it doesn't know is named, and --help pointed to; it
        // ends there (a slip for --version neither counts nor waits).
        {"unknown_option", "4", "", unknown_option_note("--x"), Setup::file, {"--x"}},
        {"version_slip", "", "", unknown_option_note("-V"), Setup::none, {"-V"}},
        {"help_in_other_case", "4", "", unknown_option_note("--Help"), Setup::file, {"--Help"}},
        {"unknown_option_before_help", "4", "", unknown_option_note("-V"), Setup::file, {"-V", "--help"}},
        {"unknown_option_after_a_word", "4", "", unknown_option_note("-x"), Setup::file, {"other.txt", "-x", "-y"}},
        {"unknown_option_shown_safe", "4", "", unknown_option_note("-\\x1B]0;owned\\x07"), Setup::file,
         {"-\x1B]0;owned\x07"}},
        {"unknown_option_cut", "4", "", unknown_option_note("--" + std::string(34, 'a') + "..."), Setup::file,
         {"--" + std::string(60, 'a')}},
        // A switch in the Windows way is an option there; elsewhere a word.
        on_windows_err(on_windows_out({"windows_switch", "4", "4 : 1\n", arguments_note, Setup::file, {"/V"}}, ""),
                       unknown_option_note("/V")),
        {"symbolic_link", "6 6", "6 : 2\n", "", Setup::symlink},
        {"named_pipe", "1 2 2\n", "1 : 1\n2 : 2\n", "", Setup::fifo},
        // Many reads from the pipe, each ending wherever the writer was.
        {"named_pipe_many_reads", repeated("1\n", 100000) + "x 101\n" + repeated("100 ", 100000),
         "1 : 100000\n100 : 100000\n",
         "tally: skipped 1 number outside 0..100 (line 100001: 101)\n"
         "tally: skipped 1 non-integer entry (line 100001: x)\n", Setup::fifo},
        {"entry_of_100000_digits", "1" + std::string(99999, '0'), "",
         "tally: skipped 1 number outside 0..100 (line 1: 1" + std::string(26, '0') + "...)\n"},
        {"value_of_100000_digits", std::string(99998, '0') + "42", "42 : 1\n", ""},
        home({"zeros_past_read_buffer", "-" + std::string(300000, '0') + "\n+" + std::string(300000, '0') + "7",
              "0 : 1\n7 : 1\n", ""}),
        {"only_nul_bytes", std::string(65536, '\0'), "",
         "tally: skipped 1 non-integer entry (line 1: " + repeated("\\x00", 7) + "...)\n"},
        {"binary_file", binary_bytes(4096), "",
         "tally: skipped 119 non-integer entries (first on line 1: "
         "+\\x94{w\\xD2\\x16P),...)\n"},
        // Files read in ranges: entries on either side of the cut.
        {"split_long_entry_across_cut", around_cut("1" + std::string(99999, '0') + "\n"), "5 : 600000\n",
         "tally: skipped 1 number outside 0..100 (line 300001: 1" + std::string(21, '0') + "...)\n"},
        {"split_first_skips_either_side", around_cut("101\nx"), "5 : 599999\n",
         "tally: skipped 1 number outside 0..100 (line 300001: 101)\n"
         "tally: skipped 1 non-integer entry (line 300002: x5)\n"},
        {"split_ctrl_z_near_cut", around_cut("7\x1A" "x 101\n"), "5 : 300000\n7 : 1\n",
         "tally: data after the Ctrl-Z on line 300001 was not read\n"},
        {"split_ctrl_z_then_whitespace", repeated("5\r\n", 300000) + "\x1A" + repeated("\r\n", 300000), "5 : 300000\n", ""},
        // Cut between the CR and the LF of a line end, on two processors.
        {"split_cr_lf_across_cut", repeated("5\r", 300000) + "\n" + repeated("\r\n", 299999) + "\rx", "5 : 300000\n",
         "tally: skipped 1 non-integer entry (line 600001: x)\n"},
        // A run of zero bytes, as a damaged file holds, across every cut.
        {"split_zero_bytes_across_cut", around_cut(std::string(300000, '\0') + "\n"), "5 : 600000\n",
         "tally: skipped 1 non-integer entry (line 300001: " + repeated("\\x00", 6) + "...)\n"},
        {"split_byte_order_mark", "\xEF\xBB\xBF" + around_cut("\xEF\xBB\xBF" "1\n"), "5 : 600000\n",
         "tally: skipped 1 non-integer entry (line 300001: \\xEF\\xBB\\xBF1)\n"},
        // A closed pipe on standard output: the report goes nowhere, the
        // notes still come, and the exit status stays 0.
        closed_stdout({"stdout_closed", every_value_shuffled() + " x", "",
                       "tally: skipped 1 non-integer entry (line 16: x)\n"}),
    };
}

// A case of the table run with TALLY_ISA set: the instruction sets the
// program may use capped at `isa`.
struct IsaCase {
    std::string name;
    Case file;
    const char* isa;
};

inline void PrintTo(const IsaCase& c, std::ostream* os) { *os << c.name; }

inline std::vector<IsaCase> isa_cases() {
    static const char* const names[] = {"every_value", "both_kinds_skipped", "ctrl_z_line_of_data_after",
                                        "split_first_skips_either_side", "split_cr_lf_across_cut"};
    std::vector<IsaCase> all;
    for (const Case& c : cases()) {
        for (const char* name : names) {
            if (std::string(c.name) != name) continue;
            for (const tally::scan::Isa& isa : tally::scan::isas())
                all.push_back({std::string(name) + "_" + isa.name, c, isa.name});
        }
    }
    return all;
}

// Cases that take a while; run apart from the table (CTest label long).
inline std::vector<Case> long_cases() {
    // 2,147,483,650 occurrences of 7: past 2^31, as 4 GB through a named
    // pipe that never lands on disk.
    Case past_2_31{"count_past_2_31", "7\n", "7 : 2147483650\n", "", Setup::fifo};
    past_2_31.repeat = 2147483650;
    return {past_2_31};
}

}  // namespace e2e
