#include "platform/platform.h"
#include "report/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Sizes and offsets of files over 2 GiB, also in a 32-bit program: the
// build defines _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) >= 8, "64-bit file offsets are needed");

namespace tally::platform {

namespace {

constexpr char prompt[] = "Press any key to continue . . . ";

termios saved_terminal;
// Set while the wait has the terminal raw: a stop in a signal handler on
// another thread than the wait's (a reading thread can still be alive)
// puts it back raw on `fg` only while this holds.
std::atomic<bool> waiting{false};

// The signals that end or stop the program at the terminal. Only those at
// their default are caught (one ignored, as under nohup, stays ignored);
// each is put back as it was after the wait.
constexpr int wait_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
struct sigaction before[sizeof wait_signals / sizeof *wait_signals];
bool caught[sizeof wait_signals / sizeof *wait_signals];

void say(const char* text, std::size_t size) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, size);
    (void)ignored;
}

void say(const char* text) { say(text, std::strlen(text)); }

// No echo, no Enter needed: one key press is enough. What was typed before
// (while the file was read, say) is dropped: it was meant for the shell,
// not as an answer to a prompt not yet shown.
void raw_terminal() {
    termios raw = saved_terminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    tcflush(STDIN_FILENO, TCIFLUSH);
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
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

extern "C" void on_signal(int sig);

void catch_signal(int sig) {
    struct sigaction action {};
    action.sa_handler = on_signal;  // no SA_RESTART: the read returns to ask again
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// During the wait. Stopped (Ctrl-Z): the terminal as we found it while the
// shell has it, and on `fg` the prompt and the wait again, with the
// settings the terminal has then (the user may have changed them with stty
// meanwhile). Otherwise the terminal as we found it, then death by the
// same signal as if uncaught. Only async-signal-safe calls here.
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
    tcgetattr(STDIN_FILENO, &saved_terminal);
    if (waiting) {
        raw_terminal();
        say(prompt);
    }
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

// The wait's signals held back on this thread, from construction to
// destruction: those that come meanwhile are handled after, by whatever
// handles them then.
class HoldSignals {
public:
    HoldSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : wait_signals) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &before_);
    }
    ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

private:
    sigset_t before_;
};

// ---- The progress line -----------------------------------------------------

// Columns that a Ctrl-C must clear: the line shown and the "^C" the
// terminal may have echoed after it, as far as the width allows; 0 with
// none shown. (The echo may as well come after the erasing, at the start
// of the line, as it does for any Ctrl-C.)
std::atomic<int> line_columns{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");
struct sigaction interrupt_before;
bool interrupt_caught = false;

extern "C" void on_interrupt(int sig) {
    static constexpr char blank[] = "                                                                ";
    const int columns = line_columns;
    if (columns > 0) {
        say("\r", 1);
        for (int left = columns; left > 0; left -= static_cast<int>(sizeof blank - 1))
            say(blank, std::min<std::size_t>(static_cast<std::size_t>(left), sizeof blank - 1));
        say("\r", 1);
    }
    default_action(sig);
    unblock(sig);
    raise(sig);
}

// While a line is shown, Ctrl-C erases it first; a SIGINT ignored from the
// start (as under nohup) stays ignored.
void erase_on_interrupt(bool shown) {
    if (shown && !interrupt_caught) {
        sigaction(SIGINT, nullptr, &interrupt_before);
        if (interrupt_before.sa_handler != SIG_DFL) return;
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        interrupt_caught = true;
    } else if (!shown && interrupt_caught) {
        sigaction(SIGINT, &interrupt_before, nullptr);
        interrupt_caught = false;
    }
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

const char* help_alias() { return nullptr; }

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

// A link to nothing gives the same ENOENT as no file at all: say which,
// and where it leads, up to link_shown bytes.
std::string describe_open_error(int error) {
    constexpr std::size_t link_shown = 256;
    struct stat link {};
    char target[link_shown + 1];
    if (error == ENOENT && ::lstat(data_file, &link) == 0 && S_ISLNK(link.st_mode)) {
        const ssize_t n = ::readlink(data_file, target, sizeof target);
        if (n <= 0) return "broken symbolic link";
        const bool cut = static_cast<std::size_t>(n) > link_shown;
        return "broken symbolic link (to " + safe_text(target, cut ? link_shown : static_cast<std::size_t>(n)) +
               (cut ? "...)" : ")");
    }
    return std::strerror(error);
}

bool reader_gone(int error) { return error == EPIPE; }

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

// A job in the background must not draw: its line would land on the
// shell's prompt, and with `stty tostop` the write would stop the program.
unsigned progress_room() {
    if (tcgetpgrp(STDERR_FILENO) != getpgrp()) {
        line_columns = 0;  // the line drawn before, if any, is the shell's screen now
        erase_on_interrupt(false);
        return 0;
    }
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// The line and the "^C" a Ctrl-C may echo after it, within the room.
void show_progress(const Drawn& drawn) {
    if (drawn.text.empty()) return;
    const std::size_t columns = drawn.width == 0 ? 0 : std::min(drawn.width + 2, drawn.room);
    // Set before the text is written: a Ctrl-C at any moment from here on
    // finds what to clear (a line half written is covered all the same).
    line_columns = static_cast<int>(columns);
    if (columns > 0) erase_on_interrupt(true);
    std::fwrite(drawn.text.data(), 1, drawn.text.size(), stderr);
    std::fflush(stderr);
    if (columns == 0) erase_on_interrupt(false);
}

void close_data(int fd) { ::close(fd); }

// Keys typed meanwhile wait in the terminal, where the wait drops them.
void prepare_wait() {}

// There is no "pause" command here, so wait the same way ourselves: one key,
// no echo, no Enter needed; only when a person at the terminal can see the
// prompt and answer it. Only that key ends the wait: what was typed before
// the prompt showed, the rest of a key that sends several bytes and the
// rest of a paste are dropped, so none of it reaches the shell afterwards.
// The terminal is made raw and put back with the signals held: one that
// comes in between is handled once the terminal and the handlers agree.
void wait_for_key() {
    if (!person_at_terminal() || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
    std::fflush(stderr);
    {
        const HoldSignals held;
        catch_wait_signals();
        waiting = true;
        raw_terminal();
        say(prompt);
    }
    char key;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    {
        const HoldSignals held;
        waiting = false;
        tcflush(STDIN_FILENO, TCIFLUSH);
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        restore_wait_signals();
    }
    say("\n");
}

}  // namespace tally::platform

int main(int argc, char** argv) {
    return tally::start(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
