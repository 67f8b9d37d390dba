#include "platform/program.h"

#include <cerrno>
#include <csignal>
#include <sched.h>
#include <thread>

namespace tally::platform {

void prepare_output() { std::signal(SIGPIPE, SIG_IGN); }

bool reader_gone(int error) { return error == EPIPE; }

const char* help_alias() { return nullptr; }

char switch_mark() { return '\0'; }  // "/..." is a path

// Installed (cmake --install, the Debian package), or where it is in the
// source tree, which the README's build leaves it.
const char* guide() { return "the manual page: man tally, or man -l doc/tally.1 in the source tree"; }

// Those the program may run on (as `taskset` sets), not all the machine has.
unsigned processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

}  // namespace tally::platform

int main(int argc, char** argv) {
    return tally::start(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
