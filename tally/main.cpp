#include "counter.h"
#include "platform.h"
#include "reader.h"
#include "report.h"

#include <cstdio>
#include <memory>
#include <string>

namespace tally {

namespace {

void put(const std::string& text, std::FILE* out) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

class DataFile : public Source {
public:
    explicit DataFile(int fd) : fd_(fd) {}
    long read(char* buffer, std::size_t size) override { return platform::read_data(fd_, buffer, size); }
    long read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
        return platform::read_data_at(fd_, buffer, size, offset);
    }
    const char* error() override { return platform::error_text(); }

private:
    int fd_;
};

// The whole file, counted; false if none of it could be read, such as
// from a folder.
bool count(int fd, Reading& reading) {
    std::uint64_t size = 0;
    const bool regular = platform::regular_size(fd, size);
    reading = read_file(std::make_shared<DataFile>(fd), regular ? &size : nullptr, platform::processors());
    return reading.read_any || !reading.error;
}

}  // namespace

int run() {
    platform::prepare_output();
    const int fd = platform::open_data();
    Reading reading;
    if (fd >= 0 && count(fd, reading)) {
        const Result& r = reading.result;
        print_report(r.counts, stdout);
        put(skip_notes(r.out_of_range, r.invalid), stderr);
        if (r.data_after_ctrl_z) put(data_after_ctrl_z(r.ctrl_z_line), stderr);
        if (reading.shrank) put(file_shrank(), stderr);
        if (reading.error) put(read_failure(reading.error), stderr);
    } else {
        put(open_failure(), stdout);
    }
    if (fd >= 0) platform::close_data(fd);
    platform::wait_for_key();
    return 0;
}

}  // namespace tally
