// The terminal on standard error: whether there is one, the progress
// line's room there (see Progress), and the line's erasing by a signal
// that ends the program.
#pragma once

#include "report/progress.h"

namespace tally::platform {

// Returns whether standard error is a terminal (a console on Windows) a
// person may watch.
bool stderr_is_terminal();

// Returns the width of standard error's terminal in columns when the
// progress line may be drawn there now, else 0: on POSIX only while the
// program is in the terminal's foreground, which a job leaves at any time
// (Ctrl-Z, then bg).
unsigned progress_room();

// Makes the signals that end the program erase the line that `drawn`
// leaves on screen, or no longer when it leaves none; called before its
// text is written, so that a signal at any moment finds what to clear. On
// POSIX, SIGINT (Ctrl-C), SIGQUIT (Ctrl-\), SIGTERM and SIGHUP erase it,
// then end the program as they would; on Windows the line stays.
void erase_on_ending_signal(const Drawn& drawn);

}  // namespace tally::platform
