// What differs between the platforms: the entry point (which calls run()),
// reading the data file, and the wait for a key press. Each platform has
// its own source file; the build picks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tally {

int run();  // the program; its result is the exit status

namespace platform {

void prepare_output();  // a closed pipe on standard output must not kill us

int open_data();  // the data file in the current folder, or -1
long read_data(int fd, char* buffer, std::size_t size);  // 0 at the end, -1 on error
const char* error_text();  // why the last open or read failed
int last_error();          // the same as a number (errno)
void close_data(int fd);

// Why the data file could not be opened (or its first read failed), for a
// user: the system's words, told apart where the system's code is too
// coarse (a broken symbolic link, a folder).
std::string open_reason(int error);

// The size of the open data file, or 0 if it has none (a pipe).
std::uint64_t data_size(int fd);

// Standard error is a terminal (a console on Windows) a person may watch.
bool stderr_is_terminal();

// A write failed because the reader has gone (a closed pipe): normal use,
// not worth a word.
bool reader_gone(int error);

void wait_for_key();

}  // namespace platform
}  // namespace tally
