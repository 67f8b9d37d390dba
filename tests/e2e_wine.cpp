// The Windows build under wine: what its outputs look like there, wine's
// loader failing before the program starts, and the cases that only make
// sense on Windows.
#include "cpu_features.h"
#include "e2e.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace e2e {

namespace {

// The Windows program's outputs for the table's (written with \n), as seen
// under wine, with standard input from /dev/null and standard output a
// pipe: standard output and standard error are in text mode, so every \n
// is written as CR LF (the Big5 bytes of the message pass unchanged). It
// does not wait: the wait needs standard input and standard output on the
// console (see e2e_console.cpp for the runs on one).
std::string crlf(const std::string& text) {
    std::string s;
    for (char c : text) {
        if (c == '\n') s += '\r';
        s += c;
    }
    return s;
}

// data.txt is already open in another program, for reading or for writing,
// while the program runs. The program must still read it: it opens the file
// sharing both reading and writing, so it neither waits for nor shuts out
// other programs. The other program is the command processor, which opens a
// redirection's file sharing reading and writing and keeps it open while the
// program it started runs; it finds tally.exe, copied into the folder, in
// the current folder.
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
        const std::vector<std::string> command{"cmd", "/c", c_.command};
        Outcome o = run_command(folder.path(), command);
        if (wine_failed_to_start(o)) o = run_command(folder.path(), command);
        EXPECT_EQ(o.out, c_.output_to_data ? "" : output);
        EXPECT_EQ(read_file(folder.path() / "data.txt"), c_.output_to_data ? data + output : data);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.status, 0);
    }

private:
    SharedCase c_;
};

}  // namespace

Outputs windows_outputs(const std::string& out, const std::string& err) { return {crlf(out), crlf(err)}; }

// Now and then on a loaded machine (once in a CI run of some two hundred
// cases) wine's loader ends with status 1 within milliseconds, before the
// program starts. The program's own exit status is 0 on every path, so a
// silent status 1 is wine's: worth one try more.
// Nothing else is tried again: a run that was killed at its time limit, or
// said anything, stands.
bool wine_failed_to_start(const Outcome& o) {
    if (o.status != 1 || !o.out.empty() || !o.err.empty()) return false;
    std::fprintf(stderr, "e2e: wine ended with status 1 before the program said anything; once more\n");
    return true;
}

void register_windows_cases() {
    for (const SharedCase& c : shared_cases())
        testing::RegisterTest("WindowsSharedOpen", c.name, nullptr, nullptr, __FILE__, __LINE__,
                              [c]() -> testing::Test* { return new SharedOpen(c); });
}

std::string home_filter() {
    std::string filter;
    for (const Case& c : cases())
        if (c.home) filter += std::string("Table/EndToEnd.Run/") + c.name + ":";
    // The 32-bit program's paths that need something of the processor,
    // whole, where the emulated processor (--emulated-cpu) has what they
    // need, and the one it chooses on older processors.
    const std::set<std::string> features = cpu_features::emulated(options.emulated_cpu);
    if (features.empty())
        std::fprintf(stderr, "e2e: no word on the emulated processor (--emulated-cpu): no path runs whole\n");
    for (const tally::scan::Isa& isa : tally::scan::isas())
        if (*isa.needs != 0 && cpu_features::has(features, isa))
            filter += std::string("Table/EachIsa.SameOutputs/every_value_") + isa.name + ":";
    filter += "EachIsa.ChosenByTheProcessor:";
    // On the console (e2e_console.cpp): the wait through the 32-bit command
    // processor, and keys typed before it.
    filter += "WineConsole.WaitEndedByOneKey:WineConsole.WhatWasTypedBeforeThePromptDoesNotAnswerIt:";
    return filter + "WindowsSharedOpen." + home_shared_case;
}

}  // namespace e2e
