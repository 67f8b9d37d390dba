#include "platform.h"
#include "report.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tally::platform {

namespace {

termios saved_terminal;
constexpr int wait_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Interrupted while waiting: leave the terminal as we found it, then die of
// the same signal as if we had not caught it.
extern "C" void restore_terminal(int sig) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void on_wait_signals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int sig : wait_signals) sigaction(sig, &action, nullptr);
}

}  // namespace

void prepare_output() { std::signal(SIGPIPE, SIG_IGN); }

int open_data() {
    int fd;
    do fd = ::open(data_file, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
#ifdef F_SETPIPE_SZ
    // A larger pipe lets the writer run ahead: fewer switches between it and
    // us. Where the system refuses, the pipe stays as it was.
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#endif
    return fd;
}

long read_data(int fd, char* buffer, std::size_t size) {
    ssize_t n;
    do n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

long read_data_at(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
    ssize_t n;
    do n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

bool regular_size(int fd, std::uint64_t& size) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// Those the program may run on (as `taskset` sets), not all the machine has.
unsigned processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

const char* error_text() { return std::strerror(errno); }

void close_data(int fd) { ::close(fd); }

// There is no "pause" command here, so wait the same way ourselves: one key,
// no echo, no Enter needed. Without a terminal nobody can press a key.
void wait_for_key() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
    std::fputs("Press any key to continue . . . ", stderr);
    std::fflush(stderr);
    on_wait_signals(restore_terminal);
    termios raw = saved_terminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char key[16];  // a key may send several bytes; take them all
    while (::read(STDIN_FILENO, key, sizeof key) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    on_wait_signals(SIG_DFL);
    std::fputs("\n", stderr);
}

}  // namespace tally::platform

int main() { return tally::run(); }
