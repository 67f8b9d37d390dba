// The Windows program on a console, under wine (e2e_test --windows): the
// wait for a key, keys typed while it reads, and the progress line.
//
// Started on a pseudo-terminal of its own (as the session's controlling
// terminal), wine gives the program a console, drawn on the terminal by
// wine's console host with escape sequences: Screen replays them to get
// what a person would see. Standard input from /dev/null, as in the rest
// of the table, gives no console at all.
//
// Nothing here waits a fixed time: output is waited for up to the run's
// limit (--timeout, scaled by the wine script to how fast wine starts
// processes now), and slow data comes from a named pipe the test feeds.
#include "e2e.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What wine's pause writes: "Press any key to continue... " (Windows' own
// says "Press any key to continue . . . ").
constexpr char prompt[] = "Press any key to continue...";

milliseconds patience() { return milliseconds(options.timeout_ms > 0 ? options.timeout_ms : 600000); }

// A terminal's screen, from the bytes written to it: the text, the cursor
// movements and erasing a console host uses, as xterm does them; colours,
// cursor shape and titles don't change the text and are passed over. Rows
// that scroll off the top are kept.
class Screen {
public:
    Screen(int width, int height) : width_(width), height_(height), rows_(static_cast<std::size_t>(height), blank()) {}

    // Takes bytes as they come: a sequence cut between two calls is kept
    // until its end comes.
    void feed(const std::string& bytes) {
        held_ += bytes;
        std::size_t at = 0;
        while (at < held_.size()) {
            const std::size_t used = step(at);
            if (used == 0) break;  // an unfinished sequence
            at += used;
        }
        held_.erase(0, at);
    }

    // The rows that scrolled away and those on the screen, without
    // trailing spaces, up to the last that holds anything.
    std::vector<std::string> lines() const {
        std::vector<std::string> all = gone_;
        all.insert(all.end(), rows_.begin(), rows_.end());
        for (auto& line : all) line.erase(line.find_last_not_of(' ') + 1);
        while (!all.empty() && all.back().empty()) all.pop_back();
        return all;
    }

    // The visible rows, trimmed.
    std::vector<std::string> visible() const {
        std::vector<std::string> shown = rows_;
        for (auto& line : shown) line.erase(line.find_last_not_of(' ') + 1);
        return shown;
    }

    std::string unknown;  // sequences not understood, for the failure message
    std::string replies;  // what the terminal answers (to a cursor position query)

private:
    std::string blank() const { return std::string(static_cast<std::size_t>(width_), ' '); }

    // Handles what starts at held_[at]; how many bytes it took (0: not all there yet).
    std::size_t step(std::size_t at) {
        const char c = held_[at];
        if (c != '\x1B') {
            text(c);
            return 1;
        }
        if (at + 1 >= held_.size()) return 0;
        const char kind = held_[at + 1];
        if (kind == '[') {
            std::size_t end = at + 2;
            while (end < held_.size() && (held_[end] < 0x40 || held_[end] > 0x7E)) ++end;
            if (end >= held_.size()) return 0;
            csi(held_.substr(at + 2, end - at - 2), held_[end]);
            return end - at + 1;
        }
        if (kind == ']') {  // a title: up to BEL or ESC backslash
            for (std::size_t end = at + 2; end < held_.size(); ++end) {
                if (held_[end] == '\x07') return end - at + 1;
                if (held_[end] == '\x1B' && end + 1 < held_.size() && held_[end + 1] == '\\') return end - at + 2;
            }
            return 0;
        }
        if (kind == '(' || kind == ')') return at + 2 < held_.size() ? 3 : 0;  // a character set
        if (kind != '=' && kind != '>' && kind != '7' && kind != '8') unknown += "ESC " + std::string(1, kind) + "; ";
        return 2;
    }

    void text(char c) {
        switch (c) {
        case '\r': column_ = 0; wrap_ = false; return;
        case '\n': down(); wrap_ = false; return;
        case '\b': if (column_ > 0) --column_; wrap_ = false; return;
        case '\t': column_ = std::min(width_ - 1, (column_ / 8 + 1) * 8); return;
        case '\a': case '\x0E': case '\x0F': return;
        default: break;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            unknown += "control " + std::to_string(static_cast<int>(c)) + "; ";
            return;
        }
        if (wrap_) {
            column_ = 0;
            down();
            wrap_ = false;
        }
        rows_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = c;
        if (column_ == width_ - 1) wrap_ = true;
        else ++column_;
    }

    void down() {
        if (row_ < height_ - 1) {
            ++row_;
            return;
        }
        gone_.push_back(rows_.front());
        rows_.erase(rows_.begin());
        rows_.push_back(blank());
    }

    void csi(const std::string& body, char final) {
        const bool private_mode = !body.empty() && (body[0] == '?' || body[0] == '>');
        std::vector<int> n;
        std::string digits = private_mode ? body.substr(1) : body;
        for (std::size_t from = 0;;) {
            const std::size_t semicolon = digits.find(';', from);
            n.push_back(std::atoi(digits.substr(from, semicolon - from).c_str()));
            if (semicolon == std::string::npos) break;
            from = semicolon + 1;
        }
        const int count = std::max(1, n[0]);
        std::string& line = rows_[static_cast<std::size_t>(row_)];
        const auto col = static_cast<std::size_t>(column_);
        if (final != 'm' && final != 'h' && final != 'l') wrap_ = false;
        if (private_mode) {
            if (final != 'h' && final != 'l') unknown += "CSI " + body + final + "; ";
            return;
        }
        switch (final) {
        case 'A': row_ = std::max(0, row_ - count); break;
        case 'B': row_ = std::min(height_ - 1, row_ + count); break;
        case 'C': column_ = std::min(width_ - 1, column_ + count); break;
        case 'D': column_ = std::max(0, column_ - count); break;
        case 'E': row_ = std::min(height_ - 1, row_ + count); column_ = 0; break;
        case 'F': row_ = std::max(0, row_ - count); column_ = 0; break;
        case 'G': column_ = std::min(width_, count) - 1; break;
        case 'd': row_ = std::min(height_, count) - 1; break;
        case 'H': case 'f':
            row_ = std::min(height_, std::max(1, n[0])) - 1;
            column_ = std::min(width_, std::max(1, n.size() > 1 ? n[1] : 1)) - 1;
            break;
        case 'K':
            if (n[0] == 0) line.replace(col, line.size() - col, line.size() - col, ' ');
            else if (n[0] == 1) line.replace(0, col + 1, col + 1, ' ');
            else line = blank();
            break;
        case 'J':
            if (n[0] == 3) {
                gone_.clear();
                break;
            }
            for (int r = 0; r < height_; ++r)
                if ((n[0] == 0 && r > row_) || (n[0] == 1 && r < row_) || n[0] == 2) rows_[static_cast<std::size_t>(r)] = blank();
            if (n[0] == 0) line.replace(col, line.size() - col, line.size() - col, ' ');
            if (n[0] == 1) line.replace(0, col + 1, col + 1, ' ');
            break;
        case 'X': line.replace(col, std::min<std::size_t>(static_cast<std::size_t>(count), line.size() - col),
                               std::min<std::size_t>(static_cast<std::size_t>(count), line.size() - col), ' ');
            break;
        case 'P': line.erase(col, std::min<std::size_t>(static_cast<std::size_t>(count), line.size() - col)); line.resize(static_cast<std::size_t>(width_), ' '); break;
        case '@': line.insert(col, static_cast<std::size_t>(count), ' '); line.resize(static_cast<std::size_t>(width_)); break;
        case 'n':
            if (n[0] == 6) replies += "\x1B[" + std::to_string(row_ + 1) + ";" + std::to_string(column_ + 1) + "R";
            break;
        case 'm': case 't': break;
        default: unknown += "CSI " + body + final + "; ";
        }
    }

    int width_, height_;
    std::vector<std::string> gone_;
    std::vector<std::string> rows_;
    int row_ = 0, column_ = 0;
    bool wrap_ = false;  // the last column was written: the next character goes on the next row
    std::string held_;
};

// Where the program's standard streams go besides the console.
struct Streams {
    bool input_from_null = false;
    fs::path output_to;  // a file, if set
};

// The program run by wine as the only process of a session whose
// controlling terminal is a new pseudo-terminal, `width` columns wide.
class Console {
public:
    explicit Console(int width = 80, int height = 24) : screen(width, height) {
        const winsize size{static_cast<unsigned short>(height), static_cast<unsigned short>(width), 0, 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) master_ = slave_ = -1;
    }
    ~Console() {
        if (pid_ > 0 && status_ == no_status) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {master_, slave_})
            if (fd >= 0) close(fd);
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool start(const fs::path& dir, const std::vector<std::string>& args = {}, const Streams& streams = {}) {
        if (master_ < 0) return false;
        std::vector<std::string> words{options.emulator, options.program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv = pointers(words);
        std::vector<std::string> env = environment_with({"TERM=xterm"});
        std::vector<char*> envp = pointers(env);
        const std::string folder = dir.string(), output = streams.output_to.string();
        pid_ = fork();
        if (pid_ == 0) {
            // On two processors, as every run of the table: with more, the
            // 32-bit program under qemu and wine crashed now and then mid-report.
            pin_to_two_processors();
            setsid();
            if (ioctl(slave_, TIOCSCTTY, 0) != 0 || chdir(folder.c_str()) != 0) _exit(120);
            const int in = streams.input_from_null ? open("/dev/null", O_RDONLY) : slave_;
            const int out = output.empty() ? slave_ : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0) _exit(121);
            dup2(in, 0);
            dup2(out, 1);
            dup2(slave_, 2);
            close(master_);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        return pid_ > 0;
    }

    // Reads the terminal until its screen shows text, or the limit passes.
    bool see(const std::string& text, milliseconds limit = patience()) {
        return until([&] { return shows(text); }, limit);
    }

    bool shows(const std::string& text) const {
        for (const std::string& line : screen.lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Reads the terminal until the program has ended, or the limit passes.
    bool ended(milliseconds limit = patience()) {
        return until([&] { return status_ != no_status; }, limit);
    }

    // Reads the terminal until nothing typed is left in it, unread: the
    // console has taken it in (or the limit passed).
    bool taken(milliseconds limit = patience()) {
        return until([&] {
            int unread = 0;
            return ioctl(slave_, FIONREAD, &unread) == 0 && unread == 0;
        }, limit);
    }

    void type(const std::string& keys) {
        const ssize_t ignored = write(master_, keys.data(), keys.size());
        (void)ignored;
    }

    int status() const { return status_; }

    // Reads output and checks for the program's end until done() holds, or
    // the limit passes.
    bool until(const std::function<bool()>& done, milliseconds limit = patience()) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            if (done()) return true;
            if (Clock::now() >= deadline) return false;
            pump();
        }
    }

    Screen screen;
    std::string output;  // all the terminal showed, as bytes
    std::function<void(const Screen&)> watch;  // called after each piece of output

private:
    static constexpr int no_status = -2;

    // Takes what the terminal shows now, waiting for it a little, and
    // notes the program's end.
    void pump() {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, 20) > 0) {  // not longer: the program's end is looked for too
            char buf[4096];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) {
                output.append(buf, static_cast<std::size_t>(n));
                screen.feed(std::string(buf, static_cast<std::size_t>(n)));
                if (!screen.replies.empty()) {
                    type(screen.replies);
                    screen.replies.clear();
                }
                if (watch) watch(screen);
            }
        }
        int status = 0;
        if (status_ == no_status && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    int status_ = no_status;
};

// data.txt as a named pipe that the test holds open for writing from
// before the program starts (wine reads one without a writer as empty):
// the program reads until the test closes it.
class SlowData {
public:
    explicit SlowData(const fs::path& path) {
        fs::remove(path);
        if (mkfifo(path.c_str(), 0600) == 0) fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~SlowData() { end(); }
    SlowData(const SlowData&) = delete;
    SlowData& operator=(const SlowData&) = delete;

    bool ready() const { return fd_ >= 0; }
    void add(const std::string& data) { write_repeated(fd_, data, 1); }
    void end() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class WineConsole : public testing::Test {
protected:
    void SetUp() override {
        if (!options.windows) GTEST_SKIP() << "runs the Windows program under wine (--windows)";
        ASSERT_FALSE(folder.path().empty());
        write_file(data(), "5 3 5\n");
    }
    fs::path data() const { return folder.path() / "data.txt"; }
    std::string failure(const Console& c) const {
        std::string shown;
        for (const std::string& line : c.screen.lines()) shown += "  |" + line + "\n";
        return "screen:\n" + shown + (c.screen.unknown.empty() ? "" : "not understood: " + c.screen.unknown + "\n");
    }
    Folder folder;
};

TEST_F(WineConsole, WaitEndedByOneKey) {
    Console console;
    ASSERT_TRUE(console.start(folder.path()));
    ASSERT_TRUE(console.see(prompt)) << failure(console);
    console.type("x");
    ASSERT_TRUE(console.ended()) << failure(console);
    EXPECT_EQ(console.status(), 0);
    // (Wine's terminal shows the key after the prompt, as Windows' console
    // does not.)
    const std::vector<std::string> lines = console.screen.lines();
    ASSERT_EQ(lines.size(), 3u) << failure(console);
    EXPECT_EQ(lines[0], "3 : 1");
    EXPECT_EQ(lines[1], "5 : 2");
    EXPECT_EQ(lines[2].rfind(prompt, 0), 0u) << failure(console);
}

// The prompt would not be seen (it goes to standard output), or the key
// would not come from the keyboard.
TEST_F(WineConsole, NoWaitUnlessInputAndOutputAreTheConsole) {
    const fs::path report = folder.path() / "report.txt";
    struct {
        const char* name;
        Streams streams;
        std::vector<std::string> screen;
    } const cases[] = {
        {"standard output to a file", {false, report}, {}},
        {"standard input from /dev/null", {true, {}}, {"3 : 1", "5 : 2"}},
    };
    for (const auto& c : cases) {
        Console console;
        ASSERT_TRUE(console.start(folder.path(), {}, c.streams)) << c.name;
        ASSERT_TRUE(console.ended()) << c.name << ": still waiting\n" << failure(console);
        EXPECT_EQ(console.status(), 0) << c.name;
        EXPECT_EQ(console.screen.lines(), c.screen) << c.name << "\n" << failure(console);
        if (!c.streams.output_to.empty()) {
            EXPECT_EQ(read_file(report), "3 : 1\r\n5 : 2\r\n") << c.name;
        }
    }
}

// Asked for the usage or the version, it answers on the console and ends;
// given a switch it doesn't know, it says so and ends too.
TEST_F(WineConsole, HelpVersionAndUnknownSwitchDoNotWait) {
    struct {
        const char* asked;
        std::string answer;
    } const cases[] = {
        {"--help", usage(true)},
        {"/?", usage(true)},
        {"--version", "tally " TALLY_VERSION " (%)\n"},  // % : the set it counts with, whichever
        {"/V", "tally: unknown option /V; see tally --help\n"},
    };
    for (const auto& c : cases) {
        Console console;
        ASSERT_TRUE(console.start(folder.path(), {c.asked})) << c.asked;
        ASSERT_TRUE(console.ended()) << c.asked << ": still waiting\n" << failure(console);
        EXPECT_EQ(console.status(), 0) << c.asked;
        std::vector<std::string> lines = console.screen.lines();
        const std::vector<std::string> want = split(c.answer);
        const std::size_t any = want.empty() ? std::string::npos : want[0].find('%');
        if (any != std::string::npos && !lines.empty() && lines[0].size() > any + 1) {
            const std::size_t close = lines[0].find(')', any);  // the set's name, in place of %
            if (close != std::string::npos) lines[0] = lines[0].substr(0, any) + "%" + lines[0].substr(close);
        }
        EXPECT_EQ(lines, want) << c.asked << "\n" << failure(console);
    }
}

// A console 24 columns wide: the progress line takes a form that fits in
// 23 columns, so it never wraps, and it is erased before the report. Data
// comes through a pipe until the line has been seen. (Standard input from
// /dev/null: no wait at the end.)
TEST_F(WineConsole, ProgressFitsTheConsoleAndIsErased) {
    constexpr std::size_t width = 24;
    SlowData slow(data());
    ASSERT_TRUE(slow.ready());
    Console console(static_cast<int>(width));
    bool drawn = false;
    std::string too_wide;
    // A line too wide for the console goes on into the row below it.
    console.watch = [&](const Screen& screen) {
        const std::vector<std::string> rows = screen.visible();
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            if (rows[r].rfind("tally: ", 0) != 0) continue;
            drawn = true;
            if (rows[r].size() > width - 1 || !rows[r + 1].empty()) too_wide = rows[r] + "|" + rows[r + 1];
        }
    };
    ASSERT_TRUE(console.start(folder.path(), {}, {true, {}}));
    const std::string piece = repeated("1\n", 10000);
    int pieces = 0;
    std::atomic<bool> more{true};
    std::thread writer([&] {
        for (; more; ++pieces) {
            slow.add(piece);
            std::this_thread::sleep_for(milliseconds(100));
        }
        slow.end();
    });
    const bool seen = console.until([&] { return drawn; });
    more = false;
    writer.join();
    ASSERT_TRUE(seen) << "no progress line\n" << failure(console);
    ASSERT_TRUE(console.ended()) << failure(console);
    EXPECT_EQ(console.status(), 0);
    EXPECT_EQ(too_wide, "");
    EXPECT_EQ(console.screen.unknown, "");  // else the screen may not be what the terminal shows
    EXPECT_EQ(console.screen.lines(), std::vector<std::string>{"1 : " + std::to_string(10000 * pieces)})
        << failure(console);
}

// Typed ahead, meant for the command processor after the program: the
// console takes it in, and the flush before the wait drops it, so it does
// not answer the prompt. Wine's console reads its terminal only once a
// program asks for input; until then what is typed stays in the terminal,
// out of the flush's reach. Here it is typed before the program starts,
// while the terminal is still in line mode and echoes it: the echo shows
// that the terminal has it. (Once the console reads the terminal, it has
// no echo, as on Windows, and a test could not tell when a key typed then
// has reached it.)
TEST_F(WineConsole, WhatWasTypedBeforeThePromptDoesNotAnswerIt) {
    SlowData slow(data());
    ASSERT_TRUE(slow.ready());
    Console console;
    console.type("echo LEAKED_123\r");
    ASSERT_TRUE(console.see("LEAKED_123")) << failure(console);
    ASSERT_TRUE(console.start(folder.path()));
    slow.add("5 3 ");
    ASSERT_TRUE(console.taken()) << "what was typed is still in the terminal, not in the console\n"
                                 << failure(console);
    slow.add("5\n");
    slow.end();
    const auto before = Clock::now();
    ASSERT_TRUE(console.see(prompt)) << failure(console);
    // The report and starting the command processor took this long; an
    // answer already there ends the wait far sooner (the 32-bit program
    // under qemu: 10 s to the prompt, then 0.1 s to the end).
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - before);
    EXPECT_FALSE(console.ended(took / 2 + milliseconds(1000))) << "the typed text answered the prompt\n"
                                                              << failure(console);
    console.type("x");
    ASSERT_TRUE(console.ended()) << failure(console);
    EXPECT_EQ(console.status(), 0);
}

}  // namespace
}  // namespace e2e
