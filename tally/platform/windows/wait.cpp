#include "platform/wait.h"

#include <cstdlib>
#include <windows.h>

namespace tally::platform {

namespace {

// Somebody is there to see the prompt, which the command processor writes
// to standard output, and to answer it with a key: standard input and
// standard output are the console.
bool person_at_console() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
           GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace

// Asks the console for input, without taking any: wine's console starts
// reading its terminal only then, and keys left in the terminal are out of
// reach of the flush before the wait (Windows' console takes them in as
// they are typed, and to it this changes nothing).
void prepare_wait() {
    if (!person_at_console()) return;
    INPUT_RECORD record;
    DWORD seen = 0;
    PeekConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &record, 1, &seen);
}

// The command processor's pause, only when a person at the console can see
// and answer it: with standard output redirected (tally > report.txt) its
// prompt would go into the file while the program waits with nothing on
// the screen, and with standard input redirected the "key" would be a byte
// of that input. Keys typed before the prompt shows don't answer it, and
// what is left of a paste after the key doesn't reach the command
// processor.
void wait_for_key() {
    if (!person_at_console()) return;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(in);
    const int ignored = std::system("pause");
    (void)ignored;
    FlushConsoleInputBuffer(in);
}

}  // namespace tally::platform
