// Running the program as a process, as a shell would, and the files and
// folders of a case.
#include "e2e.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts the tested program as a child process and collects its two output streams and exit
// status, and prepares the files, pipes and temporary folders a case needs. run_in builds the
// command line and passes it to run_command, which forks, sets up the child's streams and calls
// execve while the parent drains both pipes and then reaps the child. The global options supply
// the program, the emulator and the time limit, so they must be filled in before the first run.
extern "C" char** environ;

namespace e2e {

Options options;

namespace {

using Clock = std::chrono::steady_clock;

// The moment a run that started now has taken too long; never, without a
// limit.
Clock::time_point deadline() {
    return options.timeout_ms > 0 ? Clock::now() + std::chrono::milliseconds(options.timeout_ms)
                                  : Clock::time_point::max();
}

// Reads both pipes until they close, killing the child if it takes too long.
// A closed one (-1) is skipped.
void drain(pid_t pid, int out_fd, int err_fd, Outcome& o) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&o.out, &o.err};
    const Clock::time_point end = deadline();
    int open_fds = (out_fd >= 0) + (err_fd >= 0);
    while (open_fds > 0) {
        int wait_ms = -1;
        if (end != Clock::time_point::max()) {
            // Rounded down to whole milliseconds, so with 0.6 ms left the count is 0 and the child
            // is killed at once.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) {
                kill(pid, SIGKILL);
                break;
            }
            wait_ms = static_cast<int>(left.count());
        }
        if (poll(fds, 2, wait_ms) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // End of file or a real read error retires this pipe; poll() ignores a negative
                // descriptor, so the other one can still be waited for.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
}

constexpr uid_t nobody = 65534;

// The first two processors this runner may use, if it may use two.
struct Pair {
    bool found = false;
    cpu_set_t set{};
};

// Takes the lowest two allowed: with processors 3, 5 and 7 the set holds 3 and 5. With fewer than
// two, found stays false and pinning does nothing.
Pair first_two() {
    Pair pair;
    cpu_set_t mine;
    CPU_ZERO(&pair.set);
    if (sched_getaffinity(0, sizeof mine, &mine) != 0 || CPU_COUNT(&mine) < 2) return pair;
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &pair.set);
            ++taken;
        }
    pair.found = true;
    return pair;
}

const Pair pinned = first_two();  // before any thread starts

}  // namespace

bool two_processors() { return pinned.found; }

void pin_to_two_processors() {
    if (pinned.found) sched_setaffinity(0, sizeof pinned.set, &pinned.set);
}

std::vector<std::string> environment_with(const std::vector<std::string>& added) {
    // Keeps the "=" so that only whole names match: adding "AB=1" does not replace "A=2".
    const auto name = [](const std::string& setting) { return setting.substr(0, setting.find('=') + 1); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string setting(*e);
        const bool replaced =
            std::any_of(added.begin(), added.end(), [&](const std::string& a) { return name(a) == name(setting); });
        if (!replaced) env.push_back(setting);
    }
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

// The result points into the strings of words, which must outlive it and stay unchanged; execve
// needs the null at the end.
std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> p;
    p.reserve(words.size() + 1);
    for (auto& w : words) p.push_back(w.data());
    p.push_back(nullptr);
    return p;
}

// A sanitized program wants its runtime loaded first: told not to mind.
std::vector<std::string> with_faults(std::vector<std::string> env) {
    env.push_back("LD_PRELOAD=" + options.preload);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already set are kept in front: "a=1" becomes "a=1:verify_asan_link_order=0". As an
    // added setting, this one replaces the inherited one in environment_with.
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
    return env;
}

Outcome run_command(const fs::path& dir, std::vector<std::string> words, const Runas& how) {
    if (!options.emulator.empty()) words.insert(words.begin(), options.emulator);
    std::vector<char*> argv = pointers(words);
    std::vector<std::string> env = environment_with(how.env);
    // Both lists are built before the fork, so the child need not allocate memory between fork and
    // execve.
    std::vector<char*> envp = pointers(env);

    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    if (how.stdout_closed) {
        // Closed before the fork, so that no process holds the reading end and the program's first
        // write to standard output meets a broken pipe.
        close(out[0]);
        out[0] = -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // As a shell would start it: a closed pipe kills unless the program
        // itself says otherwise.
        std::signal(SIGPIPE, SIG_DFL);
        // A blocked signal stays blocked across execve, so restoring the default action alone
        // would not be enough.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_UNBLOCK, &pipe_signal, nullptr);
        pin_to_two_processors();
        const int null = open("/dev/null", O_RDONLY);
        if (chdir(dir.c_str()) != 0 || null < 0) _exit(127);
        dup2(null, 0);
        dup2(out[1], 1);
        if (how.stdout_full) {
            // Writes to /dev/full fail with ENOSPC; the pipe gets nothing, and o.out stays empty.
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0 || dup2(full, 1) < 0) _exit(127);
        }
        // The group goes first: once the user is no longer root, setgid would be refused.
        if (how.unprivileged && geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(127);
        dup2(err[1], 2);
        if (out[0] >= 0) close(out[0]);
        close(err[0]);
        // The folder has already changed, so a relative program path is looked up from dir; execve
        // does not search PATH.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held a writing end, drain would never see the end of the output.
    close(out[1]);
    close(err[1]);
    Outcome o;
    // Drained before waiting: a child that fills a pipe blocks until someone reads it, and would
    // never exit.
    drain(pid, out[0], err[0], o);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal, as on a timeout, gives -1; 127 also stands for a setup step or
    // execve that failed.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

Outcome run_in(const fs::path& dir, const std::vector<std::string>& args, const Runas& how) {
    std::vector<std::string> words{options.program};
    if (how.unprivileged && geteuid() == 0) {
        // nobody may not reach the build folder (a clone made under
        // mktemp -d is root's alone): run a copy in the case's folder.
        const fs::path copy = dir / "tally-copy";
        fs::copy_file(options.program, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        words[0] = copy.string();
    }
    words.insert(words.end(), args.begin(), args.end());
    Outcome o = run_command(dir, words, how);
    // One more try, whose outcome stands. run_command takes words by value, so the emulator is not
    // put in front twice.
    if (options.windows && wine_failed_to_start(o)) o = run_command(dir, words, how);
    return o;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_repeated(int fd, const std::string& data, std::uint64_t repeat) {
    if (data.empty()) return;
    // Blocks of about 1 MiB save system calls: 1,000,000 copies of a 2-byte text go out as 524,288
    // and then 475,712. Data longer than that goes one copy at a time.
    const std::uint64_t per_block = std::min<std::uint64_t>(repeat, std::max<std::size_t>(1, (1 << 20) / data.size()));
    std::string block;
    for (std::uint64_t i = 0; i < per_block; ++i) block += data;
    for (std::uint64_t left = repeat; left > 0;) {
        const std::uint64_t copies = std::min(left, per_block);
        const std::size_t size = static_cast<std::size_t>(copies) * data.size();
        for (std::size_t at = 0; at < size;) {
            // A pipe may take only part of the block, so the next write goes on from at.
            const ssize_t n = write(fd, block.data() + at, size - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
        left -= copies;
    }
}

void write_file(const fs::path& path, const std::string& data, std::uint64_t repeat) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    write_repeated(fd, data, repeat);
    close(fd);
}

void feed_fifo(const fs::path& path, const std::string& data, std::uint64_t repeat) {
    const Clock::time_point end = deadline();
    int fd;
    // Without a reader, a non-blocking open fails with ENXIO instead of hanging, so a program that
    // never opens the pipe costs no more than the time limit, if there is one.
    while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
        if (errno != ENXIO || Clock::now() > end) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Back to blocking writes: otherwise a full pipe would give EAGAIN, at which write_repeated
    // gives up.
    fcntl(fd, F_SETFL, 0);
    write_repeated(fd, data, repeat);
    close(fd);
}

Folder::Folder() {
    std::string name = (fs::temp_directory_path() / "tally-e2e-XXXXXX").string();
    // mkdtemp fills in the X's in place; path_ is set only if the folder was made.
    if (mkdtemp(name.data())) path_ = name;
}

Folder::~Folder() {
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

}  // namespace e2e
