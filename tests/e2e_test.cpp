// Runs the built program on each case of the end-to-end table, in a fresh
// temporary folder, with standard input from /dev/null; and, natively, with
// reads that fail or come short (read_faults.cpp), and on a pseudo-terminal
// (e2e_terminal.cpp); a Windows build also on a console (e2e_console.cpp).
//
//   e2e_test --program=PATH [--emulator=PATH [--windows [--home]]] [--long] [--timeout=SECONDS]
//            [--preload=LIBRARY] [--terminal] [--x86-32] [--qemu-x86-64=PATH]
//            [--cpuinfo=PATH | --emulated-cpu=EMULATOR:CPU]
//
// --windows: the program is a Windows build, run by the emulator (wine):
// expected outputs are adapted as windows_outputs() says, and a few cases
// that only make sense on Windows are added (e2e_wine.cpp), with the runs on
// a console (e2e_console.cpp, native Linux runners only).
// --home runs only the cases marked home, and some of those Windows cases:
// one case per behaviour, for the 32-bit program, slow under emulation.
// --long runs the cases that take a while (e2e::long_cases()) instead of the
// table; --timeout is how long one run may take before it is killed (0: no
// limit of its own).
// --preload: the read-faults library; --terminal: the pseudo-terminal tests.
// --x86-32: the program is 32-bit x86 code under qemu-i386, so that the
// processor it sees can be chosen (QEMU_CPU). --qemu-x86-64: natively on
// x86-64, qemu's emulator, through which one test runs the program on
// processors of other ages.
// --cpuinfo: where the system says what the processor has (natively,
// /proc/cpuinfo); --emulated-cpu: the processor the emulator emulates, as
// cpu_features.h names it (i386:max), whose features that file has.
// Either tells which set --version must name; with --home, the second
// tells which paths the 32-bit program runs whole.
#include "cpu_features.h"
#include "e2e.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// Returns the outputs as the program under test writes them: a Windows
// build's line breaks are CR LF.
Outputs as_written(const std::string& out, const std::string& err) {
    return options.windows ? windows_outputs(out, err) : Outputs{out, err};
}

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
    case e2e::Setup::broken_symlink: fs::create_symlink(c.data, data); break;
    case e2e::Setup::folder_link:
        fs::create_directory(folder.path() / "numbers");
        fs::create_symlink("numbers", data);
        break;
    case e2e::Setup::unreadable:
        write_file(data, c.data, c.repeat);
        ASSERT_EQ(chmod(data.c_str(), 0), 0);
        ASSERT_EQ(chmod(folder.path().c_str(), 0711), 0);  // nobody may enter
        break;
    }
    const Runas how{c.stdout_closed, c.stdout_full, c.setup == e2e::Setup::unreadable, c.env};
    const Outcome o = run_in(folder.path(), c.args, how);
    if (writer.joinable()) writer.join();
    const std::string& out = options.windows && c.windows_out ? c.out_windows : c.out;
    const std::string& err = options.windows && c.windows_err ? c.err_windows : c.err;
    Outputs want = as_written(out, err);
    if (c.stdout_closed || c.stdout_full) want.out.clear();  // nothing written there can be seen
    EXPECT_EQ(o.out, want.out);
    EXPECT_EQ(o.err, want.err);
    EXPECT_EQ(o.status, 0);
}

std::string case_name(const testing::TestParamInfo<e2e::Case>& info) { return info.param.name; }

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
        // Once any byte was read, an error is a read error, however early:
        // two bytes, then an error, in one read or after a short first one.
        {"read_fails_at_byte_2", "10 20\n", {"TALLY_FAULT_FAIL_AFTER=2"}, "10 : 1\n",
         "tally: could not read data.txt to the end: Input/output error\n"},
        {"read_fails_after_a_short_first_read", "10 20\n", {"TALLY_FAULT_FIRST=1", "TALLY_FAULT_FAIL_AFTER=2"},
         "10 : 1\n", "tally: could not read data.txt to the end: Input/output error\n"},
        {"read_fails_at_byte_1", "10 20\n", {"TALLY_FAULT_FAIL_AFTER=1"}, "1 : 1\n",
         "tally: could not read data.txt to the end: Input/output error\n"},
        // A reason longer than the line leaves (glibc's words) is cut to fit.
        {"read_fails_with_a_long_reason", "10 20\n",
         {"TALLY_FAULT_FAIL_AFTER=2", "TALLY_FAULT_ERRNO=" + std::to_string(EOVERFLOW)}, "10 : 1\n", "tally: could not read data.txt to the end: Value too large for defined data ...\n"},
        // The byte order mark was read: an empty report, and the reason.
        {"read_fails_after_the_mark", "\xEF\xBB\xBF" "10 20\n", {"TALLY_FAULT_FAIL_AFTER=3"}, "",
         "tally: could not read data.txt to the end: Input/output error\n"},
        {"read_fails_after_some_data", e2e::repeated("1\n", 150000) + "x\n", {"TALLY_FAULT_FAIL_AFTER=200000"},
         "1 : 100000\n", "tally: could not read data.txt to the end: Input/output error\n"},
        {"read_fails_within_an_entry", "7 100 42 555\n", {"TALLY_FAULT_FAIL_AFTER=11"},
         "7 : 1\n42 : 1\n55 : 1\n100 : 1\n",  // 55 of 555 was read: as if the file ended there
         "tally: could not read data.txt to the end: Input/output error\n"},
        // Cut to 200 kB by another program as soon as the program reads past
        // that: large enough to be read in ranges, the later ones all cut off.
        {"file_became_shorter", e2e::repeated("1\n", 600000), {"TALLY_FAULT_SHRINK_TO=200000"}, "1 : 100000\n",
         "tally: data.txt became shorter while it was read; counted what was read\n"},
        // Cut to nothing by its first read: not a byte was read, yet it is
        // no file that can't be read (no message), only one that shrank.
        {"file_became_empty", "1 2\n", {"TALLY_FAULT_SHRINK_TO=0"}, "",
         "tally: data.txt became shorter while it was read; counted what was read\n"},
        // A UTF-16 file is read in order, through its decoding: the same rule.
        {"utf16_file_became_shorter", e2e::bom16le + e2e::utf16(e2e::repeated("7\n", 200000), true),
         {"TALLY_FAULT_SHRINK_TO=2002"}, "7 : 500\n",
         "tally: data.txt became shorter while it was read; counted what was read\n"},
        // The byte order mark is read whole, however little the first read gives.
        {"utf16_mark_after_a_short_first_read", e2e::bom16le + e2e::utf16("5\n", true), {"TALLY_FAULT_FIRST=1"},
         "5 : 1\n", ""},
        {"utf8_mark_after_a_short_first_read", "\xEF\xBB\xBF" "5\n", {"TALLY_FAULT_FIRST=1"}, "5 : 1\n", ""},
        // Nothing could be read, though a read tried again would have worked:
        // the message, as when every read fails.
        {"first_read_fails_then_reads_work", "1\n", {"TALLY_FAULT_FIRST_FAILS=1"}, e2e::open_failure,
         "tally: cannot open data.txt: Input/output error\n"},
        // Cut short while read, and a read error where it was cut: one note,
        // the error's, as the reading ends with one at most.
        {"utf16_cut_and_read_error_there", e2e::bom16le + e2e::utf16("1 ", true),
         {"TALLY_FAULT_SHRINK_TO=4", "TALLY_FAULT_FAIL_AFTER=4"}, "1 : 1\n",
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
    Runas how;
    how.env = with_faults(c.env);
    const Outcome o = run_in(folder.path(), {}, how);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadFault, testing::ValuesIn(fault_cases()),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Every note that can come in one run, in the order the manual page gives:
// the ignored arguments, an unknown TALLY_ISA, the report that could not be
// written, the skipped numbers, the skipped entries, then the one on how the
// reading ended, each of the three in turn. The data: an entry that is not
// a number, one out of range, a 1, a Ctrl-Z at byte 7 and data after it.
struct Ending {
    const char* name;
    std::vector<std::string> faults;
    std::string note;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class NoteOrder : public testing::TestWithParam<Ending> {};

TEST_P(NoteOrder, EveryNoteInItsPlace) {
    if (options.preload.empty()) GTEST_SKIP() << "no read-faults library (--preload)";
    const Ending& e = GetParam();
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    // Its note names the set this processor gets: said alone, of an empty file.
    Runas how;
    how.env = {"TALLY_ISA=none"};
    write_file(folder.path() / "data.txt", "");
    const std::string isa_note = run_in(folder.path(), {}, how).err;
    ASSERT_EQ(isa_note.rfind("tally: TALLY_ISA=none ", 0), 0u) << isa_note;
    ASSERT_EQ(isa_note.back(), '\n') << isa_note;
    write_file(folder.path() / "data.txt", "x 500 1\x1Ay");
    how.env = with_faults(e.faults);
    how.env.emplace_back("TALLY_ISA=none");
    how.stdout_full = true;
    const Outcome o = run_in(folder.path(), {"a", "b"}, how);
    EXPECT_EQ(o.err, e2e::arguments_note + isa_note +
                         "tally: could not write to standard output: No space left on device\n"
                         "tally: skipped 1 number outside 0..100 (line 1: 500)\n"
                         "tally: skipped 1 non-integer entry (line 1: x)\n" +
                         e.note);
    EXPECT_EQ(o.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NoteOrder,
    testing::Values(Ending{"data_after_ctrl_z", {}, "tally: data after the Ctrl-Z on line 1 was not read\n"},
                    Ending{"file_became_shorter", {"TALLY_FAULT_SHRINK_TO=7"},
                           "tally: data.txt became shorter while it was read; counted what was read\n"},
                    Ending{"read_error", {"TALLY_FAULT_FAIL_AFTER=7"},
                           "tally: could not read data.txt to the end: Input/output error\n"}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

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
    Runas how;
    how.env = with_faults({"TALLY_FAULT_CHUNK=3"});
    const Outcome o = run_in(folder.path(), c.args, how);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, ShortReads, testing::ValuesIn(file_cases()), case_name);

INSTANTIATE_TEST_SUITE_P(Table, EndToEnd, testing::ValuesIn(e2e::cases()), case_name);

// A few files through the whole program with each instruction set this
// machine has, capped by TALLY_ISA: the same outputs.
class EachIsa : public testing::TestWithParam<e2e::IsaCase> {};

TEST_P(EachIsa, SameOutputs) {
    const e2e::IsaCase& c = GetParam();
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    write_file(folder.path() / "data.txt", c.file.data, c.file.repeat);
    Runas how;
    how.env = {std::string("TALLY_ISA=") + c.isa};
    const Outcome o = run_in(folder.path(), {}, how);
    const Outputs want = as_written(c.file.out, c.file.err);
    EXPECT_EQ(o.out, want.out);
    EXPECT_EQ(o.err, want.err);
    EXPECT_EQ(o.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, EachIsa, testing::ValuesIn(e2e::isa_cases()),
                         [](const testing::TestParamInfo<e2e::IsaCase>& info) { return info.param.name; });

// A name that is no instruction set: a note that names it as typed (but
// safe, a backslash doubled), cut to what its line leaves of 79 columns
// beside the set used, and the names there are; then the report as ever,
// or with --version the version, which names the set used.
TEST(EachIsa, UnknownNameGetsANote) {
    std::string names;
    for (const tally::scan::Isa& isa : tally::scan::isas()) names += (names.empty() ? "" : ", ") + std::string(isa.name);
    const std::string used = tally::scan::fastest().name;
    const std::string after = " names no instruction set; using " + used;
    const std::size_t room = 79 - std::string("tally: TALLY_ISA=").size() - after.size();
    const struct {
        std::string value;
        std::string shown;
    } rows[] = {{"Avx9\x1b", "Avx9\\x1B"},
                {"a\\x01", "a\\\\x01"},
                {"an instruction set of the future", std::string("an instruction set of the future").substr(0, room - 3) + "..."},
                {std::string(room, 'x'), std::string(room, 'x')},  // shown whole: no cut needed
                {"\x1b\x1b\x1b\x1b\x1b\x1b\x1b", "\\x1B\\x1B\\x1B\\x1B\\x1B..."}};
    for (const auto& row : rows) {
        Folder folder;
        ASSERT_FALSE(folder.path().empty());
        write_file(folder.path() / "data.txt", "5 3 5 x");
        Runas how;
        how.env = {std::string("TALLY_ISA=") + row.value};
        const Outcome o = run_in(folder.path(), {}, how);
        const std::string note = "tally: TALLY_ISA=" + row.shown + after + "\ntally: TALLY_ISA may name: " + names + "\n";
        const std::string rest = "tally: skipped 1 non-integer entry (line 1: x)\n";
        const Outputs want = as_written("3 : 1\n5 : 2\n", note + rest);
        EXPECT_EQ(o.out, want.out) << row.value;
        EXPECT_EQ(o.err, want.err) << row.value;
        EXPECT_EQ(o.status, 0) << row.value;
        std::istringstream lines(o.err);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();  // the Windows program's line break
            EXPECT_LE(line.size(), 79u) << line;
        }
        const Outcome version = run_in(folder.path(), {"--version"}, how);
        const std::string version_line = "tally " TALLY_VERSION " (" + used + ")\n";
        const Outputs want_version = as_written(version_line, note);
        EXPECT_EQ(version.out, want_version.out) << row.value << ", --version";
        EXPECT_EQ(version.err, want_version.err) << row.value << ", --version";
        EXPECT_EQ(version.status, 0) << row.value << ", --version";
    }
}

// Uncapped, --version names the fastest set the processor has, as the
// system says it (or, under an emulator, as the emulated processor is
// known to have).
TEST(EachIsa, VersionNamesTheFastestTheProcessorHas) {
    if (options.cpuinfo.empty() && options.emulated_cpu.empty()) GTEST_SKIP() << "no word on the processor";
    const std::set<std::string> features = options.cpuinfo.empty() ? cpu_features::emulated(options.emulated_cpu)
                                                                    : cpu_features::read(options.cpuinfo);
    ASSERT_FALSE(features.empty()) << options.cpuinfo << options.emulated_cpu << " lists no features";
    const std::string fastest = cpu_features::fastest(features).name;
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    const Outcome o = run_in(folder.path(), {"--version"});
    EXPECT_EQ(o.out, "tally " TALLY_VERSION " (" + fastest + ")\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
}

// The set the x86 programs take on processors of other ages, as qemu
// emulates them: the fastest whose needs the processor has, by what
// cpu_features.h says each has. The 32-bit program (--x86-32): a Core 2
// and a Nehalem, without AVX (as 32-bit code sees them: without what only
// 64-bit code has, which qemu-i386 would warn of), qemu's fullest, with
// AVX2 and no AVX-512 (never taken by 32-bit code anyway), and a Pentium
// III, without SSE2 (the Linux program only, as wine itself needs more).
// The native 64-bit program, through qemu-x86_64 for this test alone
// (--qemu-x86-64): qemu64, with SSE2 alone, a Nehalem, qemu's fullest
// without POPCNT or without BMI1, each of which AVX2 needs (BMI2 goes too:
// with it the C library's string functions use BZHI, which qemu runs only
// where BMI1 is on), and qemu's fullest, where a set the processor lacks
// (AVX-512) must not be taken.
TEST(EachIsa, ChosenByTheProcessor) {
    if (!options.x86_32 && options.qemu_x86_64.empty())
        GTEST_SKIP() << "for the x86 programs under qemu (--x86-32, --qemu-x86-64)";
    struct Row {
        const char* cpu;  // as qemu's -cpu option takes it
        bool windows;
    };
    const Row x86_32[] = {
        {"core2duo,-lm,-syscall", true}, {"Nehalem,-lm,-syscall", true}, {"max", true}, {"pentium3", false}};
    const Row x86_64[] = {{"qemu64", false}, {"Nehalem", false}, {"max,-popcnt", false}, {"max,-bmi1,-bmi2", false},
                          {"max", false}};
    const auto check = [](const Row& row) {
        if (options.windows && !row.windows) return;
        const std::set<std::string> features =
            cpu_features::emulated(std::string(options.x86_32 ? "i386:" : "x86_64:") + row.cpu);
        ASSERT_FALSE(features.empty()) << row.cpu << ": not in cpu_features.h";
        Folder folder;
        ASSERT_FALSE(folder.path().empty());
        Runas how;
        how.env = {std::string("QEMU_CPU=") + row.cpu};
        const Outcome o = options.x86_32
                              ? run_in(folder.path(), {"--version"}, how)
                              : run_command(folder.path(), {options.qemu_x86_64, options.program, "--version"}, how);
        const std::string out = std::string("tally " TALLY_VERSION " (") + cpu_features::fastest(features).name + ")\n";
        EXPECT_EQ(o.out, as_written(out, "").out) << row.cpu;
        EXPECT_EQ(o.err, "") << row.cpu;
        EXPECT_EQ(o.status, 0) << row.cpu;
    };
    if (options.x86_32) {
        for (const Row& row : x86_32) check(row);
    } else {
        for (const Row& row : x86_64) check(row);
    }
}

INSTANTIATE_TEST_SUITE_P(Long, EndToEnd, testing::ValuesIn(e2e::long_cases()), case_name);

// Another program truncates data.txt while tally reads it: at whatever
// moment that happens, no crash, exit status 0, a report of what was read
// (whole lines of "1"), and on standard error nothing or the note that the
// file became shorter. (Faults/ReadFault.Run/file_became_shorter cuts the
// file at a known point and wants the note.)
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

// Files whose size says nothing of what they hold: under /sys it says 4096
// bytes whatever they hold (they end early, but did not become shorter);
// under /proc, 0 (they are read to their end all the same). Each holds one
// number on one line.
TEST(SizeThatIsNoSize, SysAndProcFiles) {
    if (options.windows) GTEST_SKIP() << "runs natively only";
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& device : fs::directory_iterator("/sys/block", error))
        if (fs::exists(device.path() / "queue/rotational")) files = {device.path() / "queue/rotational"};
    files.push_back("/proc/sys/kernel/randomize_va_space");
    for (const fs::path& file : files) {
        const std::string value = read_file(file);
        if (value.empty()) {
            std::printf("e2e: %s can't be read here: not tried\n", file.c_str());
            continue;
        }
        Folder folder;
        ASSERT_FALSE(folder.path().empty());
        fs::create_symlink(file, folder.path() / "data.txt");
        const Outcome o = run_in(folder.path(), {}, Runas{});
        EXPECT_EQ(o.out, value.substr(0, value.find('\n')) + " : 1\n") << file;
        EXPECT_EQ(o.err, "") << file;
        EXPECT_EQ(o.status, 0) << file;
    }
}

// A file past 4 GiB, mostly a hole (zero bytes that take no room on disk):
// its size and the offsets read in it need 64 bits, also in a 32-bit
// program. Run on its own (--beyond-4gib): a 32-bit program under an
// emulator takes a while over 4 GiB.
TEST(Beyond4GiB, SparseFile) {
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path data = folder.path() / "data.txt";
    write_file(data, "5\n");
    const std::uintmax_t hole_to = 4400000000;
    fs::resize_file(data, hole_to);
    {
        std::ofstream tail(data, std::ios::binary | std::ios::app);
        tail << "\n7\n";
    }
    ASSERT_EQ(fs::file_size(data), hole_to + 3);
    const Outcome o = run_in(folder.path(), {}, Runas{});
    EXPECT_EQ(o.out, "5 : 1\n7 : 1\n");
    EXPECT_EQ(o.err, "tally: skipped 1 non-integer entry (line 2: " + e2e::repeated("\\x00", 7) + "...)\n");
    EXPECT_EQ(o.status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    bool long_cases = false;
    bool home = false;
    bool beyond_4gib = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--program=", 0) == 0) options.program = arg.substr(10);
        else if (arg.rfind("--emulator=", 0) == 0) options.emulator = arg.substr(11);
        else if (arg == "--windows") options.windows = true;
        else if (arg == "--long") long_cases = true;
        else if (arg == "--home") home = true;
        else if (arg == "--beyond-4gib") beyond_4gib = true;
        else if (arg.rfind("--timeout=", 0) == 0) options.timeout_ms = 1000 * std::atoi(arg.c_str() + 10);
        else if (arg.rfind("--preload=", 0) == 0) options.preload = fs::absolute(arg.substr(10)).string();
        else if (arg == "--terminal") options.terminal = true;
        else if (arg == "--x86-32") options.x86_32 = true;
        else if (arg.rfind("--qemu-x86-64=", 0) == 0) options.qemu_x86_64 = arg.substr(14);
        else if (arg.rfind("--cpuinfo=", 0) == 0) options.cpuinfo = arg.substr(10);
        else if (arg.rfind("--emulated-cpu=", 0) == 0) options.emulated_cpu = arg.substr(15);
    }
    if (options.program.empty() || options.timeout_ms < 0 || (options.windows && options.emulator.empty()) ||
        (home && !options.windows)) {
        std::fprintf(stderr,
                     "usage: %s --program=PATH [--emulator=PATH [--windows [--home]]] [--long | --beyond-4gib] "
                     "[--timeout=SECONDS]\n",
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
        else if (beyond_4gib) testing::GTEST_FLAG(filter) = "Beyond4GiB.*";
        else if (options.windows) testing::GTEST_FLAG(filter) = "-Long/*:Beyond4GiB.*:Faults/*:OnTerminal.*";
        else testing::GTEST_FLAG(filter) = "-Long/*:Beyond4GiB.*:WineConsole.*";
    }
    if (!two_processors())
        std::printf("e2e: one processor here: files of 1 MiB or more are read as one range, so the split_* "
                    "cases don't split (elsewhere every run is pinned to two processors)\n");
    // A writer whose reader has gone must see an error, not die.
    std::signal(SIGPIPE, SIG_IGN);
    options.program = fs::absolute(options.program).string();
    return RUN_ALL_TESTS();
}
