// The terminal on standard error: whether there is one, and the progress
// line drawn there (see Progress), erased by a signal that ends the program.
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

// Writes what Progress drew to standard error. While a line is shown, on
// POSIX, SIGINT (Ctrl-C), SIGQUIT (Ctrl-\), SIGTERM and SIGHUP erase it
// before ending the program as they would.
void show_progress(const Drawn& drawn);

}  // namespace tally::platform
