#include "counter.h"
#include "platform.h"
#include "progress.h"
#include "reader.h"
#include "report.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace tally {

namespace {

class DataFile : public Source {
public:
    explicit DataFile(int fd) : fd_(fd) {}
    long read(char* buffer, std::size_t size) override { return platform::read_data(fd_, buffer, size); }
    long read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
        return platform::read_data_at(fd_, buffer, size, offset);
    }
    int error() override { return platform::last_error(); }

private:
    int fd_;
};

// The whole file, counted, with a progress line while it takes long; false
// if none of it could be read, such as from a folder, and then `error` says
// why.
bool count(int fd, Reading& reading, int& error) {
    std::uint64_t size = 0;
    const bool regular = platform::regular_size(fd, size);
    Progress progress(platform::stderr_is_terminal(), regular ? size : 0, steady_ms, platform::progress_room);
    const OnRead on_read = [&progress](std::uint64_t bytes) { platform::show_progress(progress.tick(bytes)); };
    reading = read_file(std::make_shared<DataFile>(fd), regular ? &size : nullptr, platform::processors(), on_read);
    platform::show_progress(progress.erase());
    error = reading.error;
    return reading.read_any || error == 0;
}

// Says why standard output failed, unless its reader has simply gone.
void check_output(int error) {
    if (error != 0 && !platform::reader_gone(error)) put(write_failure(std::strerror(error)), stderr);
}

void report(const Reading& reading) {
    const Result& r = reading.result;
    check_output(print_report(r.counts, stdout));
    put(skip_notes(r.out_of_range, r.invalid), stderr);
    if (r.data_after_ctrl_z) put(data_after_ctrl_z(r.ctrl_z_line), stderr);
    if (reading.shrank) put(file_shrank(), stderr);
    if (reading.error != 0) put(read_failure(std::strerror(reading.error)), stderr);
}

}  // namespace

int run(int arguments) {
    platform::prepare_output();
    if (arguments > 0) put(arguments_ignored(), stderr);
    const int fd = platform::open_data();
    int error = fd < 0 ? platform::last_error() : 0;
    Reading reading;
    if (fd >= 0 && count(fd, reading, error)) {
        report(reading);
    } else {
        check_output(put(open_failure(), stdout));
        put(cannot_open(platform::describe_open_error(error)), stderr);
    }
    if (fd >= 0) platform::close_data(fd);
    platform::wait_for_key();
    return 0;
}

}  // namespace tally
