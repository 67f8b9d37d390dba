// The program on a terminal (Linux, e2e_test --terminal): the wait for a
// key, job control, and the progress line.
//
// The program runs as a job on a new pseudo-terminal, as from a shell with
// job control: a "shell" (a child of the runner, leading a session on that
// terminal) starts it in a process group of its own, in the foreground
// unless asked otherwise, tells the runner on a pipe when it stops or ends,
// and continues it in the foreground (as `fg` does) or the background (as
// `bg` does) when the runner asks. The runner types on the terminal's
// master side and reads what the terminal shows there.
//
// Nothing here waits for a time to pass: a key is typed once the program is
// seen blocked in its read of the terminal (Terminal::reading()), and slow
// data comes from a writer the test controls or from reads made slow.
#include "e2e.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// How long to wait for what must come; only a failing program takes it.
constexpr int patience_ms = 60000;

enum class Stream { terminal, null, other_terminal };

struct Job {
    Stream in = Stream::terminal;
    Stream out = Stream::terminal;
    Stream err = Stream::terminal;
    bool foreground = true;
    // Signals ignored from the start: SIGHUP under nohup, SIGINT and
    // SIGQUIT in a job that a script starts with &.
    std::vector<int> ignored = {};
    std::vector<std::string> env = {};  // NAME=value, added to the environment
    std::vector<std::string> args = {};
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

int stream_fd(Stream s, int slave, int other, int null) {
    switch (s) {
    case Stream::terminal: return slave;
    case Stream::other_terminal: return other;
    case Stream::null: break;
    }
    return null;
}

[[noreturn]] void run_shell(int slave, int other, int report, int command, const Job& job, const char* dir,
                            char** argv, char** envp) {
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(120);
    set_action(SIGTTOU, SIG_IGN);  // to hand the terminal back and forth
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (job.foreground) tcsetpgrp(slave, getpid());  // before exec, as shells do: no race
        set_action(SIGTTOU, SIG_DFL);
        set_action(SIGPIPE, SIG_DFL);
        for (int sig : job.ignored) set_action(sig, SIG_IGN);
        const rlimit no_core{0, 0};  // SIGQUIT ends it without a core file
        setrlimit(RLIMIT_CORE, &no_core);
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || chdir(dir) != 0) _exit(121);
        dup2(stream_fd(job.in, slave, other, null), 0);
        dup2(stream_fd(job.out, slave, other, null), 1);
        dup2(stream_fd(job.err, slave, other, null), 2);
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
            char how;
            if (read(command, &how, 1) != 1) _exit(123);
            if (how == 'f') tcsetpgrp(slave, pid);  // fg; bg leaves the terminal to the shell
            kill(-pid, SIGCONT);
            continue;
        }
        report_line(report, 'W', status);
        report_line(report, 'X', WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        _exit(0);
    }
}

class Terminal {
public:
    explicit Terminal(unsigned short columns = 80) {
        const winsize size{24, columns, 0, 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0 ||
            openpty(&other_master_, &other_slave_, nullptr, nullptr, &size) != 0)
            return;
        tcgetattr(slave_, &before_);
    }
    ~Terminal() {
        if (shell_ > 0) {
            kill(shell_, SIGKILL);
            if (job > 0) kill(-job, SIGKILL);
            waitpid(shell_, nullptr, 0);
        }
        for (int fd : {master_, slave_, other_master_, other_slave_, report_, command_})
            if (fd >= 0) close(fd);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool start(const fs::path& dir, const Job& setup) {
        if (other_master_ < 0) return false;
        int report[2], command[2];
        if (pipe(report) != 0 || pipe(command) != 0) return false;
        std::vector<std::string> words{options.program};
        words.insert(words.end(), setup.args.begin(), setup.args.end());
        std::vector<char*> argv = pointers(words);
        std::vector<std::string> added = setup.env;
        added.push_back("TERM=xterm");
        std::vector<std::string> env = environment_with(added);
        std::vector<char*> envp = pointers(env);
        const std::string folder = dir.string();
        shell_ = fork();
        if (shell_ == 0) {
            close(master_);
            close(other_master_);
            close(report[0]);
            close(command[1]);
            run_shell(slave_, other_slave_, report[1], command[0], setup, folder.c_str(), argv.data(), envp.data());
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
    // signal if killed, as a shell shows it), reading the terminals
    // meanwhile; "" if none came. How it ended goes to `ended`.
    std::string event(int ms = patience_ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const std::size_t end = events_.find('\n');
            if (end != std::string::npos) {
                std::string e = events_.substr(0, end);
                events_.erase(0, end + 1);
                if (e[0] != 'W') return e;
                ended = std::atoi(e.c_str() + 1);
                continue;
            }
            if (!pump(deadline)) return "";
        }
    }

    // Reads the terminal until its output holds text `times` times.
    bool see(const std::string& text, int times = 1, int ms = patience_ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (count(text) < times)
            if (!pump(deadline)) return false;
        return true;
    }

    // Reads all the job wrote on the terminals, once it has ended: up to a
    // mark written after it, which comes through after all of that.
    bool finish() {
        static const std::string mark = "\x02" "e2e: the end" "\x03";
        const ssize_t written = write(slave_, mark.data(), mark.size()) + write(other_slave_, mark.data(), mark.size());
        if (written != static_cast<ssize_t>(2 * mark.size())) return false;
        const auto deadline = Clock::now() + std::chrono::milliseconds(patience_ms);
        while (output.find(mark) == std::string::npos || other_output.find(mark) == std::string::npos)
            if (!pump(deadline)) return false;
        output.erase(output.find(mark), mark.size());
        other_output.erase(other_output.find(mark), mark.size());
        return true;
    }

    // Waits until the program is blocked reading its standard input (the
    // wait for a key), reading the terminals meanwhile; false if it ends or
    // stops first. A key typed now is what answers the prompt, and a signal
    // sent now interrupts that read.
    bool reading() {
        const auto deadline = Clock::now() + std::chrono::milliseconds(patience_ms);
        const std::string file = "/proc/" + std::to_string(job) + "/syscall";
        for (;;) {
            std::ifstream in(file);
            std::string number, fd;  // "running" while it runs; else the call it is blocked in, and its arguments
            if (!(in >> number)) return false;  // gone
            if (number == std::to_string(SYS_read) && in >> fd && fd == "0x0") return true;
            if (!events_.empty()) return false;  // stopped or ended meanwhile
            if (!pump(std::min(deadline, Clock::now() + std::chrono::milliseconds(5))) &&
                Clock::now() >= deadline)
                return false;
        }
    }

    // Reads the terminals until `ready` holds, asked every few
    // milliseconds; false if it does not by the deadline.
    bool until(const std::function<bool()>& ready) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(patience_ms);
        while (!ready()) {
            if (Clock::now() >= deadline) return false;
            pump(std::min(deadline, Clock::now() + std::chrono::milliseconds(5)));
        }
        return true;
    }

    // Makes the terminal `columns` wide, as a window resized or a pane
    // split: the program finds the new width at its next draw.
    bool resize(unsigned short columns) {
        const winsize size{24, columns, 0, 0};
        return ioctl(master_, TIOCSWINSZ, &size) == 0;
    }

    void type(const std::string& keys) {
        const ssize_t ignored = write(master_, keys.data(), keys.size());
        (void)ignored;
    }
    void resume() { say('f'); }      // fg
    void background() { say('b'); }  // bg

    bool as_before() const {
        termios now{};
        if (tcgetattr(slave_, &now) != 0) return false;
        return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
               now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
               std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
    }

    // Changes the terminal's settings, as `stty` from the shell would; they
    // are what as_before() expects from then on.
    bool change(const std::function<void(termios&)>& edit) {
        termios t{};
        if (tcgetattr(slave_, &t) != 0) return false;
        edit(t);
        if (tcsetattr(slave_, TCSANOW, &t) != 0) return false;
        return tcgetattr(slave_, &before_) == 0;
    }

    // What was typed and is still to be read from the terminal: what the
    // shell would read next, once the job has ended.
    std::string pending() {
        termios now{}, raw{};
        if (tcgetattr(slave_, &now) != 0) return "?";
        raw = now;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // a line not yet ended can be read too
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(slave_, TCSANOW, &raw);
        std::string left;
        char buf[256];
        for (ssize_t n; (n = read(slave_, buf, sizeof buf)) > 0;) left.append(buf, static_cast<std::size_t>(n));
        tcsetattr(slave_, TCSANOW, &now);
        return left;
    }

    int count(const std::string& text) const {
        int n = 0;
        for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
        return n;
    }

    std::string output;        // all the terminal showed, as bytes
    std::string other_output;  // all the second terminal showed
    pid_t job = -1;
    int ended = -1;  // how the job ended, as waitpid() told the shell (WIFSIGNALED...); -1 before

private:
    void say(char c) {
        const ssize_t ignored = write(command_, &c, 1);
        (void)ignored;
    }

    // Waits for the terminals or the shell; false at the deadline.
    bool pump(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[3] = {{master_, POLLIN, 0}, {other_master_, POLLIN, 0}, {shell_gone_ ? -1 : report_, POLLIN, 0}};
        const int ready = poll(fds, 3, static_cast<int>(left.count()));
        if (ready <= 0) return ready < 0 && errno == EINTR;
        std::string* sinks[3] = {&output, &other_output, &events_};
        char buf[4096];
        for (int i = 0; i < 3; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) sinks[i]->append(buf, static_cast<std::size_t>(n));
            else if (i == 2) shell_gone_ = true;
        }
        return true;
    }

    int master_ = -1, slave_ = -1, other_master_ = -1, other_slave_ = -1, report_ = -1, command_ = -1;
    pid_t shell_ = -1;
    bool shell_gone_ = false;
    termios before_{};
    std::string events_;
};

// What the terminal shows at the end, line by line, on a screen `width`
// columns wide (0: as wide as needed): a carriage return goes back to the
// start of the line, where later text overwrites; a character past the last
// column goes on the next line, as a terminal wraps (and a carriage return
// then goes back only to the start of that line). The line the cursor ends
// on goes to `row`, if given: where the shell's prompt would come next.
std::vector<std::string> screen(const std::string& bytes, std::size_t width = 0, std::size_t* row = nullptr) {
    std::vector<std::string> lines{""};
    std::size_t column = 0;
    for (char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            if (width > 0 && column == width) {
                lines.emplace_back();
                column = 0;
            }
            std::string& line = lines.back();
            if (column < line.size()) line[column] = c;
            else line += c;
            ++column;
        }
    }
    if (row) *row = lines.size() - 1;
    for (auto& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The writing end of a named pipe, once the program has opened it to read.
int open_writer(const fs::path& fifo) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(patience_ms);
    for (;;) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, 0);
            return fd;
        }
        if (errno != ENXIO || Clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Data that trickles into a named pipe: a piece of 10,000 lines of "1"
// every 100 ms, until told how many more to write; then "x" and the end.
// Reading it takes as long as the writer wants, however busy the machine.
class Trickle {
public:
    explicit Trickle(const fs::path& fifo, int pieces = 1 << 30)
        : left_(pieces), thread_([this, fifo] { run(fifo); }) {}
    ~Trickle() {
        left_ = 0;
        if (thread_.joinable()) thread_.join();
    }
    Trickle(const Trickle&) = delete;
    Trickle& operator=(const Trickle&) = delete;

    void stop_after(int pieces) { left_ = pieces; }
    int written() const { return written_; }
    // Waits for the end; the report the program should print.
    std::string report() {
        if (thread_.joinable()) thread_.join();
        return "1 : " + std::to_string(10000 * written_) + "\r\n" +
               "tally: skipped 1 non-integer entry (line " + std::to_string(10000 * written_ + 1) +
               ": x)\r\n";
    }

private:
    void run(const fs::path& fifo) {
        const int fd = open_writer(fifo);
        if (fd < 0) return;
        const std::string piece = repeated("1\n", 10000);
        while (left_-- > 0) {
            write_repeated(fd, piece, 1);
            ++written_;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        write_repeated(fd, "x\n", 1);
        close(fd);
    }

    std::atomic<int> left_;
    std::atomic<int> written_{0};
    std::thread thread_;
};

// Whether the process holds a file open whose path ends in `name`.
bool holds_open(pid_t pid, const std::string& name) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (target.size() >= name.size() && target.compare(target.size() - name.size(), name.size(), name) == 0)
            return true;
    }
    return false;
}

// The signals that end the program at a terminal (INT, QUIT, TERM, HUP)
// that the process catches, as the system shows them: a mask by signal
// number, bit sig - 1.
std::uint64_t ending_signals_caught(pid_t pid) {
    std::uint64_t ending = 0;
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ending |= std::uint64_t{1} << (sig - 1);
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16) & ending;
    return 0;
}

class OnTerminal : public testing::Test {
protected:
    void SetUp() override {
        if (!options.terminal) GTEST_SKIP() << "pseudo-terminal tests not asked for (--terminal)";
        ASSERT_FALSE(folder.path().empty());
        write_file(data(), "5 3 5\n");
    }
    fs::path data() const { return folder.path() / "data.txt"; }
    void make_fifo() {
        fs::remove(data());
        ASSERT_EQ(mkfifo(data().c_str(), 0600), 0);
    }
    Folder folder;
    Terminal terminal;
};

Job without_wait() {
    Job job;
    job.in = Stream::null;
    return job;
}

// ---- The wait ---------------------------------------------------------------

// By the time the prompt shows, data.txt is closed: the user may remove
// it, or the disk it is on, while the program waits.
TEST_F(OnTerminal, WaitsForAKeyWithAllThreeStreamsOnIt) {
    ASSERT_TRUE(terminal.start(folder.path(), {}));
    ASSERT_TRUE(terminal.see(prompt)) << terminal.output;
    ASSERT_TRUE(terminal.reading()) << "ended without a key";
    EXPECT_FALSE(holds_open(terminal.job, "/data.txt")) << "data.txt is still open at the wait";
    terminal.type("x");
    EXPECT_EQ(terminal.event(), "X0");
    EXPECT_EQ(screen(terminal.output), (std::vector<std::string>{"3 : 1", "5 : 2", "Press any key to continue . . ."}));
    EXPECT_TRUE(terminal.as_before());
    EXPECT_EQ(terminal.pending(), "");
}

TEST_F(OnTerminal, NoWaitWhenAnyStreamIsElsewhereOrInTheBackground) {
    struct {
        const char* name;
        Job job;
    } const cases[] = {
        {"standard input from /dev/null", {Stream::null, Stream::terminal, Stream::terminal}},
        {"standard output to /dev/null", {Stream::terminal, Stream::null, Stream::terminal}},
        {"standard error to /dev/null", {Stream::terminal, Stream::terminal, Stream::null}},
        // A prompt there would wait for a key on this one, out of sight.
        {"standard error on another terminal", {Stream::terminal, Stream::terminal, Stream::other_terminal}},
        {"in the background", {Stream::terminal, Stream::terminal, Stream::terminal, false}},
    };
    for (const auto& c : cases) {
        Terminal t;
        ASSERT_TRUE(t.start(folder.path(), c.job)) << c.name;
        EXPECT_EQ(t.event(), "X0") << c.name;
        ASSERT_TRUE(t.finish()) << c.name;
        EXPECT_EQ(t.count(prompt), 0) << c.name << ": " << t.output;
        EXPECT_EQ(t.other_output.find(prompt), std::string::npos) << c.name << ": " << t.other_output;
        EXPECT_TRUE(t.as_before()) << c.name;
    }
}

// Asked for the usage or the version, it answers and ends: there is nothing
// to wait for; given an option it doesn't know, it says so and ends too.
TEST_F(OnTerminal, HelpVersionAndUnknownOptionDoNotWait) {
    for (const char* asked : {"--help", "-h", "--version", "-V"}) {
        Terminal t;
        Job job;
        job.args = {asked};
        ASSERT_TRUE(t.start(folder.path(), job)) << asked;
        EXPECT_EQ(t.event(), "X0") << asked;
        ASSERT_TRUE(t.finish()) << asked;
        EXPECT_EQ(t.count(prompt), 0) << asked << ": " << t.output;
        EXPECT_EQ(t.output.find("3 : 1"), std::string::npos) << asked << ": " << t.output;
        EXPECT_TRUE(t.as_before()) << asked;
    }
}

// Typed while the file was read, meant for the shell: it does not answer
// the prompt, and none of it is left for the shell once the key came (as
// before, a wait that took the first bytes as its key left the rest of
// the command to run).
TEST_F(OnTerminal, WhatWasTypedBeforeThePromptDoesNotAnswerIt) {
    make_fifo();
    ASSERT_TRUE(terminal.start(folder.path(), {}));
    const int writer = open_writer(data());
    ASSERT_GE(writer, 0);
    write_repeated(writer, "5 3 5\n", 1);
    terminal.type("echo LEAKED_TEXT_1234567890\r");
    const bool echoed = terminal.see("LEAKED_TEXT_1234567890");  // the terminal has it
    close(writer);
    ASSERT_TRUE(echoed) << terminal.output;
    ASSERT_TRUE(terminal.see(prompt)) << terminal.output;
    ASSERT_TRUE(terminal.reading()) << "the typed text answered the prompt";
    terminal.type("x");
    EXPECT_EQ(terminal.event(), "X0");
    EXPECT_EQ(terminal.pending(), "");
    EXPECT_TRUE(terminal.as_before());
}

// One key ends the wait; the rest of a paste (or of a key that sends
// several bytes) goes nowhere, not to the shell.
TEST_F(OnTerminal, APasteAtThePromptLeavesNothingForTheShell) {
    ASSERT_TRUE(terminal.start(folder.path(), {}));
    ASSERT_TRUE(terminal.see(prompt)) << terminal.output;
    ASSERT_TRUE(terminal.reading());
    terminal.type("echo aaaaaaaaaa; echo SECOND\r");
    EXPECT_EQ(terminal.event(), "X0");
    EXPECT_EQ(terminal.pending(), "");
    EXPECT_EQ(screen(terminal.output), (std::vector<std::string>{"3 : 1", "5 : 2", "Press any key to continue . . ."}));
    EXPECT_TRUE(terminal.as_before());
}

TEST_F(OnTerminal, CtrlCLeavesTheTerminalAsItWas) {
    ASSERT_TRUE(terminal.start(folder.path(), {}));
    ASSERT_TRUE(terminal.see(prompt)) << terminal.output;
    ASSERT_TRUE(terminal.reading());
    terminal.type("\x03");
    EXPECT_EQ(terminal.event(), "X" + std::to_string(128 + SIGINT));
    EXPECT_TRUE(terminal.as_before());
}

// The Ctrl-Z comes while the program is blocked in its read: the read is
// interrupted, and the wait must go on after `fg`.
TEST_F(OnTerminal, CtrlZStopsWithTheTerminalAsItWasAndWaitsAgainOnContinue) {
    ASSERT_TRUE(terminal.start(folder.path(), {}));
    ASSERT_TRUE(terminal.see(prompt)) << terminal.output;
    ASSERT_TRUE(terminal.reading());
    terminal.type("\x1A");
    EXPECT_EQ(terminal.event(), "S" + std::to_string(SIGTSTP));
    EXPECT_TRUE(terminal.as_before());
    // The prompt's line is ended before the stop: the shell's word on the
    // stopped job comes on a line of its own.
    EXPECT_TRUE(terminal.see(std::string(prompt) + "\r\n")) << terminal.output;
    terminal.resume();
    ASSERT_TRUE(terminal.see(prompt, 2)) << terminal.output;
    ASSERT_TRUE(terminal.reading()) << "ended without a key";
    terminal.type("x");
    EXPECT_EQ(terminal.event(), "X0");
    EXPECT_TRUE(terminal.as_before());
}

// While the program is stopped the user changes a setting with stty (here:
// no ^C shown for Ctrl-C); after `fg` and a key, the setting stays.
TEST_F(OnTerminal, SettingsChangedWhileStoppedStay) {
    ASSERT_TRUE(terminal.start(folder.path(), {}));
    ASSERT_TRUE(terminal.see(prompt)) << terminal.output;
    ASSERT_TRUE(terminal.reading());
    terminal.type("\x1A");
    ASSERT_EQ(terminal.event(), "S" + std::to_string(SIGTSTP));
    ASSERT_TRUE(terminal.change([](termios& t) { t.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL); }));
    terminal.resume();
    ASSERT_TRUE(terminal.see(prompt, 2)) << terminal.output;
    ASSERT_TRUE(terminal.reading());
    terminal.type("x");
    EXPECT_EQ(terminal.event(), "X0");
    EXPECT_TRUE(terminal.as_before()) << "the setting made while stopped was undone";
}

TEST_F(OnTerminal, AHangupIgnoredFromTheStartStaysIgnored) {
    Job ignoring;
    ignoring.ignored = {SIGHUP};
    ASSERT_TRUE(terminal.start(folder.path(), ignoring));
    ASSERT_TRUE(terminal.see(prompt)) << terminal.output;
    ASSERT_TRUE(terminal.reading());
    kill(terminal.job, SIGHUP);
    EXPECT_EQ(terminal.event(300), "") << "a hangup ended it";
    ASSERT_TRUE(terminal.reading());
    terminal.type("x");
    EXPECT_EQ(terminal.event(), "X0");
    EXPECT_TRUE(terminal.as_before());

    Terminal other;  // and one at its default ends the wait, as it should
    ASSERT_TRUE(other.start(folder.path(), {}));
    ASSERT_TRUE(other.see(prompt)) << other.output;
    ASSERT_TRUE(other.reading());
    kill(other.job, SIGHUP);
    EXPECT_EQ(other.event(), "X" + std::to_string(128 + SIGHUP));
    EXPECT_TRUE(other.as_before());
}

// ---- The progress line --------------------------------------------------------

// Data that trickles in through a named pipe for about two seconds: the
// progress line shows, then leaves no trace before the report.
TEST_F(OnTerminal, ProgressOnASlowPipeThenACleanReport) {
    make_fifo();
    Trickle writer(data(), 20);
    ASSERT_TRUE(terminal.start(folder.path(), without_wait()));
    EXPECT_EQ(terminal.event(), "X0");
    ASSERT_TRUE(terminal.finish());
    EXPECT_NE(terminal.output.find("\rtally: "), std::string::npos) << terminal.output;
    EXPECT_NE(terminal.output.find(" read, "), std::string::npos) << terminal.output;
    EXPECT_EQ(screen(terminal.output),
              (std::vector<std::string>{"1 : 200000",
                                        "tally: skipped 1 non-integer entry (line 200001: x)"}));
}

// Started in the background (`tally > out &`): the terminal is the shell's,
// so not a byte of progress, nor of its erasing, lands on it.
TEST_F(OnTerminal, NoProgressInTheBackground) {
    make_fifo();
    Trickle writer(data(), 20);
    Job job = without_wait();
    job.foreground = false;
    ASSERT_TRUE(terminal.start(folder.path(), job));
    EXPECT_EQ(terminal.event(), "X0");
    ASSERT_TRUE(terminal.finish());
    EXPECT_EQ(terminal.output, writer.report());
}

// Ctrl-Z while reading, then bg: the line drawn so far stays where it was,
// and nothing more is drawn or erased; the report still comes.
TEST_F(OnTerminal, NoProgressOnceMovedToTheBackground) {
    make_fifo();
    Trickle writer(data());
    ASSERT_TRUE(terminal.start(folder.path(), without_wait()));
    ASSERT_TRUE(terminal.see("\rtally: ")) << terminal.output;
    terminal.type("\x1A");
    ASSERT_EQ(terminal.event(), "S" + std::to_string(SIGTSTP));
    terminal.background();
    writer.stop_after(10);  // a second more of reading, in the background
    EXPECT_EQ(terminal.event(), "X0");
    ASSERT_TRUE(terminal.finish());
    const std::size_t stop = terminal.output.find("^Z");  // the terminal's echo, after all drawn before the stop
    ASSERT_NE(stop, std::string::npos) << terminal.output;
    EXPECT_EQ(terminal.output.substr(stop + 2), writer.report());
}

// Moved to the background while the line shows (Ctrl-Z, then bg), the
// program gives the ending signals back as they were once it finds the
// terminal the shell's, at its next draw (the test waits for that, as the
// system shows what a process catches): one sent then ends it at once,
// with nothing erased over what the shell shows.
TEST_F(OnTerminal, EndingSignalsGivenBackOnceMovedToTheBackground) {
    make_fifo();
    Trickle writer(data());
    ASSERT_TRUE(terminal.start(folder.path(), without_wait()));
    ASSERT_TRUE(terminal.see("\rtally: ")) << terminal.output;
    EXPECT_NE(ending_signals_caught(terminal.job), 0u) << "not caught while the line shows";
    terminal.type("\x1A");
    ASSERT_EQ(terminal.event(), "S" + std::to_string(SIGTSTP));
    terminal.background();
    EXPECT_TRUE(terminal.until([&] { return ending_signals_caught(terminal.job) == 0; }))
        << "still caught in the background";
    kill(terminal.job, SIGTERM);
    EXPECT_EQ(terminal.event(), "X" + std::to_string(128 + SIGTERM));
    writer.stop_after(0);
    ASSERT_TRUE(terminal.finish());
    const std::size_t stop = terminal.output.find("^Z");
    ASSERT_NE(stop, std::string::npos) << terminal.output;
    EXPECT_EQ(terminal.output.substr(stop + 2), "");
}

// A regular file read slowly on a narrow terminal: the longest form that
// fits in all columns but the last is drawn, and the line never wraps nor
// leaves a trail of old lines: the screen ends with the report alone. A
// split pane 38 columns wide takes the percent and the rate; 11 columns,
// "tally: NN%" in exactly 10 (the file is read in 25 reads of 4%, a
// tenth of a second apart: some draws come at 10% or more). A terminal
// that gives no width (0 columns, as a serial line may) is taken for 80
// columns: the full form is drawn.
TEST_F(OnTerminal, ProgressFitsANarrowTerminal) {
    if (options.preload.empty()) GTEST_SKIP() << "no read-faults library (--preload)";
    const struct {
        unsigned short columns;
        std::uint64_t lines;  // of "1"
        std::vector<std::string> faults;
        const char* drawn;  // a line it draws
    } rows[] = {
        {38, 300000, {"TALLY_FAULT_CHUNK=4096", "TALLY_FAULT_PAUSE_MS=10"}, "\rtally: [0-9]+%, "},
        {11, 50000, {"TALLY_FAULT_CHUNK=4096", "TALLY_FAULT_PAUSE_MS=100"}, "\rtally: [1-9][0-9]%\r"},
        {0, 300000, {"TALLY_FAULT_CHUNK=4096", "TALLY_FAULT_PAUSE_MS=10"}, "\rtally: [0-9.]+ [kM]?B of 600 kB \\([0-9]+%\\), "},
    };
    for (const auto& row : rows) {
        write_file(data(), "1\n", row.lines);
        Terminal narrow(row.columns);
        Job job = without_wait();
        job.env = with_faults(row.faults);
        ASSERT_TRUE(narrow.start(folder.path(), job)) << row.columns;
        EXPECT_EQ(narrow.event(), "X0") << row.columns;
        ASSERT_TRUE(narrow.finish()) << row.columns;
        EXPECT_TRUE(std::regex_search(narrow.output, std::regex(row.drawn))) << row.columns << ": " << narrow.output;
        EXPECT_EQ(screen(narrow.output, row.columns), (std::vector<std::string>{"1 : " + std::to_string(row.lines)}))
            << row.columns << ": " << narrow.output;
    }
}

// The signals that end the program at a terminal, at the wait or while the
// progress line shows, each caught only then: each leaves the terminal as
// it was (the line erased, within the width; the settings put back) and
// ends the program as if uncaught: its parent sees it killed by the
// signal, not an exit with 128 and the signal's number, which a shell
// shows alike but a program that started it (a script's `wait`,
// waitpid()) tells apart.
TEST_F(OnTerminal, AnEndingSignalLeavesTheTerminalAsItWas) {
    // reading_again: while the line shows again, after a narrowing to 5
    // columns, where no form fits, cleared it.
    enum class When { reading, reading_again, waiting, waiting_after_progress };
    const struct {
        const char* name;
        int sig;
        const char* key;  // typed (the terminal echoes it); else the signal is sent
        When when;
        unsigned short columns = 80;
        int draws = 1;  // of the line, seen before the rest of the case
    } cases[] = {
        {"Ctrl-C while the progress line shows", SIGINT, "\x03", When::reading},
        {"Ctrl-\\ while the progress line shows", SIGQUIT, "\x1C", When::reading},
        {"SIGTERM while the progress line shows", SIGTERM, nullptr, When::reading},
        {"a hangup while the progress line shows", SIGHUP, nullptr, When::reading},
        // Any line drawn there ("tally: 240 kB", "tally: 1.2 MB") takes 12
        // or 13 of the 13 columns it may take: clearing a "^C" after it as
        // well would write past the last.
        {"SIGINT on a terminal 14 columns wide", SIGINT, nullptr, When::reading, 14},
        // Cleared, the line gave the signals back; drawn again, it must
        // catch them again.
        {"Ctrl-C while the line shows again after a narrowing cleared it", SIGINT, "\x03", When::reading_again},
        {"Ctrl-C at the wait", SIGINT, "\x03", When::waiting},
        {"Ctrl-\\ at the wait", SIGQUIT, "\x1C", When::waiting},
        {"SIGTERM at the wait", SIGTERM, nullptr, When::waiting},
        {"a hangup at the wait", SIGHUP, nullptr, When::waiting},
        // Caught while the line showed, SIGINT must be given back for the
        // wait to catch it in turn.
        {"Ctrl-C at the wait, after a progress line", SIGINT, "\x03", When::waiting_after_progress},
        // Each draw catches the signals while caught already: the second
        // must not take the line's handler for the one to give back.
        {"Ctrl-C at the wait, after the line was drawn twice", SIGINT, "\x03", When::waiting_after_progress, 80, 2},
    };
    for (const auto& c : cases) {
        const bool piped = c.when != When::waiting;
        const bool waits = c.when == When::waiting || c.when == When::waiting_after_progress;
        if (piped) {
            make_fifo();
        } else {
            fs::remove(data());  // the case before's pipe
            write_file(data(), "5 3 5\n");
        }
        std::optional<Trickle> writer;
        if (piped) writer.emplace(data());
        Terminal t(c.columns);
        ASSERT_TRUE(t.start(folder.path(), waits ? Job{} : without_wait())) << c.name;
        if (piped) {
            ASSERT_TRUE(t.see("\rtally: ", c.draws)) << c.name << ": " << t.output;
        }
        std::size_t shown_from = 0;  // where the bytes on the screen checked below start
        if (c.when == When::reading_again) {
            // At 5 columns the line is cleared as far as they show it (4),
            // and nothing is drawn until the width comes back.
            static const std::string cleared = "\r    \r";
            ASSERT_TRUE(t.resize(5));
            ASSERT_TRUE(t.see(cleared)) << c.name << ": " << t.output;
            shown_from = t.output.find(cleared) + cleared.size();
            const int drawn = t.count("\rtally: ");
            ASSERT_TRUE(t.resize(c.columns));
            ASSERT_TRUE(t.see("\rtally: ", drawn + 1)) << c.name << ": " << t.output;
        }
        if (c.when == When::waiting_after_progress) writer->stop_after(0);
        if (waits) {
            ASSERT_TRUE(t.see(prompt) && t.reading()) << c.name << ": " << t.output;
        }
        if (c.key) t.type(c.key);
        else kill(t.job, c.sig);
        EXPECT_EQ(t.event(), "X" + std::to_string(128 + c.sig)) << c.name;
        if (writer) writer->stop_after(0);
        EXPECT_TRUE(WIFSIGNALED(t.ended)) << c.name << ": ended with wait status " << t.ended;
        EXPECT_EQ(WIFSIGNALED(t.ended) ? WTERMSIG(t.ended) : 0, c.sig) << c.name;
        EXPECT_TRUE(t.as_before()) << c.name << ": the terminal's settings were not put back";
        if (waits) continue;
        ASSERT_TRUE(t.finish()) << c.name;
        // Nothing left but the key's echo, which the terminal writes after
        // sending the signal: before the erasing (then erased too) or after
        // it, at the start of the line. The screen is a column narrower
        // than the terminal, whose last column the program leaves empty:
        // some terminals wrap as soon as it is written. After a narrowing,
        // the screen is what came after the clearing: what the line showed
        // beyond the narrow width went with it.
        const std::string echo = c.key ? std::string{'^', static_cast<char>(c.key[0] + '@')} : "";
        std::size_t row = 0;
        const std::vector<std::string> shown = screen(t.output.substr(shown_from), c.columns - 1u, &row);
        EXPECT_TRUE(shown.empty() || shown == std::vector<std::string>{echo}) << c.name << ": " << t.output;
        EXPECT_EQ(row, 0u) << c.name << ": the cursor left the line: " << t.output;
    }
}

// A signal ignored from the start stays ignored while the line shows, and
// the reading goes on to the report. Once the terminal has echoed a key it
// has sent the key's signal, and kill() returns once an ignored signal is
// dropped: either way the signal has come before the data ends.
TEST_F(OnTerminal, ASignalIgnoredFromTheStartStaysIgnoredWhileReading) {
    const struct {
        const char* name;
        int sig;
        const char* key;  // typed, and its echo awaited; else the signal is sent
        const char* echo;
    } cases[] = {
        {"SIGINT (trap '' INT in a script)", SIGINT, "\x03", "^C"},
        {"SIGQUIT", SIGQUIT, "\x1C", "^\\"},
        {"SIGTERM", SIGTERM, nullptr, nullptr},
        {"SIGHUP (nohup)", SIGHUP, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        make_fifo();
        Trickle writer(data());
        Job job = without_wait();
        job.ignored = {c.sig};
        Terminal t;
        ASSERT_TRUE(t.start(folder.path(), job)) << c.name;
        ASSERT_TRUE(t.see("\rtally: ")) << c.name << ": " << t.output;
        bool came = true;
        if (c.key) {
            t.type(c.key);
            came = t.see(c.echo);
        } else {
            kill(t.job, c.sig);
        }
        writer.stop_after(0);
        ASSERT_TRUE(came) << c.name << ": " << t.output;
        EXPECT_EQ(t.event(), "X0") << c.name;
        ASSERT_TRUE(t.finish()) << c.name;
        EXPECT_NE(t.output.find(writer.report()), std::string::npos) << c.name << ": " << t.output;
    }
}

// Started in the background with SIGINT ignored (`tally &` after
// `trap '' INT`): the progress line is not drawn, and SIGINT stays
// ignored however long it reads. The signal comes after two and a half
// seconds of reading, well past the first moment a line could have been
// drawn; ignored, it changes nothing whenever it comes.
TEST_F(OnTerminal, InterruptIgnoredFromTheStartStaysIgnoredInTheBackground) {
    make_fifo();
    Trickle writer(data());
    Job job = without_wait();
    job.foreground = false;
    job.ignored = {SIGINT};
    ASSERT_TRUE(terminal.start(folder.path(), job));
    const auto deadline = Clock::now() + std::chrono::milliseconds(patience_ms);
    while (writer.written() < 25 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(terminal.job, SIGINT);
    writer.stop_after(0);
    EXPECT_EQ(terminal.event(), "X0");
    ASSERT_TRUE(terminal.finish());
    EXPECT_EQ(terminal.output, writer.report());
}

}  // namespace
}  // namespace e2e
