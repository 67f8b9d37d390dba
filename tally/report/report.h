// The report and the program's messages, as bytes.
#pragma once

#include "count/part.h"
#include "report/text.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tally {

// Returns a report line: "v : n" and a line break.
std::string report_line(int value, std::uint64_t count);

// Writes one line per value that occurs, ascending, each flushed as it is
// written; goes on after a write error (the reader may have gone away) and
// returns the first one's errno, or 0.
int print_report(const Counts& counts, std::FILE* out);

// Writes and flushes text; returns the errno of a failure, or 0.
int put(const std::string& text, std::FILE* out);

// Returns the message for a file that could not be opened, for standard
// output: "開檔失敗: " in Big5, the file name, a line break.
std::string open_failure();

// Returns the notes on skipped entries, for standard error: one for each
// kind that has any, with how many and the first one's line and opening
// bytes, so that the user can find it; or nothing. Each fits its line, the
// text cut to what the count and line leave; with too little left, the
// note takes two lines.
std::string skip_notes(const Skipped& out_of_range, const Skipped& invalid);

// Returns the note that a read failed before the end of the file, with
// the system's `reason`, shown safe and cut to fit: the counts are of the
// bytes before it.
std::string read_failure(const char* reason);

// Why the data file could not be opened, as the platform tells it.
struct OpenFailure {
    std::string reason;  // the system's words, or the platform's where those are too coarse
    std::string target = {};  // a broken symbolic link's target, its first bytes as read; else empty
    bool cut = false;    // the target goes on past those bytes
};

// Returns the note beside the message on standard output: the data file
// could not be opened (or not read at all), why, and where a broken link
// leads, "(to TARGET)"; shown safe for a terminal, each cut to fit the
// line, the reason leaving the target room for "...".
std::string cannot_open(const OpenFailure& why);

// Returns the note that the program's arguments are ignored.
std::string arguments_ignored();

// Returns the note that `word`, which has the form of an option, is none
// of the program's, pointing to --help: one line, the word shown safe and
// cut to fit.
std::string unknown_option(const std::string& word);

// Returns the note that TALLY_ISA's `value` names none of the instruction
// sets `names`, and that `used` is used: two lines, the value shown safe
// and cut to fit its line.
std::string unknown_isa(const char* value, const std::vector<std::string>& names, const char* used);

// Returns the usage, asked for with -h or --help (or help_alias, if not
// null): what the program does, what it takes (TALLY_ISA too), and where
// the rest is told (`guide`: what this platform's user has, such as the
// manual page), in lines of at most 79 columns, the guide of up to 78 on
// a line of its own.
std::string usage(const char* help_alias, const char* guide);

// Returns the answer to --version: "tally", the version and the
// instruction set it counts with.
std::string version(const char* isa);

// Returns the note on standard error that standard output failed
// (`reason`, the system's words, shown safe and cut to fit): the report or
// message it got may be cut short, which the user could not tell
// otherwise.
std::string write_failure(const char* reason);

// Returns the note that what followed the Ctrl-Z on `line` was not read:
// a Ctrl-Z ends the data, and more than whitespace came after it, which
// the user may have meant to be counted.
std::string data_after_ctrl_z(std::uint64_t line);

// Returns the note that the file ended before the size it had when
// reading began: it changed while being read, and the counts are of the
// bytes read.
std::string file_shrank();

}  // namespace tally
