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

}  // namespace

int run() {
    platform::prepare_output();
    const int fd = platform::open_data();
    if (fd < 0) {
        put(open_failure(), stdout);
        platform::wait_for_key();
        return 0;
    }
    Counter counter;
    bool read_any = false;
    const char* error = nullptr;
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
    if (error && !read_any) {  // not readable at all, such as a folder
        platform::close_data(fd);
        put(open_failure(), stdout);
        platform::wait_for_key();
        return 0;
    }
    counter.finish();
    print_report(counter.counts(), stdout);
    put(skip_notes(counter.out_of_range(), counter.invalid()), stderr);
    if (error) put(read_failure(error), stderr);
    platform::close_data(fd);
    platform::wait_for_key();
    return 0;
}

}  // namespace tally
