#include "platform.h"
#include "report.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sched.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tally::platform {

namespace {

constexpr char prompt[] = "Press any key to continue . . . ";

termios saved_terminal;

// The signals that end or stop the program at the terminal. Only those at
// their default are caught (one ignored, as under nohup, stays ignored);
// each is put back as it was after the wait.
constexpr int wait_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
struct sigaction before[sizeof wait_signals / sizeof *wait_signals];
bool caught[sizeof wait_signals / sizeof *wait_signals];

void say(const char* text) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// No echo, no Enter needed: one key press is enough.
void raw_terminal() {
    termios raw = saved_terminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void default_action(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

extern "C" void on_signal(int sig);

void catch_signal(int sig) {
    struct sigaction action {};
    action.sa_handler = on_signal;  // no SA_RESTART: the read returns to ask again
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// During the wait. Stopped (Ctrl-Z): the terminal as we found it while the
// shell has it, and on `fg` the prompt and the wait again. Otherwise the
// terminal as we found it, then death by the same signal as if uncaught.
// Only async-signal-safe calls here.
extern "C" void on_signal(int sig) {
    const int saved_errno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    if (sig != SIGTSTP) {
        default_action(sig);
        unblock(sig);
        raise(sig);
        return;
    }
    say("\n");
    default_action(SIGTSTP);
    unblock(SIGTSTP);
    raise(SIGTSTP);  // stops here until continued
    catch_signal(SIGTSTP);
    tcgetattr(STDIN_FILENO, &saved_terminal);  // the shell may have changed it
    say(prompt);
    raw_terminal();
    errno = saved_errno;
}

void catch_wait_signals() {
    for (std::size_t i = 0; i < std::size(wait_signals); ++i) {
        sigaction(wait_signals[i], nullptr, &before[i]);
        caught[i] = before[i].sa_handler == SIG_DFL;
        if (caught[i]) catch_signal(wait_signals[i]);
    }
}

void restore_wait_signals() {
    for (std::size_t i = 0; i < std::size(wait_signals); ++i)
        if (caught[i]) sigaction(wait_signals[i], &before[i], nullptr);
}

// Somebody is there to see the prompt and press a key: the three standard
// streams are one terminal, and the program is in its foreground (not run
// with &, not in the middle of a pipe).
bool person_at_terminal() {
    struct stat in {}, out {}, err {};
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !isatty(STDERR_FILENO)) return false;
    if (fstat(STDIN_FILENO, &in) != 0 || fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0)
        return false;
    if (in.st_rdev != out.st_rdev || in.st_rdev != err.st_rdev) return false;
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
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

int last_error() { return errno; }

// A link to nothing gives the same ENOENT as no file at all: say which.
std::string open_reason(int error) {
    struct stat link {};
    char target[256];
    if (error == ENOENT && ::lstat(data_file, &link) == 0 && S_ISLNK(link.st_mode)) {
        const ssize_t n = ::readlink(data_file, target, sizeof target);
        if (n > 0)
            return "broken symbolic link (to " + safe_text(target, static_cast<std::size_t>(n)) +
                   (static_cast<std::size_t>(n) == sizeof target ? "...)" : ")");
        return "broken symbolic link";
    }
    return std::strerror(error);
}

bool reader_gone(int error) { return error == EPIPE; }

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

void close_data(int fd) { ::close(fd); }

// There is no "pause" command here, so wait the same way ourselves: one key,
// no echo, no Enter needed; only when a person at the terminal can see the
// prompt and answer it.
void wait_for_key() {
    if (!person_at_terminal() || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
    std::fflush(stderr);
    catch_wait_signals();
    raw_terminal();
    say(prompt);  // last: once it shows, a key or Ctrl-Z is handled as it should be
    char key[16];  // a key may send several bytes; take them all
    while (::read(STDIN_FILENO, key, sizeof key) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    restore_wait_signals();
    say("\n");
}

}  // namespace tally::platform

int main() { return tally::run(); }
