// The data file: opening it, reading it, and why it could not be opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tally::platform {

int open_data();  // the data file in the current folder, or -1
long read_data(int fd, char* buffer, std::size_t size);  // 0 at the end, -1 on error
// Likewise, at an offset, from any thread. It may move the position that
// read_data() goes on from (on Windows it does), so don't mix the two.
long read_data_at(int fd, char* buffer, std::size_t size, std::uint64_t offset);
bool regular_size(int fd, std::uint64_t& size);  // a regular file, and its size
int last_error();  // why the last open or read failed (errno)
void close_data(int fd);

// Why the data file could not be opened (or not one byte of it read), for
// a user: the system's words, told apart where the system's code is too
// coarse (a broken symbolic link, a folder).
std::string describe_open_error(int error);

}  // namespace tally::platform
