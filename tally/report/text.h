// The data file's name, the width every line of the program's keeps to,
// and the escaping that makes bytes safe to show on a terminal: used by the
// report and by the platform layer alike.
#pragma once

#include <cstddef>
#include <string>

namespace tally {

inline constexpr char data_file[] = "data.txt";

// The columns a line the program writes may take, whatever the data: an
// 80-column terminal, and a console 80 wide, wrap a line of 80 characters
// (some at its last), which would leave a blank line or a piece of it on
// the next.
inline constexpr std::size_t line_columns = 79;

// Returns the bytes safe for a terminal: printable ASCII as it is (the
// space too), a backslash doubled, every other byte as \xNN, so that text
// from a file can't drive the terminal, and a typed "\x01" reads apart
// from the byte 0x01.
std::string safe_text(const char* text, std::size_t size);

// Returns the bytes as safe_text() shows them, within `columns`: whole, or,
// when they don't fit or were cut already (`cut`), as many whole bytes as
// shown as leave room for the "..." that follows them, so that a cut never
// splits a \xNN or a doubled backslash. `columns` is 3 or more.
std::string fitted_text(const char* text, std::size_t size, bool cut, std::size_t columns);

}  // namespace tally
