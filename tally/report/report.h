// The report and the program's messages, as bytes.
#pragma once

#include "count/part.h"
#include "report/text.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace tally {

// "v : n" and a line break.
std::string report_line(int value, std::uint64_t count);

// One line per value that occurs, ascending, each flushed as it is written.
// Goes on after a write error (the reader may have gone away) and returns
// the first one's errno, or 0.
int print_report(const Counts& counts, std::FILE* out);

// Writes and flushes text; the errno of a failure, or 0.
int put(const std::string& text, std::FILE* out);

// "開檔失敗: " in Big5, the file name, a line break.
std::string open_failure();

// For standard error: one line per kind of skipped entry, or nothing.
std::string skip_notes(const Skipped& out_of_range, const Skipped& invalid);

std::string read_failure(const char* reason);

// For standard error, beside the message on standard output: the data file
// could not be opened (or not read at all), and the reason.
std::string cannot_open(const std::string& reason);

// For standard error, when the program was given arguments: it has none.
std::string arguments_ignored();

// For standard error: TALLY_ISA names no instruction set; `used` is used.
std::string unknown_isa(const char* value, const char* used);

// For standard output, asked for with --help (or help_alias, if not null):
// what the program does and takes, and where the rest is told (`guide`:
// what this platform's user has, such as "the manual page (man tally)"),
// in lines of at most 79 columns with a guide of up to 45.
std::string usage(const char* help_alias, const char* guide);

// For standard output, asked for with --version: "tally", the version and
// the instruction set it counts with.
std::string version(const char* isa);

// For standard error: the report (or message) could not be written.
std::string write_failure(const char* reason);

// More than whitespace followed the Ctrl-Z that ended the data.
std::string data_after_ctrl_z(std::uint64_t line);

// The file was shorter than its size said: it changed while being read.
std::string file_shrank();

// A skipped entry's opening bytes, safe for a terminal: printable ASCII as
// it is, a backslash doubled, every other byte as \xNN, "..." if cut.
std::string shown(const Skipped& kind);

}  // namespace tally
