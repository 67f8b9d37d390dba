#include "platform/data_file.h"

#include "report/text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Sizes and offsets of files over 2 GiB, also in a 32-bit program: the
// build defines _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) >= 8, "64-bit file offsets are needed");

namespace tally::platform {

namespace {

// The file behind a descriptor, which it owns: closed with the object.
class DataFile final : public Source {
public:
    explicit DataFile(int fd) : fd_(fd) {}
    ~DataFile() override { ::close(fd_); }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    long read(char* buffer, std::size_t size) override {
        ssize_t n;
        do n = ::read(fd_, buffer, size);
        while (n < 0 && errno == EINTR);
        return static_cast<long>(n);
    }

    long read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
        ssize_t n;
        do n = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
        while (n < 0 && errno == EINTR);
        return static_cast<long>(n);
    }

    int error() override { return errno; }

    std::optional<std::uint64_t> size() override {
        struct stat st {};
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    }

private:
    const int fd_;
};

}  // namespace

std::shared_ptr<Source> open_data(const char* name, int& error) {
    int fd;
    do fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
#ifdef F_SETPIPE_SZ
    // A larger pipe lets the writer run ahead: fewer switches between it and
    // us. Where the system refuses, the pipe stays as it was.
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#endif
    return std::make_shared<DataFile>(fd);
}

// A link to nothing gives the same ENOENT as no file at all: say which,
// and where it leads, read up to a byte more than a line can show (so that
// what can't show is never read, and a cut is known).
OpenFailure describe_open_error(const char* name, int error) {
    static constexpr char broken[] = "broken symbolic link";
    struct stat link {};
    if (error != ENOENT || ::lstat(name, &link) != 0 || !S_ISLNK(link.st_mode)) return {std::strerror(error)};
    char target[line_columns + 1];
    const ssize_t n = ::readlink(name, target, sizeof target);
    if (n <= 0) return {broken};
    const bool cut = static_cast<std::size_t>(n) > line_columns;
    return {broken, std::string(target, cut ? line_columns : static_cast<std::size_t>(n)), cut};
}

}  // namespace tally::platform
