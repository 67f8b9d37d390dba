#include "platform/terminal.h"

#include "platform/posix/signals.h"

#include <algorithm>
#include <atomic>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tally::platform {

namespace {

// Columns that an ending signal must clear: the line shown and the two
// characters the terminal may have echoed after it for the key that sent
// the signal ("^C" for Ctrl-C), as far as the width allows; 0 with none
// shown. (The echo may as well come after the erasing, at the start of the
// line, as it does for any Ctrl-C.) The one thing the handler reads.
std::atomic<int> line_columns{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

// While a progress line shows: erases it, then ends the program as the
// signal would have.
extern "C" void on_ending_signal(int sig) {
    static constexpr char blank[] = "                                                                ";
    const int columns = line_columns;
    if (columns > 0) {
        say("\r", 1);
        for (int left = columns; left > 0; left -= static_cast<int>(sizeof blank - 1))
            say(blank, std::min<std::size_t>(static_cast<std::size_t>(left), sizeof blank - 1));
        say("\r", 1);
    }
    act_by_default(sig);
}

// The ending signals, caught while a line shows and given back as they
// were when none does.
Caught ending{ending_signals};

}  // namespace

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

// A job in the background must not draw: its line would land on the
// shell's prompt, and with `stty tostop` the write would stop the program.
unsigned progress_room() {
    if (tcgetpgrp(STDERR_FILENO) != getpgrp()) return 0;
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// What an ending signal must clear follows the line: the line and its "^C"
// within the room, or nothing once it is gone (erased, cleared, or left to
// the shell in the background). A line half written is covered all the
// same.
void erase_on_ending_signal(const Drawn& drawn) {
    const int columns = static_cast<int>(drawn.width == 0 ? 0 : std::min(drawn.width + 2, drawn.room));
    if (columns == line_columns) return;  // most calls: the line is as it was
    line_columns = columns;
    if (columns > 0) ending.catch_all(on_ending_signal);
    else ending.put_back();
}

}  // namespace tally::platform
