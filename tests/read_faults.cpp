// Loaded with LD_PRELOAD by the end-to-end tests only: makes the program's
// reads of data.txt misbehave as a failing disk or a slow device would.
//
//   TALLY_FAULT_FAIL_AFTER=N  once N bytes of data.txt were read, every
//                             further read of it fails with EIO (0: the
//                             first read fails); for reads at an offset
//                             (pread), every read from offset N on
//   TALLY_FAULT_CHUNK=K       each read of data.txt returns at most K bytes
//   TALLY_FAULT_FIRST=K       the first read of data.txt returns at most K
//                             bytes (as network file systems may)
//   TALLY_FAULT_FIRST_FAILS=1 the first read of data.txt fails with EIO;
//                             the later ones read as usual
//   TALLY_FAULT_SHRINK_TO=N   a read of data.txt that would go past byte N
//                             first cuts the file to N bytes (once, by its
//                             name, as another program would)
//   TALLY_FAULT_PAUSE_MS=M    each read of data.txt first waits M ms (a
//                             slow device: the progress line shows)
//   TALLY_FAULT_ERRNO=E       the failing reads fail with errno E in place
//                             of EIO
//
// Other files, and standard input, are read as usual.
//
// It stands in for the C library's read, pread and pread64 under those very
// names, which 64-bit file offsets would rename: not here.
#undef _FILE_OFFSET_BITS
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <time.h>
#include <unistd.h>

namespace {

using Read = ssize_t (*)(int, void*, size_t);

std::uint64_t setting(const char* name, std::uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : otherwise;
}

// The path of fd's file, if it is a data.txt.
bool data_file_path(int fd, char (&target)[4096]) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    const char* name = std::strrchr(target, '/');
    return name && std::strcmp(name, "/data.txt") == 0;
}

bool is_data_file(int fd) {
    char target[4096];
    return data_file_path(fd, target);
}

std::uint64_t given = 0;  // bytes of data.txt read so far

const std::uint64_t fail_after = setting("TALLY_FAULT_FAIL_AFTER", UINT64_MAX);
const std::uint64_t chunk = setting("TALLY_FAULT_CHUNK", SIZE_MAX);
const std::uint64_t shrink_to = setting("TALLY_FAULT_SHRINK_TO", UINT64_MAX);
const std::uint64_t pause_ms = setting("TALLY_FAULT_PAUSE_MS", 0);
const std::uint64_t first = setting("TALLY_FAULT_FIRST", SIZE_MAX);
const bool first_fails = setting("TALLY_FAULT_FIRST_FAILS", 0) != 0;
const int fail_errno = static_cast<int>(setting("TALLY_FAULT_ERRNO", EIO));
std::atomic<bool> read_once{false};

std::once_flag shrunk;

// Before a read of `size` from `at`: the pause, and the cut of the file when
// the read would go past it. Every thread that would read past it waits
// for the cut, so no byte beyond it is ever read.
void before_read(int fd, std::uint64_t at, size_t size) {
    if (pause_ms > 0) {
        const timespec pause{static_cast<time_t>(pause_ms / 1000), static_cast<long>(pause_ms % 1000) * 1000000};
        nanosleep(&pause, nullptr);
    }
    if (size > 0 && at + size > shrink_to)
        std::call_once(shrunk, [fd] {
            char path[4096];
            if (data_file_path(fd, path) && truncate(path, static_cast<off_t>(shrink_to)) != 0) std::perror("read_faults");
        });
}

// The bytes a read of `size` from `at` may give, -1 (fail_errno) if none.
ssize_t allowed(std::uint64_t at, size_t size) {
    if (at >= fail_after || (first_fails && !read_once.exchange(true))) {
        errno = fail_errno;
        return -1;
    }
    std::uint64_t most = size < chunk ? size : chunk;
    if (!read_once.exchange(true) && first < most) most = first;
    if (fail_after - at < most) most = fail_after - at;
    return static_cast<ssize_t>(most);
}

template <class Offset>
ssize_t read_at(ssize_t (*real)(int, void*, size_t, Offset), int fd, void* buffer, size_t size, Offset offset) {
    if (fd <= STDERR_FILENO || !is_data_file(fd)) return real(fd, buffer, size, offset);
    before_read(fd, static_cast<std::uint64_t>(offset), size);
    const ssize_t most = allowed(static_cast<std::uint64_t>(offset), size);
    return most < 0 ? -1 : real(fd, buffer, static_cast<size_t>(most), offset);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    static const auto real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    if (fd <= STDERR_FILENO || !is_data_file(fd)) return real(fd, buffer, size);
    before_read(fd, given, size);
    const ssize_t most = allowed(given, size);
    if (most < 0) return -1;
    const ssize_t n = real(fd, buffer, static_cast<size_t>(most));
    if (n > 0) given += static_cast<std::uint64_t>(n);
    return n;
}

// pread and pread64 are one function on 64-bit systems, two on 32-bit ones.
extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    static const auto real = reinterpret_cast<ssize_t (*)(int, void*, size_t, off_t)>(dlsym(RTLD_NEXT, "pread"));
    return read_at(real, fd, buffer, size, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset) {
    static const auto real = reinterpret_cast<ssize_t (*)(int, void*, size_t, off64_t)>(dlsym(RTLD_NEXT, "pread64"));
    return read_at(real, fd, buffer, size, offset);
}
