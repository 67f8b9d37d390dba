#include "platform/program.h"

#include <cerrno>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace tally::platform {

void prepare_output() {}  // standard output stays in text mode: \n becomes CR LF

// A pipe whose reader has gone fails with ERROR_NO_DATA ("the pipe is being
// closed"), which the C runtime reports as EINVAL; ERROR_BROKEN_PIPE as EPIPE.
bool reader_gone(int error) {
    return error == EPIPE || (error == EINVAL && GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE);
}

const char* help_alias() { return "/?"; }

char switch_mark() { return '/'; }

const char* guide() { return "README.txt, in the zip beside tally.exe"; }

// Those the program may run on (as `start /affinity` sets), not all the
// machine has: the bits of the process's affinity mask.
unsigned processors() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned n = 0;
        for (; process != 0; process &= process - 1) ++n;
        return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

}  // namespace tally::platform

namespace {

// Returns a wide-character argument in UTF-8.
std::string utf8(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    text.pop_back();  // the terminating NUL
    return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv, wchar_t**) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(utf8(argv[i]));
    return tally::start(arguments);
}
