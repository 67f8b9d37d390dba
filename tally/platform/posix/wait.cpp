#include "platform/wait.h"

#include "platform/posix/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tally::platform {

namespace {

constexpr char prompt[] = "Press any key to continue . . . ";

// The signals that end or stop (Ctrl-Z) the program at the terminal.
constexpr auto wait_signals = with(ending_signals, SIGTSTP);

// What the wait shares with its signal handler. The settings are written
// before the handler is set and then only by the handler, on `fg`; a
// reading thread can still be alive and take the signal, so whether to
// make the terminal raw again on `fg` is an atomic.
struct Shared {
    termios terminal;              // the terminal's settings, to put back
    std::atomic<bool> waiting{false};  // the wait is on: raw again on `fg`
};
static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");

Shared shared;

// No echo, no Enter needed: one key press is enough. What was typed before
// (while the file was read, say) is dropped: it was meant for the shell,
// not as an answer to a prompt not yet shown.
void raw_terminal() {
    termios raw = shared.terminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    tcflush(STDIN_FILENO, TCIFLUSH);
}

// During the wait. Stopped (Ctrl-Z): the terminal as we found it while the
// shell has it, and on `fg` the prompt and the wait again, with the
// settings the terminal has then (the user may have changed them with stty
// meanwhile). Otherwise the terminal as we found it, then death by the
// same signal as if uncaught.
extern "C" void on_signal(int sig) {
    const int saved_errno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &shared.terminal);
    if (sig != SIGTSTP) {
        act_by_default(sig);
        return;
    }
    say("\n");
    act_by_default(SIGTSTP);  // stops here until continued
    set_action(SIGTSTP, on_signal);
    tcgetattr(STDIN_FILENO, &shared.terminal);
    if (shared.waiting) {
        raw_terminal();
        say(prompt);
    }
    errno = saved_errno;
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
    if (!person_at_terminal() || tcgetattr(STDIN_FILENO, &shared.terminal) != 0) return;
    std::fflush(stderr);
    Caught caught{wait_signals};  // put back as they were after the wait
    {
        const HoldSignals held;
        caught.catch_all(on_signal);
        shared.waiting = true;
        raw_terminal();
        say(prompt);
    }
    char key;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    {
        const HoldSignals held;
        shared.waiting = false;
        tcflush(STDIN_FILENO, TCIFLUSH);
        tcsetattr(STDIN_FILENO, TCSANOW, &shared.terminal);
        caught.put_back();
    }
    say("\n");
}

}  // namespace tally::platform
