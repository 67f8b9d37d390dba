#include "platform/data_file.h"
#include "platform/program.h"
#include "platform/terminal.h"
#include "platform/wait.h"
#include "report/progress.h"
#include "read/reader.h"
#include "report/report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tally {

namespace {

// The instruction set to count with: the fastest the processor has, or at
// most the one TALLY_ISA names, to compare them or to step around a fault.
Isa chosen_isa() {
    const char* cap = std::getenv("TALLY_ISA");
    Isa isa = scan::fastest();
    if (cap && *cap && !scan::named(cap, isa)) put(unknown_isa(cap, scan::name(isa)), stderr);
    return scan::fastest(isa);
}

// The whole file, counted, with a progress line while it takes long.
Reading count(const std::shared_ptr<Source>& file) {
    Progress progress(platform::stderr_is_terminal(), file->size().value_or(0), steady_ms, platform::progress_room);
    const OnRead on_read = [&progress](std::uint64_t bytes) { platform::show_progress(progress.tick(bytes)); };
    const Reading reading = read_file(file, platform::processors(), on_read, chosen_isa());
    platform::show_progress(progress.erase());
    return reading;
}

// Says why standard output failed, unless its reader has simply gone.
void check_output(int error) {
    if (error != 0 && !platform::reader_gone(error)) put(write_failure(std::strerror(error)), stderr);
}

// The report, or the message when nothing could be read (no file, a folder).
void report(const Reading& r) {
    if (!r.read_any && r.error != 0) {
        check_output(put(open_failure(), stdout));
        put(cannot_open(platform::describe_open_error(r.error)), stderr);
        return;
    }
    check_output(print_report(r.counts, stdout));
    put(skip_notes(r.out_of_range, r.invalid), stderr);
    if (r.data_after_ctrl_z) put(data_after_ctrl_z(r.ctrl_z_line), stderr);
    if (r.shrank) put(file_shrank(), stderr);
    if (r.error != 0) put(read_failure(std::strerror(r.error)), stderr);
}

// The file counted and reported, then the wait. Letting go of the file
// closes it, unless a thread reading ahead still holds it: that thread
// closes it once its read returns.
int run() {
    platform::prepare_wait();
    int error = 0;
    std::shared_ptr<Source> file = platform::open_data(error);
    Reading reading;
    if (file) reading = count(file);
    else reading.error = error;
    report(reading);
    file.reset();  // close: our share of the file
    platform::wait_for_key();
    return 0;
}

enum class Asked { count, help, version };

// A lone --help or --version (or the platform's other way to ask for
// help) is answered; with anything else beside it, it is an argument
// like any other, and ignored.
Asked asked(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return Asked::count;
    const std::string& word = arguments[0];
    const char* alias = platform::help_alias();
    if (word == "--help" || (alias != nullptr && word == alias)) return Asked::help;
    if (word == "--version") return Asked::version;
    return Asked::count;
}

}  // namespace

int start(const std::vector<std::string>& arguments) {
    platform::prepare_output();
    switch (asked(arguments)) {
    case Asked::help: check_output(put(usage(platform::help_alias(), platform::guide()), stdout)); return 0;
    case Asked::version: check_output(put(version(), stdout)); return 0;
    case Asked::count: break;
    }
    if (!arguments.empty()) put(arguments_ignored(), stderr);
    return run();
}

}  // namespace tally
