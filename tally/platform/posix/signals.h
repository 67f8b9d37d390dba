// The signals the terminal and the wait catch, and what their handlers both
// do: only async-signal-safe calls.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <unistd.h>

namespace tally::platform {

// The signals that end the program at a terminal: Ctrl-C, Ctrl-\, kill's
// default and the terminal's hangup. The progress line is erased by each,
// and the wait puts the terminal back on each (and on Ctrl-Z).
constexpr std::array<int, 4> ending_signals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Returns `signals` and `sig` after them.
template <std::size_t N>
constexpr std::array<int, N + 1> with(const std::array<int, N>& signals, int sig) {
    std::array<int, N + 1> all{};
    for (std::size_t i = 0; i < N; ++i) all[i] = signals[i];
    all[N] = sig;
    return all;
}

// Writes to standard error, unbuffered, as a handler may.
inline void say(const char* text, std::size_t size) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, size);
    (void)ignored;
}

inline void say(const char* text) { say(text, std::strlen(text)); }

// Sets sig's handler (or SIG_DFL); without SA_RESTART, so that a read it
// interrupts returns, for the caller to ask again.
inline void set_action(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// Unblocks sig on this thread, as a handler runs with its own signal held.
inline void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// The signal's default action, now: the program ends (or stops, to go on
// from here when continued) as if the signal had not been caught.
inline void act_by_default(int sig) {
    set_action(sig, SIG_DFL);
    unblock(sig);
    raise(sig);
}

// Signals caught for a while, then put back as they were. Only those at
// their default action are caught: one ignored from the start (as under
// nohup, or SIGINT in a job a script started with &) stays ignored.
template <std::size_t N>
class Caught {
public:
    explicit constexpr Caught(const std::array<int, N>& signals) : signals_(signals) {}

    // Catches the signals with `handler`, unless they are caught already.
    void catch_all(void (*handler)(int)) {
        if (on_) return;
        for (std::size_t i = 0; i < N; ++i) {
            sigaction(signals_[i], nullptr, &before_[i]);
            caught_[i] = before_[i].sa_handler == SIG_DFL;
            if (caught_[i]) set_action(signals_[i], handler);
        }
        on_ = true;
    }

    // Puts back what catch_all() changed.
    void put_back() {
        if (!on_) return;
        for (std::size_t i = 0; i < N; ++i)
            if (caught_[i]) sigaction(signals_[i], &before_[i], nullptr);
        on_ = false;
    }

private:
    std::array<int, N> signals_;
    std::array<struct sigaction, N> before_{};
    std::array<bool, N> caught_{};
    bool on_ = false;
};

}  // namespace tally::platform
