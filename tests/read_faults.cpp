// Loaded with LD_PRELOAD by the end-to-end tests only: makes the program's
// reads of data.txt misbehave as a failing disk or a slow device would.
//
//   TALLY_FAULT_FAIL_AFTER=N  once N bytes of data.txt were read, every
//                             further read of it fails with EIO (0: the
//                             first read fails)
//   TALLY_FAULT_CHUNK=K       each read of data.txt returns at most K bytes
//
// Other files, and standard input, are read as usual.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using Read = ssize_t (*)(int, void*, size_t);

std::uint64_t setting(const char* name, std::uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : otherwise;
}

bool is_data_file(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    const char* name = std::strrchr(target, '/');
    return name && std::strcmp(name, "/data.txt") == 0;
}

std::uint64_t given = 0;  // bytes of data.txt read so far

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    static const auto real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    static const std::uint64_t fail_after = setting("TALLY_FAULT_FAIL_AFTER", UINT64_MAX);
    static const std::uint64_t chunk = setting("TALLY_FAULT_CHUNK", SIZE_MAX);
    if (fd <= STDERR_FILENO || !is_data_file(fd)) return real(fd, buffer, size);
    if (given >= fail_after) {
        errno = EIO;
        return -1;
    }
    std::uint64_t most = size < chunk ? size : chunk;
    if (fail_after - given < most) most = fail_after - given;
    const ssize_t n = real(fd, buffer, static_cast<size_t>(most));
    if (n > 0) given += static_cast<std::uint64_t>(n);
    return n;
}
