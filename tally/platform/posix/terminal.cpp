#include "platform/terminal.h"

#include "platform/posix/signals.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tally::platform {

namespace {

// Columns that a Ctrl-C must clear: the line shown and the "^C" the
// terminal may have echoed after it, as far as the width allows; 0 with
// none shown. (The echo may as well come after the erasing, at the start
// of the line, as it does for any Ctrl-C.) The one thing the handler
// reads.
std::atomic<int> line_columns{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

extern "C" void on_interrupt(int sig) {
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

// SIGINT, taken to erase the line first while one shows and given back as
// it was when none does; one ignored from the start (as under nohup) stays
// ignored.
class Interrupt {
public:
    void take() {
        if (taken_) return;
        sigaction(SIGINT, nullptr, &before_);
        if (before_.sa_handler != SIG_DFL) return;
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        taken_ = true;
    }

    void give_back() {
        if (!taken_) return;
        sigaction(SIGINT, &before_, nullptr);
        taken_ = false;
    }

private:
    struct sigaction before_ {};
    bool taken_ = false;
};

Interrupt interrupt;

}  // namespace

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

// A job in the background must not draw: its line would land on the
// shell's prompt, and with `stty tostop` the write would stop the program.
unsigned progress_room() {
    if (tcgetpgrp(STDERR_FILENO) != getpgrp()) return 0;
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// What a Ctrl-C must clear follows the line: the line and its "^C" within
// the room, or nothing once it is gone (erased, cleared, or left to the
// shell in the background).
void show_progress(const Drawn& drawn) {
    const int columns = static_cast<int>(drawn.width == 0 ? 0 : std::min(drawn.width + 2, drawn.room));
    if (drawn.text.empty() && columns == line_columns) return;  // most calls: not time to draw
    // Set before the text is written: a Ctrl-C at any moment from here on
    // finds what to clear (a line half written is covered all the same).
    line_columns = columns;
    if (columns > 0) interrupt.take();
    if (!drawn.text.empty()) {
        std::fwrite(drawn.text.data(), 1, drawn.text.size(), stderr);
        std::fflush(stderr);
    }
    if (columns == 0) interrupt.give_back();
}

}  // namespace tally::platform
