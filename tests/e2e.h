// What the end-to-end runner's parts share: its options, running the
// program as a process (e2e_process.cpp), the folders and files of a case,
// and the Windows build's ways under wine (e2e_wine.cpp). The table runner
// and main() are in e2e_test.cpp, the runs on a pseudo-terminal in
// e2e_terminal.cpp, and the Windows build's on a console in e2e_console.cpp.
#pragma once

#include "e2e_cases.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

struct Options {
    std::string program;
    std::string emulator;  // runs the program, if set
    bool windows = false;  // the program is a Windows build
    int timeout_ms = 60000;  // how long one run may take; 0: no limit but the caller's (ctest's)
    std::string preload;    // the read-faults library, for LD_PRELOAD
    bool terminal = false;  // run the pseudo-terminal tests
    bool x86_32 = false;    // the program is 32-bit x86 code run under qemu-i386, whose QEMU_CPU picks the processor
    std::string qemu_x86_64;  // natively on x86-64: qemu's emulator, to run the program on other processors
    std::string cpuinfo;    // the system's word on what the processor has (/proc/cpuinfo), natively
    std::string emulated_cpu;  // else the processor emulated, EMULATOR:CPU (cpu_features.h), if known
};
extern Options options;

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 if killed or timed out
};

// How standard output and the user are set up for a run.
struct Runas {
    bool stdout_closed = false;  // read end closed first, as in `tally | true`
    bool stdout_full = false;    // /dev/full: every write fails with ENOSPC
    bool unprivileged = false;   // when root, run as nobody, whom permissions bind
    std::vector<std::string> env = {};  // NAME=value, added to the environment
};

// ---- e2e_process.cpp --------------------------------------------------------

// Runs words[0] (through the emulator, if any) in dir, standard input from
// /dev/null, on two processors where the machine has them (see
// two_processors()).
Outcome run_command(const fs::path& dir, std::vector<std::string> words, const Runas& how = {});

// Runs the program with args in dir; under wine, once more if wine's loader
// failed before the program started (see wine_failed_to_start()).
Outcome run_in(const fs::path& dir, const std::vector<std::string>& args, const Runas& how = {});

// The runner's environment with some added, in place of any of the same
// name; made before fork, as the child of a threaded process may only make
// async-signal-safe calls.
std::vector<std::string> environment_with(const std::vector<std::string>& added);
std::vector<char*> pointers(std::vector<std::string>& words);

// The environment that loads the read-faults library into the program.
std::vector<std::string> with_faults(std::vector<std::string> env);

// Whether this machine lets the program run on two processors: then every
// run is pinned to exactly two, so files of 1 MiB or more are cut the same
// way everywhere; with one, nothing is cut.
bool two_processors();
// Pins the calling process (a child, between fork and exec) to them.
void pin_to_two_processors();

std::string read_file(const fs::path& path);
// Writes data `repeat` times over, in large blocks; stops at an error, such
// as a reader that has gone away.
void write_repeated(int fd, const std::string& data, std::uint64_t repeat);
void write_file(const fs::path& path, const std::string& data, std::uint64_t repeat = 1);
// Feeds a named pipe once a reader has opened it; gives up after the timeout.
void feed_fifo(const fs::path& path, const std::string& data, std::uint64_t repeat);

// A fresh temporary folder, removed with all it holds.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// ---- e2e_wine.cpp -----------------------------------------------------------

struct Outputs {
    std::string out;
    std::string err;
};

// The Windows program's outputs under wine for the table's (written with \n).
Outputs windows_outputs(const std::string& out, const std::string& err);

// Wine's loader, now and then, ends with status 1 before the program starts.
bool wine_failed_to_start(const Outcome& o);

// Adds the cases that only make sense on Windows.
void register_windows_cases();

// The gtest filter of the cases marked home, and some Windows-only ones.
std::string home_filter();

}  // namespace e2e
