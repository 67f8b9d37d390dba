// Runs the built program on each case of the end-to-end table, in a fresh
// temporary folder, with standard input from /dev/null.
//
//   e2e_test --program=PATH [--emulator=PATH] [--long] [--timeout=SECONDS]
//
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
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string program;
    std::string emulator;  // runs the program, if set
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

// With stdout_closed, the read end of standard output is closed before the
// program starts, as in `tally | true`: every write to it fails.
Outcome run_in(const fs::path& dir, const std::vector<std::string>& args, bool stdout_closed) {
    std::vector<std::string> words;
    if (!options.emulator.empty()) words.push_back(options.emulator);
    words.push_back(options.program);
    words.insert(words.end(), args.begin(), args.end());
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
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, 0);
}

std::string case_name(const testing::TestParamInfo<e2e::Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, EndToEnd, testing::ValuesIn(e2e::cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Long, EndToEnd, testing::ValuesIn(e2e::long_cases()), case_name);

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    bool long_cases = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--program=", 0) == 0) options.program = arg.substr(10);
        else if (arg.rfind("--emulator=", 0) == 0) options.emulator = arg.substr(11);
        else if (arg == "--long") long_cases = true;
        else if (arg.rfind("--timeout=", 0) == 0) options.timeout_ms = 1000 * std::atoi(arg.c_str() + 10);
    }
    if (options.program.empty() || options.timeout_ms <= 0) {
        std::fprintf(stderr, "usage: %s --program=PATH [--emulator=PATH] [--long] [--timeout=SECONDS]\n", argv[0]);
        return 2;
    }
    if (testing::GTEST_FLAG(filter) == "*") testing::GTEST_FLAG(filter) = long_cases ? "Long/*" : "Table/*";
    // A writer whose reader has gone must see an error, not die.
    std::signal(SIGPIPE, SIG_IGN);
    options.program = fs::absolute(options.program).string();
    return RUN_ALL_TESTS();
}
