#include "counter.h"
#include "platform.h"
#include "progress.h"
#include "report.h"
#include "utf16.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace tally {

namespace {

// Fixed, so memory stays the same whatever the size of the file.
char buffer[1 << 17];
Utf16 text;  // turns a UTF-16 file into UTF-8 for the counter

// Feeds the whole file to the counter; false if none of it could be read,
// such as from a folder. A later read error ends the reading early. error
// is the errno of a failed read, or 0.
bool read_all(int fd, Counter& counter, int& error) {
    Progress progress(platform::stderr_is_terminal(), platform::data_size(fd), steady_ms);
    std::uint64_t bytes = 0;
    bool read_any = false;
    while (!counter.ended()) {
        const long n = platform::read_data(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            error = platform::last_error();
            break;
        }
        read_any = true;
        text.feed(buffer, static_cast<std::size_t>(n), counter);
        bytes += static_cast<std::uint64_t>(n);
        const std::string line = progress.tick(bytes);
        if (!line.empty()) put(line, stderr);
    }
    put(progress.erase(), stderr);
    text.finish(counter);
    return read_any || error == 0;
}

// Says why standard output failed, unless its reader has simply gone.
void check_output(int error) {
    if (error != 0 && !platform::reader_gone(error)) put(write_failure(std::strerror(error)), stderr);
}

}  // namespace

int run() {
    platform::prepare_output();
    const int fd = platform::open_data();
    int error = fd < 0 ? platform::last_error() : 0;
    Counter counter;
    if (fd >= 0 && read_all(fd, counter, error)) {
        counter.finish();
        check_output(print_report(counter.counts(), stdout));
        put(skip_notes(counter.out_of_range(), counter.invalid()), stderr);
        if (error != 0) put(read_failure(std::strerror(error)), stderr);
    } else {
        check_output(put(open_failure(), stdout));
        put(open_reason(platform::open_reason(error)), stderr);
    }
    if (fd >= 0) platform::close_data(fd);
    platform::wait_for_key();
    return 0;
}

}  // namespace tally
