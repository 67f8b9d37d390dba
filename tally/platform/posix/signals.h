// What the signal handlers of the terminal and of the wait both do: only
// async-signal-safe calls.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstring>
#include <unistd.h>

namespace tally::platform {

// Writes to standard error, unbuffered, as a handler may.
inline void say(const char* text, std::size_t size) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, size);
    (void)ignored;
}

inline void say(const char* text) { say(text, std::strlen(text)); }

inline void default_action(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

inline void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// The signal's default action, now: the program ends (or stops, to go on
// from here when continued) as if the signal had not been caught.
inline void act_by_default(int sig) {
    default_action(sig);
    unblock(sig);
    raise(sig);
}

}  // namespace tally::platform
