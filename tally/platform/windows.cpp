#include "platform/platform.h"
#include "report/text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <vector>
#include <windows.h>

namespace tally::platform {

namespace {

std::wstring wide_name() { return std::wstring(data_file, data_file + sizeof data_file - 1); }

}  // namespace

void prepare_output() {}  // standard output stays in text mode: \n becomes CR LF

const char* help_alias() { return "/?"; }

// Binary reads: the counter takes CR as whitespace and Ctrl-Z as the end, so
// the result is that of text mode without its translation cost. Shared for
// reading and writing, so other programs may keep using the file.
int open_data() {
    int fd = -1;
    const errno_t error = _wsopen_s(&fd, wide_name().c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, _S_IREAD);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return fd;
}

long read_data(int fd, char* buffer, std::size_t size) {
    return _read(fd, buffer, static_cast<unsigned>(size));
}

// At an offset, so that threads may share the file: the C runtime has no
// pread. On a handle opened for synchronous reads, ReadFile at an offset
// also moves the file pointer, which the reader allows for.
long read_data_at(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (ReadFile(handle, buffer, static_cast<DWORD>(size), &got, &at)) return static_cast<long>(got);
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
}

bool regular_size(int fd, std::uint64_t& size) {
    struct _stati64 st {};
    if (_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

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

int last_error() { return errno; }

// The C runtime says EACCES for a folder, as for a file it may not read.
std::string describe_open_error(int error) {
    const DWORD attributes = GetFileAttributesW(wide_name().c_str());
    if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::strerror(EISDIR);
    return std::strerror(error);
}

// A pipe whose reader has gone fails with ERROR_NO_DATA ("the pipe is being
// closed"), which the C runtime reports as EINVAL; ERROR_BROKEN_PIPE as EPIPE.
bool reader_gone(int error) {
    return error == EPIPE || (error == EINVAL && GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE);
}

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

void show_progress(const Drawn& drawn) {
    std::fwrite(drawn.text.data(), 1, drawn.text.size(), stderr);
    std::fflush(stderr);
}

void close_data(int fd) { _close(fd); }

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
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(in);
    const int ignored = std::system("pause");
    (void)ignored;
    FlushConsoleInputBuffer(in);
}

}  // namespace tally::platform

namespace {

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
