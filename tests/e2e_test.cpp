// Runs the built program on each case of the end-to-end table, in a fresh
// temporary folder, with standard input from /dev/null.
//
//   e2e_test --program=PATH [--emulator=PATH [--windows [--home]]] [--long] [--timeout=SECONDS]
//
// --windows: the program is a Windows build, run by the emulator (wine):
// expected outputs are adapted as windows_outputs() says, and a few cases
// that only make sense on Windows are added (see SharedOpen).
// --home runs only the cases marked home, and one of those Windows cases:
// one case per behaviour, for the 32-bit program, slow under emulation.
// --long runs the cases that take a while (e2e::long_cases()) instead of the
// table; --timeout is how long one run may take before it is killed.
#include "e2e_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string program;
    std::string emulator;  // runs the program, if set
    bool windows = false;  // the program is a Windows build
    int timeout_ms = 60000;
    std::string preload;    // the read-faults library, for LD_PRELOAD
    bool terminal = false;  // run the pseudo-terminal tests
} options;

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 if killed or timed out
};

// Reads both pipes until they close, killing the child if it takes too long.
// A closed one (-1) is skipped.
void drain(pid_t pid, int out_fd, int err_fd, Outcome& o) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&o.out, &o.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
    int open_fds = (out_fd >= 0) + (err_fd >= 0);
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
}

// The Windows program's outputs for the table's (written with \n), as seen
// under wine, with standard input from /dev/null:
//  - standard output and standard error are in text mode: every \n is
//    written as CR LF (the Big5 bytes of the message pass unchanged);
//  - the wait is system("pause"): the command processor writes its prompt
//    to standard output, after the report or the message. Wine's cmd writes
//    "Press any key to continue... " (ending in a space), reads standard
//    input, finds its end, and returns with no line break after the prompt.
//    (Windows' own cmd writes "Press any key to continue . . . ", in the
//    system's language.)
constexpr char wine_pause_prompt[] = "Press any key to continue... ";

std::string crlf(const std::string& text) {
    std::string s;
    for (char c : text) {
        if (c == '\n') s += '\r';
        s += c;
    }
    return s;
}

struct Outputs {
    std::string out;
    std::string err;
};

Outputs windows_outputs(const std::string& out, const std::string& err) {
    return {crlf(out) + wine_pause_prompt, crlf(err)};
}

// How standard output and the user are set up for a run.
struct Runas {
    bool stdout_closed = false;  // read end closed first, as in `tally | true`
    bool stdout_full = false;    // /dev/full: every write fails with ENOSPC
    bool unprivileged = false;   // when root, run as nobody, whom permissions bind
    std::vector<std::string> env = {};  // NAME=value, added to the environment
};

extern "C" char** environ;

// The runner's environment with some added; made before fork, as the child
// of a threaded process may only make async-signal-safe calls.
std::vector<std::string> environment_with(const std::vector<std::string>& added) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> p;
    for (auto& w : words) p.push_back(w.data());
    p.push_back(nullptr);
    return p;
}

constexpr uid_t nobody = 65534;

Outcome run_command(const fs::path& dir, std::vector<std::string> words, Runas how = {}) {
    const bool stdout_closed = how.stdout_closed;
    if (!options.emulator.empty()) words.insert(words.begin(), options.emulator);
    std::vector<char*> argv = pointers(words);
    std::vector<std::string> env = environment_with(how.env);
    std::vector<char*> envp = pointers(env);

    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    if (stdout_closed) {
        close(out[0]);
        out[0] = -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // As a shell would start it: a closed pipe kills unless the program
        // itself says otherwise.
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_UNBLOCK, &pipe_signal, nullptr);
        const int null = open("/dev/null", O_RDONLY);
        if (chdir(dir.c_str()) != 0 || null < 0) _exit(127);
        dup2(null, 0);
        dup2(out[1], 1);
        if (how.stdout_full) {
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0 || dup2(full, 1) < 0) _exit(127);
        }
        if (how.unprivileged && geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(127);
        dup2(err[1], 2);
        if (out[0] >= 0) close(out[0]);
        close(err[0]);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Outcome o;
    drain(pid, out[0], err[0], o);
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

Outcome run_in(const fs::path& dir, const std::vector<std::string>& args, Runas how) {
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
    // Now and then on a loaded machine (once in a CI run of some two hundred
    // cases) wine's loader ends with status 1 within milliseconds, before
    // the program starts. The Windows program always says something (its
    // pause prompt at least), so a silent status 1 is wine's: try once more.
    if (options.windows && o.status == 1 && o.out.empty() && o.err.empty()) {
        std::fprintf(stderr, "e2e: wine ended with status 1 before the program said anything; once more\n");
        o = run_command(dir, words, how);
    }
    return o;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes data `repeat` times over, in large blocks; stops at an error, such
// as a reader that has gone away.
void write_repeated(int fd, const std::string& data, std::uint64_t repeat) {
    if (data.empty()) return;
    const std::uint64_t per_block = std::min<std::uint64_t>(repeat, std::max<std::size_t>(1, (1 << 20) / data.size()));
    std::string block;
    for (std::uint64_t i = 0; i < per_block; ++i) block += data;
    for (std::uint64_t left = repeat; left > 0;) {
        const std::uint64_t copies = std::min(left, per_block);
        const std::size_t size = static_cast<std::size_t>(copies) * data.size();
        for (std::size_t at = 0; at < size;) {
            const ssize_t n = write(fd, block.data() + at, size - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
        left -= copies;
    }
}

void write_file(const fs::path& path, const std::string& data, std::uint64_t repeat = 1) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    write_repeated(fd, data, repeat);
    close(fd);
}

// Feeds a named pipe once a reader has opened it; gives up after the timeout.
void feed_fifo(const fs::path& path, const std::string& data, std::uint64_t repeat) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
    int fd;
    while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
        if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    fcntl(fd, F_SETFL, 0);
    write_repeated(fd, data, repeat);
    close(fd);
}

class Folder {
public:
    Folder() {
        std::string name = (fs::temp_directory_path() / "tally-e2e-XXXXXX").string();
        if (mkdtemp(name.data())) path_ = name;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class EndToEnd : public testing::TestWithParam<e2e::Case> {};

TEST_P(EndToEnd, Run) {
    const e2e::Case& c = GetParam();
    if (options.windows && c.setup == e2e::Setup::fifo)
        GTEST_SKIP() << "Windows has no named pipes in the file system, and wine opens a POSIX one "
                        "without waiting for a writer, reading nothing";
    if (options.windows && c.setup == e2e::Setup::unreadable)
        GTEST_SKIP() << "wine, as another user, could not use its own prefix";
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path data = folder.path() / "data.txt";
    std::thread writer;
    switch (c.setup) {
    case e2e::Setup::file: write_file(data, c.data, c.repeat); break;
    case e2e::Setup::none: break;
    case e2e::Setup::folder: fs::create_directory(data); break;
    case e2e::Setup::symlink:
        write_file(folder.path() / "target.txt", c.data, c.repeat);
        fs::create_symlink("target.txt", data);
        break;
    case e2e::Setup::fifo:
        ASSERT_EQ(mkfifo(data.c_str(), 0600), 0);
        writer = std::thread(feed_fifo, data, c.data, c.repeat);
        break;
    case e2e::Setup::broken_symlink: fs::create_symlink("missing.txt", data); break;
    case e2e::Setup::unreadable:
        write_file(data, c.data, c.repeat);
        ASSERT_EQ(chmod(data.c_str(), 0), 0);
        ASSERT_EQ(chmod(folder.path().c_str(), 0711), 0);  // nobody may enter
        break;
    }
    const Runas how{c.stdout_closed, c.stdout_full, c.setup == e2e::Setup::unreadable};
    const Outcome o = run_in(folder.path(), c.args, how);
    if (writer.joinable()) writer.join();
    const std::string& err = options.windows && c.windows_err ? c.err_windows : c.err;
    Outputs want = options.windows ? windows_outputs(c.out, err) : Outputs{c.out, err};
    if (c.stdout_closed || c.stdout_full) want.out.clear();  // nothing written there can be seen
    EXPECT_EQ(o.out, want.out);
    EXPECT_EQ(o.err, want.err);
    EXPECT_EQ(o.status, 0);
}

std::string case_name(const testing::TestParamInfo<e2e::Case>& info) { return info.param.name; }

// Linux, with the read-faults library preloaded (see read_faults.cpp). A
// sanitized program wants its runtime loaded first: told not to mind.
Outcome run_with_faults(const fs::path& dir, std::vector<std::string> env) {
    env.push_back("LD_PRELOAD=" + options.preload);
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
    Runas how;
    how.env = env;
    return run_in(dir, {}, how);
}

struct FaultCase {
    const char* name;
    std::string data;
    std::vector<std::string> env;
    std::string out;
    std::string err;
};

std::vector<FaultCase> fault_cases() {
    return {
        {"first_read_fails", "1 2\n", {"TALLY_FAULT_FAIL_AFTER=0"}, e2e::open_failure,
         "tally: cannot open data.txt: Input/output error\n"},
        {"read_fails_after_some_data", e2e::repeated("1\n", 150000) + "x\n", {"TALLY_FAULT_FAIL_AFTER=200000"},
         "1 : 100000\n", "tally: could not read data.txt to the end: Input/output error\n"},
        {"read_fails_within_an_entry", "7 100 42 555\n", {"TALLY_FAULT_FAIL_AFTER=11"},
         "7 : 1\n42 : 1\n55 : 1\n100 : 1\n",  // 55 of 555 was read: as if the file ended there
         "tally: could not read data.txt to the end: Input/output error\n"},
    };
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ReadFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ReadFault, ReportOfWhatWasReadAndTheReason) {
    if (options.preload.empty()) GTEST_SKIP() << "no read-faults library (--preload)";
    const FaultCase& c = GetParam();
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    write_file(folder.path() / "data.txt", c.data);
    const Outcome o = run_with_faults(folder.path(), c.env);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadFault, testing::ValuesIn(fault_cases()),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Every case of the table whose data is a file, read a few bytes at a time
// (an odd number, so UTF-16 units are cut too): the same outputs.
std::vector<e2e::Case> file_cases() {
    std::vector<e2e::Case> cases;
    for (const e2e::Case& c : e2e::cases())
        if (c.setup == e2e::Setup::file && !c.stdout_closed && !c.stdout_full && c.data.size() < 70000)
            cases.push_back(c);
    return cases;
}

class ShortReads : public testing::TestWithParam<e2e::Case> {};

TEST_P(ShortReads, SameAsOneRead) {
    if (options.preload.empty()) GTEST_SKIP() << "no read-faults library (--preload)";
    const e2e::Case& c = GetParam();
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    write_file(folder.path() / "data.txt", c.data, c.repeat);
    const Outcome o = run_with_faults(folder.path(), {"TALLY_FAULT_CHUNK=3"});
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, ShortReads, testing::ValuesIn(file_cases()), case_name);

INSTANTIATE_TEST_SUITE_P(Table, EndToEnd, testing::ValuesIn(e2e::cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Long, EndToEnd, testing::ValuesIn(e2e::long_cases()), case_name);

// Another program truncates data.txt while tally reads it: at whatever
// moment that happens, no crash, exit status 0, a report of what was read
// (whole lines of "1"), and on standard error nothing or the note that the
// file became shorter.
TEST(Truncated, WhileRead) {
    if (options.windows) GTEST_SKIP() << "runs natively only";
    const std::uint64_t lines = 10000000, kept = 500000;  // 20 MB, cut to 1 MB
    for (int delay_ms : {0, 1, 3, 10}) {
        Folder folder;
        ASSERT_FALSE(folder.path().empty());
        const fs::path data = folder.path() / "data.txt";
        write_file(data, "1\n", lines);
        std::thread cutter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            ASSERT_EQ(truncate(data.c_str(), static_cast<off_t>(2 * kept)), 0);
        });
        const Outcome o = run_in(folder.path(), {}, Runas{});
        cutter.join();
        EXPECT_EQ(o.status, 0) << "after " << delay_ms << " ms";
        const std::string note = "tally: data.txt became shorter while it was read; counted what was read\n";
        EXPECT_TRUE(o.err.empty() || o.err == note) << o.err;
        ASSERT_EQ(o.out.rfind("1 : ", 0), 0u) << o.out;
        const std::uint64_t n = std::stoull(o.out.substr(4));
        EXPECT_GE(n, kept);
        EXPECT_LE(n, lines);
        EXPECT_EQ(o.out, "1 : " + std::to_string(n) + "\n");
    }
}

// Windows only: data.txt is already open in another program, for reading or
// for writing, while the program runs. The program must still read it: it
// opens the file sharing both reading and writing, so it neither waits for
// nor shuts out other programs. The other program is the command processor,
// which opens a redirection's file sharing reading and writing and keeps it
// open while the program it started runs; it finds tally.exe, copied into
// the folder, in the current folder.
struct SharedCase {
    const char* name;
    const char* command;  // for cmd /c
    bool output_to_data;  // standard output is appended to data.txt
};

std::vector<SharedCase> shared_cases() {
    return {
        {"open_for_reading_elsewhere", "tally.exe <data.txt", false},
        {"open_for_writing_elsewhere", "tally.exe >>data.txt", true},
    };
}

constexpr char home_shared_case[] = "open_for_writing_elsewhere";

// The gtest filter of the cases marked home.
std::string home_filter() {
    std::string filter;
    for (const e2e::Case& c : e2e::cases())
        if (c.home) filter += std::string("Table/EndToEnd.Run/") + c.name + ":";
    return filter + "WindowsSharedOpen." + home_shared_case;
}

class SharedOpen : public testing::Test {
public:
    explicit SharedOpen(SharedCase c) : c_(c) {}

    void TestBody() override {
        const std::string data = "5 3 5\n";
        const std::string output = windows_outputs("3 : 1\n5 : 2\n", "").out;
        Folder folder;
        ASSERT_FALSE(folder.path().empty());
        write_file(folder.path() / "data.txt", data);
        fs::copy_file(options.program, folder.path() / "tally.exe");
        const Outcome o = run_command(folder.path(), {"cmd", "/c", c_.command});
        EXPECT_EQ(o.out, c_.output_to_data ? "" : output);
        EXPECT_EQ(read_file(folder.path() / "data.txt"), c_.output_to_data ? data + output : data);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.status, 0);
    }

private:
    SharedCase c_;
};

void register_windows_cases() {
    for (const SharedCase& c : shared_cases())
        testing::RegisterTest("WindowsSharedOpen", c.name, nullptr, nullptr, __FILE__, __LINE__,
                              [c]() -> testing::Test* { return new SharedOpen(c); });
}


// ---- On a terminal (Linux, --terminal) --------------------------------------
// The program runs as a job on a new pseudo-terminal, as from a shell with
// job control: a "shell" (a child of the runner, leading a session on that
// terminal) starts it in a process group of its own, in the foreground
// unless asked otherwise, tells the runner on a pipe when it stops or ends,
// and continues it (as `fg` does) when the runner asks.

enum class Stream { terminal, null };

struct Job {
    Stream in = Stream::terminal;
    Stream out = Stream::terminal;
    Stream err = Stream::terminal;
    bool foreground = true;
    bool ignore_hangup = false;  // SIGHUP ignored from the start, as under nohup
};

constexpr char prompt[] = "Press any key to continue . . . ";

// Async-signal-safe: used between fork and exec.
void report_line(int fd, char kind, long number) {
    char text[32];
    int n = 0;
    text[n++] = kind;
    char digits[24];
    int d = 0;
    do digits[d++] = static_cast<char>('0' + number % 10);
    while ((number /= 10) > 0 && d < 20);
    while (d > 0) text[n++] = digits[--d];
    text[n++] = '\n';
    const ssize_t ignored = write(fd, text, static_cast<std::size_t>(n));
    (void)ignored;
}

void set_action(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

[[noreturn]] void run_shell(int slave, int report, int command, const Job& job, const char* dir, char** argv,
                            char** envp) {
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(120);
    set_action(SIGTTOU, SIG_IGN);  // to hand the terminal back and forth
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (job.foreground) tcsetpgrp(slave, getpid());  // before exec, as shells do: no race
        set_action(SIGTTOU, SIG_DFL);
        set_action(SIGPIPE, SIG_DFL);
        if (job.ignore_hangup) set_action(SIGHUP, SIG_IGN);
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || chdir(dir) != 0) _exit(121);
        dup2(job.in == Stream::terminal ? slave : null, 0);
        dup2(job.out == Stream::terminal ? slave : null, 1);
        dup2(job.err == Stream::terminal ? slave : null, 2);
        execve(argv[0], argv, envp);
        _exit(127);
    }
    setpgid(pid, pid);
    report_line(report, 'P', pid);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            _exit(122);
        }
        if (WIFSTOPPED(status)) {
            tcsetpgrp(slave, getpgrp());
            report_line(report, 'S', WSTOPSIG(status));
            char go;
            if (read(command, &go, 1) != 1) _exit(123);
            if (job.foreground) tcsetpgrp(slave, pid);
            kill(-pid, SIGCONT);
            continue;
        }
        report_line(report, 'X', WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        _exit(0);
    }
}

class Terminal {
public:
    Terminal() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        tcgetattr(slave_, &before_);
    }
    ~Terminal() {
        if (shell_ > 0) {
            kill(shell_, SIGKILL);
            if (job > 0) kill(-job, SIGKILL);
            waitpid(shell_, nullptr, 0);
        }
        for (int fd : {master_, slave_, report_, command_})
            if (fd >= 0) close(fd);
    }

    bool start(const fs::path& dir, const Job& setup) {
        if (master_ < 0) return false;
        int report[2], command[2];
        if (pipe(report) != 0 || pipe(command) != 0) return false;
        std::vector<std::string> words{options.program};
        std::vector<char*> argv = pointers(words);
        std::vector<std::string> env = environment_with({"TERM=xterm"});
        std::vector<char*> envp = pointers(env);
        const std::string folder = dir.string();
        shell_ = fork();
        if (shell_ == 0) {
            close(master_);
            close(report[0]);
            close(command[1]);
            run_shell(slave_, report[1], command[0], setup, folder.c_str(), argv.data(), envp.data());
        }
        close(report[1]);
        close(command[0]);
        report_ = report[0];
        command_ = command[1];
        const std::string started = event();
        if (started.empty() || started[0] != 'P') return false;
        job = std::atoi(started.c_str() + 1);
        return true;
    }

    // The shell's next word ("S<signal>" stopped, "X<status>" ended; 128 +
    // signal if killed), reading the terminal meanwhile; "" if none came.
    std::string event(int ms = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const std::size_t end = events_.find('\n');
            if (end != std::string::npos) {
                std::string e = events_.substr(0, end);
                events_.erase(0, end + 1);
                return e;
            }
            if (!pump(deadline, report_, events_)) return "";
        }
    }

    // Reads the terminal until its output holds text `times` times.
    bool see(const std::string& text, int times = 1, int ms = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (count(text) < times)
            if (!pump(deadline, -1, events_)) return false;
        return true;
    }

    void type(const std::string& keys) {
        const ssize_t ignored = write(master_, keys.data(), keys.size());
        (void)ignored;
    }
    void resume() {
        const ssize_t ignored = write(command_, "c", 1);
        (void)ignored;
    }

    bool as_before() const {
        termios now{};
        if (tcgetattr(slave_, &now) != 0) return false;
        return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
               now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
               std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
    }

    int count(const std::string& text) const {
        int n = 0;
        for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
        return n;
    }

    std::string output;  // all the terminal showed, as bytes
    pid_t job = -1;

private:
    // Waits for the terminal or the other descriptor; false at the deadline.
    bool pump(std::chrono::steady_clock::time_point deadline, int other, std::string& sink) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2] = {{master_, POLLIN, 0}, {other < 0 ? report_ : other, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0) return errno == EINTR;
        char buf[4096];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) output.append(buf, static_cast<std::size_t>(n));
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(fds[1].fd, buf, sizeof buf);
            if (n > 0) (fds[1].fd == report_ ? events_ : sink).append(buf, static_cast<std::size_t>(n));
            else if (n == 0 && other >= 0) return false;
        }
        return true;
    }

    int master_ = -1, slave_ = -1, report_ = -1, command_ = -1;
    pid_t shell_ = -1;
    termios before_{};
    std::string events_;
};

// What the terminal shows at the end, line by line: a carriage return goes
// back to the start of the line, where later text overwrites.
std::vector<std::string> screen(const std::string& bytes) {
    std::vector<std::string> lines{""};
    std::size_t column = 0;
    for (char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column < line.size()) line[column] = c;
            else line += c;
            ++column;
        }
    }
    for (auto& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

class OnTerminal : public testing::Test {
protected:
    void SetUp() override {
        if (!options.terminal) GTEST_SKIP() << "pseudo-terminal tests not asked for (--terminal)";
        ASSERT_FALSE(folder.path().empty());
        write_file(folder.path() / "data.txt", "5 3 5\n");
    }
    Folder folder;
    Terminal terminal;
};

TEST_F(OnTerminal, WaitsForAKeyWithAllThreeStreamsOnIt) {
    ASSERT_TRUE(terminal.start(folder.path(), {}));
    ASSERT_TRUE(terminal.see(prompt)) << terminal.output;
    EXPECT_EQ(terminal.event(300), "") << "ended without a key";
    terminal.type("x");
    EXPECT_EQ(terminal.event(), "X0");
    EXPECT_EQ(screen(terminal.output), (std::vector<std::string>{"3 : 1", "5 : 2", "Press any key to continue . . ."}));
    EXPECT_TRUE(terminal.as_before());
}

TEST_F(OnTerminal, NoWaitWhenAnyStreamIsElsewhereOrInTheBackground) {
    struct {
        const char* name;
        Job job;
    } const cases[] = {
        {"standard input from /dev/null", {Stream::null, Stream::terminal, Stream::terminal, true, false}},
        {"standard output to /dev/null", {Stream::terminal, Stream::null, Stream::terminal, true, false}},
        {"standard error to /dev/null", {Stream::terminal, Stream::terminal, Stream::null, true, false}},
        {"in the background", {Stream::terminal, Stream::terminal, Stream::terminal, false, false}},
    };
    for (const auto& c : cases) {
        Terminal t;
        ASSERT_TRUE(t.start(folder.path(), c.job)) << c.name;
        EXPECT_EQ(t.event(), "X0") << c.name;
        t.see("never", 1, 100);  // what is left to read
        EXPECT_EQ(t.count(prompt), 0) << c.name << ": " << t.output;
        EXPECT_TRUE(t.as_before()) << c.name;
    }
}

TEST_F(OnTerminal, CtrlCLeavesTheTerminalAsItWas) {
    ASSERT_TRUE(terminal.start(folder.path(), {}));
    ASSERT_TRUE(terminal.see(prompt)) << terminal.output;
    terminal.type("\x03");
    EXPECT_EQ(terminal.event(), "X" + std::to_string(128 + SIGINT));
    EXPECT_TRUE(terminal.as_before());
}

TEST_F(OnTerminal, CtrlZStopsWithTheTerminalAsItWasAndWaitsAgainOnContinue) {
    ASSERT_TRUE(terminal.start(folder.path(), {}));
    ASSERT_TRUE(terminal.see(prompt)) << terminal.output;
    terminal.type("\x1A");
    EXPECT_EQ(terminal.event(), "S" + std::to_string(SIGTSTP));
    EXPECT_TRUE(terminal.as_before());
    terminal.resume();
    ASSERT_TRUE(terminal.see(prompt, 2)) << terminal.output;
    EXPECT_EQ(terminal.event(300), "") << "ended without a key";
    terminal.type("x");
    EXPECT_EQ(terminal.event(), "X0");
    EXPECT_TRUE(terminal.as_before());
}

TEST_F(OnTerminal, AHangupIgnoredFromTheStartStaysIgnored) {
    Job ignoring;
    ignoring.ignore_hangup = true;
    ASSERT_TRUE(terminal.start(folder.path(), ignoring));
    ASSERT_TRUE(terminal.see(prompt)) << terminal.output;
    kill(terminal.job, SIGHUP);
    EXPECT_EQ(terminal.event(300), "") << "a hangup ended it";
    terminal.type("x");
    EXPECT_EQ(terminal.event(), "X0");
    EXPECT_TRUE(terminal.as_before());

    Terminal other;  // and one at its default ends the wait, as it should
    ASSERT_TRUE(other.start(folder.path(), {}));
    ASSERT_TRUE(other.see(prompt)) << other.output;
    kill(other.job, SIGHUP);
    EXPECT_EQ(other.event(), "X" + std::to_string(128 + SIGHUP));
    EXPECT_TRUE(other.as_before());
}

// Data that trickles in through a named pipe for about two seconds: the
// progress line shows, then leaves no trace before the report.
TEST_F(OnTerminal, ProgressOnASlowPipeThenACleanReport) {
    const fs::path data = folder.path() / "data.txt";
    fs::remove(data);
    ASSERT_EQ(mkfifo(data.c_str(), 0600), 0);
    std::thread writer([&data] {
        const int fd = open(data.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        const std::string piece = e2e::repeated("1\n", 10000);
        for (int i = 0; i < 20; ++i) {
            write_repeated(fd, piece, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        write_repeated(fd, "x\n", 1);
        close(fd);
    });
    Job no_wait;
    no_wait.in = Stream::null;
    const bool started = terminal.start(folder.path(), no_wait);
    const std::string ended = started ? terminal.event() : "";
    writer.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(ended, "X0");
    terminal.see("never", 1, 100);
    EXPECT_NE(terminal.output.find("\rtally: "), std::string::npos) << terminal.output;
    EXPECT_NE(terminal.output.find(" read, "), std::string::npos) << terminal.output;
    EXPECT_EQ(screen(terminal.output),
              (std::vector<std::string>{"1 : 200000",
                                        "tally: skipped 1 entry that is not a whole number (line 200001: x)"}));
}


}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    bool long_cases = false;
    bool home = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--program=", 0) == 0) options.program = arg.substr(10);
        else if (arg.rfind("--emulator=", 0) == 0) options.emulator = arg.substr(11);
        else if (arg == "--windows") options.windows = true;
        else if (arg == "--long") long_cases = true;
        else if (arg == "--home") home = true;
        else if (arg.rfind("--timeout=", 0) == 0) options.timeout_ms = 1000 * std::atoi(arg.c_str() + 10);
        else if (arg.rfind("--preload=", 0) == 0) options.preload = fs::absolute(arg.substr(10)).string();
        else if (arg == "--terminal") options.terminal = true;
    }
    if (options.program.empty() || options.timeout_ms <= 0 || (options.windows && options.emulator.empty()) ||
        (home && !options.windows)) {
        std::fprintf(stderr,
                     "usage: %s --program=PATH [--emulator=PATH [--windows [--home]]] [--long] [--timeout=SECONDS]\n",
                     argv[0]);
        return 2;
    }
    if (!fs::is_regular_file(options.program)) {
        std::fprintf(stderr, "%s: no program at %s\n", argv[0], options.program.c_str());
        return 2;
    }
    if (options.windows) register_windows_cases();
    // Faults and OnTerminal need a native Linux program.
    if (testing::GTEST_FLAG(filter) == "*") {
        if (home) testing::GTEST_FLAG(filter) = home_filter();
        else if (long_cases) testing::GTEST_FLAG(filter) = "Long/*";
        else if (options.windows) testing::GTEST_FLAG(filter) = "-Long/*:Faults/*:OnTerminal.*";
        else testing::GTEST_FLAG(filter) = "-Long/*";
    }
    // A writer whose reader has gone must see an error, not die.
    std::signal(SIGPIPE, SIG_IGN);
    options.program = fs::absolute(options.program).string();
    return RUN_ALL_TESTS();
}
