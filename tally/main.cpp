#include "counter.h"
#include "platform.h"
#include "report.h"

#include <cstdio>
#include <string>

namespace tally {

namespace {

void put(const std::string& text, std::FILE* out) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

// Fixed, so memory stays the same whatever the size of the file.
char buffer[1 << 17];

// Feeds the whole file to the counter; false if none of it could be read,
// such as from a folder. A later read error ends the reading early.
bool read_all(int fd, Counter& counter, const char*& error) {
    bool read_any = false;
    while (!counter.ended()) {
        const long n = platform::read_data(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            error = platform::error_text();
            break;
        }
        read_any = true;
        counter.feed(buffer, static_cast<std::size_t>(n));
    }
    return read_any || !error;
}

}  // namespace

int run() {
    platform::prepare_output();
    const int fd = platform::open_data();
    Counter counter;
    const char* error = nullptr;
    if (fd >= 0 && read_all(fd, counter, error)) {
        counter.finish();
        print_report(counter.counts(), stdout);
        put(skip_notes(counter.out_of_range(), counter.invalid()), stderr);
        if (error) put(read_failure(error), stderr);
    } else {
        put(open_failure(), stdout);
    }
    if (fd >= 0) platform::close_data(fd);
    platform::wait_for_key();
    return 0;
}

}  // namespace tally
