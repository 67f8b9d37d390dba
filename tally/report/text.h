// The data file's name and the escaping that makes bytes safe to show on a
// terminal: used by the report and by the platform layer alike.
#pragma once

#include <cstddef>
#include <string>

namespace tally {

inline constexpr char data_file[] = "data.txt";

// Returns the bytes safe for a terminal: printable ASCII as it is (the
// space too), a backslash doubled, every other byte as \xNN, so that text
// from a file can't drive the terminal.
std::string safe_text(const char* text, std::size_t size);

}  // namespace tally
