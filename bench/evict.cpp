// Drops files from the page cache, so that the next reading of each comes
// from the disk: each file is written out first (fsync: dirty pages are not
// dropped), then given up with posix_fadvise(POSIX_FADV_DONTNEED), then its
// pages still cached are counted with mincore. One left over is an error:
// the run that follows would not read from the disk (a file on tmpfs, say,
// has no disk to be read back from).
//
//   evict FILE...   # nothing printed when every page is dropped
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The pages of the file open as `fd`, `size` bytes, that are in the page
// cache; -1 if they can't be told.
long long cached_pages(int fd, std::uint64_t size) {
    if (size == 0) return 0;
    void* const map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return -1;
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((size + page - 1) / page);
    long long cached = -1;
    if (::mincore(map, size, in.data()) == 0) {
        cached = 0;
        for (const unsigned char p : in) cached += p & 1;
    }
    ::munmap(map, size);
    return cached;
}

// Drops `path` from the page cache; 0, or 1 with the reason printed.
int evict(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::fprintf(stderr, "evict: cannot open %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    int error = ::fsync(fd) == 0 ? 0 : errno;
    long long cached = -1;
    // A second request drops what the first found still being written back.
    for (int tries = 0; error == 0 && cached != 0 && tries < 2; ++tries) {
        error = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        cached = cached_pages(fd, size);
        if (cached < 0) error = errno;
    }
    ::close(fd);
    if (error != 0) {
        std::fprintf(stderr, "evict: cannot drop %s from the page cache: %s\n", path, std::strerror(error));
        return 1;
    }
    if (cached > 0) {
        std::fprintf(stderr, "evict: %lld pages of %s are still cached (a file system without a disk?)\n", cached,
                     path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: evict FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) status |= evict(argv[i]);
    return status;
}
