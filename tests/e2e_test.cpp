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

// With stdout_closed, the read end of standard output is closed before the
// program starts, as in `tally | true`: every write to it fails.
Outcome run_command(const fs::path& dir, std::vector<std::string> words, bool stdout_closed = false) {
    if (!options.emulator.empty()) words.insert(words.begin(), options.emulator);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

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
        dup2(err[1], 2);
        if (out[0] >= 0) close(out[0]);
        close(err[0]);
        execv(argv[0], argv.data());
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

Outcome run_in(const fs::path& dir, const std::vector<std::string>& args, bool stdout_closed) {
    std::vector<std::string> words{options.program};
    words.insert(words.end(), args.begin(), args.end());
    return run_command(dir, words, stdout_closed);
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
    }
    const Outcome o = run_in(folder.path(), c.args, c.stdout_closed);
    if (writer.joinable()) writer.join();
    Outputs want = options.windows ? windows_outputs(c.out, c.err) : Outputs{c.out, c.err};
    if (c.stdout_closed) want.out.clear();  // nothing written there can be seen
    EXPECT_EQ(o.out, want.out);
    EXPECT_EQ(o.err, want.err);
    EXPECT_EQ(o.status, 0);
}

std::string case_name(const testing::TestParamInfo<e2e::Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, EndToEnd, testing::ValuesIn(e2e::cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Long, EndToEnd, testing::ValuesIn(e2e::long_cases()), case_name);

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
    if (testing::GTEST_FLAG(filter) == "*")
        testing::GTEST_FLAG(filter) = home ? home_filter() : long_cases ? "Long/*" : "-Long/*";
    // A writer whose reader has gone must see an error, not die.
    std::signal(SIGPIPE, SIG_IGN);
    options.program = fs::absolute(options.program).string();
    return RUN_ALL_TESTS();
}
