#include "platform/data_file.h"
#include "platform/program.h"
#include "platform/terminal.h"
#include "platform/wait.h"
#include "read/reader.h"
#include "report/progress.h"
#include "report/report.h"
#include "scan/isas.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tally {

namespace {

// Returns what a user typed for a name, without the spaces around it and
// in lower case.
std::string plain_name(const char* typed) {
    std::string name(typed);
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    name.erase(name.begin(), std::find_if_not(name.begin(), name.end(), space));
    name.erase(std::find_if_not(name.rbegin(), name.rend(), space).base(), name.end());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return name;
}

// Returns the names of the instruction sets, slowest first.
std::vector<std::string> isa_names() {
    std::vector<std::string> names;
    for (const scan::Isa& isa : scan::isas()) names.emplace_back(isa.name);
    return names;
}

// Returns the instruction set a TALLY_ISA value names, as users type it,
// or null: unset (null), empty, or a name of none.
const scan::Isa* named_isa(const char* typed) {
    if (typed == nullptr) return nullptr;
    const std::string name = plain_name(typed);
    return name.empty() ? nullptr : scan::named(name);
}

// Returns the instruction set to count with: the fastest the processor
// has, or at most the one TALLY_ISA names, to compare them or to step
// around a fault.
const scan::Isa& chosen_isa() {
    const scan::Isa* cap = named_isa(std::getenv("TALLY_ISA"));
    return cap ? scan::fastest(*cap) : scan::fastest();
}

// Writes a note when TALLY_ISA names no instruction set (empty is unset):
// the user meant one, and the fastest is used instead.
void note_unknown_isa() {
    const char* typed = std::getenv("TALLY_ISA");
    if (typed == nullptr || plain_name(typed).empty() || named_isa(typed)) return;
    put(unknown_isa(typed, isa_names(), scan::fastest().name), stderr);
}

// Shows what Progress drew: a signal that ends the program is made to
// erase the line before the line is written.
void show_progress(const Drawn& drawn) {
    platform::erase_on_ending_signal(drawn);
    if (!drawn.text.empty()) put(drawn.text, stderr);
}

// Returns the reading of the whole file, with a progress line while it
// takes long.
Reading read_counts(const std::shared_ptr<Source>& file) {
    note_unknown_isa();
    Progress progress(platform::stderr_is_terminal(), file->size().value_or(0), steady_ms, platform::progress_room);
    const OnRead on_read = [&progress](std::uint64_t bytes) { show_progress(progress.tick(bytes)); };
    const Reading reading = read_file(file, platform::processors(), chosen_isa().scanner(), on_read);
    show_progress(progress.erase());
    return reading;
}

// Says why standard output failed, unless its reader has simply gone.
void check_output(int error) {
    if (error != 0 && !platform::reader_gone(error)) put(write_failure(std::strerror(error)), stderr);
}

// Writes the message for a data file that could not be opened, or not one
// byte of it read (a folder), and why (`error`).
void report_unread(int error) {
    check_output(put(open_failure(), stdout));
    put(cannot_open(platform::describe_open_error(data_file, error)), stderr);
}

// Writes the note on how the reading ended early, if it did: its one
// note, after the others.
void report_ending(const Part& whole) {
    switch (whole.ending.kind) {
    case Ending::Kind::none: return;
    case Ending::Kind::data_after_ctrl_z: put(data_after_ctrl_z(whole.ctrl_z_line), stderr); return;
    case Ending::Kind::shrank: put(file_shrank(), stderr); return;
    case Ending::Kind::read_error: put(read_failure(std::strerror(whole.ending.error)), stderr); return;
    }
}

// Writes the report and its notes, or the message when nothing could be
// read.
void report(const Reading& r) {
    const Part& whole = r.whole;
    if (!r.read_any && whole.ending.kind == Ending::Kind::read_error) return report_unread(whole.ending.error);
    check_output(print_report(whole.counts, stdout));
    put(skip_notes(whole.out_of_range, whole.invalid), stderr);
    report_ending(whole);
}

// Counts the file and reports it, then waits; returns the exit status.
// Letting go of the file closes it, unless a thread reading ahead still
// holds it: that thread closes it once its read returns.
int run() {
    platform::prepare_wait();
    int error = 0;
    std::shared_ptr<Source> file = platform::open_data(data_file, error);
    if (file) report(read_counts(file));
    else report_unread(error);
    file.reset();  // close: our share of the file
    platform::wait_for_key();
    return 0;
}

enum class Asked { count, help, version, unknown };

// Returns what one argument asks for: -h, --help (or the platform's other
// way to ask for help) the usage, --version the version; another that has
// the form of an option, a '-' or the platform's switch mark and more, is
// unknown; any other word asks for nothing but the count ("-" alone is a
// word, a file's name to many tools).
Asked asked_by(const std::string& word) {
    const char* alias = platform::help_alias();
    if (word == "-h" || word == "--help" || (alias != nullptr && word == alias)) return Asked::help;
    if (word == "--version") return Asked::version;
    const char mark = platform::switch_mark();
    if (word.size() > 1 && (word[0] == '-' || (mark != '\0' && word[0] == mark))) return Asked::unknown;
    return Asked::count;
}

// Returns the first argument that is an option, known or not, which
// decides what the program does (as getopt() reads them, in order), or
// null when they are all words.
const std::string* first_option(const std::vector<std::string>& arguments) {
    const auto option = [](const std::string& word) { return asked_by(word) != Asked::count; };
    const auto found = std::find_if(arguments.begin(), arguments.end(), option);
    return found != arguments.end() ? &*found : nullptr;
}

}  // namespace

int start(const std::vector<std::string>& arguments) {
    platform::prepare_output();
    const std::string* option = first_option(arguments);
    switch (option != nullptr ? asked_by(*option) : Asked::count) {
    case Asked::help: check_output(put(usage(platform::help_alias(), platform::guide()), stdout)); return 0;
    case Asked::version: note_unknown_isa(); check_output(put(version(chosen_isa().name), stdout)); return 0;
    // An option it doesn't know may have meant to change what it does, or
    // been a slip for another: it says so and does nothing else. The
    // status stays 0, that of every run that isn't killed.
    case Asked::unknown: put(unknown_option(*option), stderr); return 0;
    case Asked::count: break;
    }
    if (!arguments.empty()) put(arguments_ignored(), stderr);
    return run();
}

}  // namespace tally
