// What differs between the platforms: the entry point (which calls start()),
// reading the data file, the number of processors, the terminal (the
// progress line's room and drawing) and the wait for a key press. Each
// platform has its own source file; the build picks one.
#pragma once

#include "report/progress.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tally {

// The program, given its arguments (without its own name; UTF-8 on
// Windows): the usage or the version when that is all they ask for, else
// the count, with a note that they are ignored. Its result is the exit
// status.
int start(const std::vector<std::string>& arguments);

namespace platform {

void prepare_output();  // a closed pipe on standard output must not kill us

// What asks for the usage on this platform beside --help ("/?" on
// Windows), or null.
const char* help_alias();

int open_data();  // the data file in the current folder, or -1
long read_data(int fd, char* buffer, std::size_t size);  // 0 at the end, -1 on error
// Likewise, at an offset, from any thread. It may move the position that
// read_data() goes on from (on Windows it does), so don't mix the two.
long read_data_at(int fd, char* buffer, std::size_t size, std::uint64_t offset);
bool regular_size(int fd, std::uint64_t& size);  // a regular file, and its size
unsigned processors();  // how many this program may run on at once
int last_error();  // why the last open or read failed (errno)
void close_data(int fd);

// Why the data file could not be opened (or not one byte of it read), for
// a user: the system's words, told apart where the system's code is too
// coarse (a broken symbolic link, a folder).
std::string describe_open_error(int error);

// Standard error is a terminal (a console on Windows) a person may watch.
bool stderr_is_terminal();

// The width of standard error's terminal in columns when the progress line
// may be drawn there now, else 0: on POSIX only while the program is in the
// terminal's foreground, which a job leaves at any time (Ctrl-Z, then bg).
unsigned progress_room();

// Writes what Progress drew to standard error. While a line is shown,
// Ctrl-C erases it before ending the program as it would.
void show_progress(const Drawn& drawn);

// A write failed because the reader has gone (a closed pipe): normal use,
// not worth a word.
bool reader_gone(int error);

// Before the data file is opened, when the wait may follow: keys typed
// from now on, before the prompt, are the wait's to drop.
void prepare_wait();

void wait_for_key();

}  // namespace platform
}  // namespace tally
