#include "platform/terminal.h"

#include <windows.h>

namespace tally::platform {

// _isatty() is also true for NUL; only a console has a console mode.
bool stderr_is_terminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// A console has no background jobs: only its window's width matters.
unsigned progress_room() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 80;
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    return width > 0 ? static_cast<unsigned>(width) : 80;
}

// Ctrl-C ends the program with the console's own handling: the line stays.
void erase_on_ending_signal(const Drawn& /*drawn*/) {}

}  // namespace tally::platform
