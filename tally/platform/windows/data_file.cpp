#include "platform/data_file.h"

#include "platform/windows/data_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <optional>
#include <share.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace tally::platform {

namespace {

// Returns a file's name, plain ASCII, for Windows' wide-character calls.
std::wstring wide_name(const char* name) { return std::wstring(name, name + std::strlen(name)); }

// The file behind a C runtime descriptor, which it owns: closed with the
// object.
class DataFile final : public Source {
public:
    explicit DataFile(int fd) : fd_(fd) {}
    ~DataFile() override { _close(fd_); }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    long read(char* buffer, std::size_t size) override { return _read(fd_, buffer, static_cast<unsigned>(size)); }

    // At an offset, so that threads may share the file: the C runtime has
    // no pread. On a handle opened for synchronous reads, ReadFile at an
    // offset also moves the file pointer, which the reader allows for.
    long read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
        // The C runtime hands its handles out as integers.
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));  // NOLINT(performance-no-int-to-ptr)
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (ReadFile(handle, buffer, static_cast<DWORD>(size), &got, &at)) return static_cast<long>(got);
        const DWORD reason = GetLastError();
        if (reason == ERROR_HANDLE_EOF) return 0;
        errno = errno_of(reason);
        return -1;
    }

    int error() override { return errno; }

    std::optional<std::uint64_t> size() override {
        struct _stati64 st {};
        if (_fstati64(fd_, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    }

private:
    const int fd_;
};

}  // namespace

// The reasons a read may fail for that have an errno value of their own;
// the others are an input/output error.
int errno_of(DWORD reason) {
    switch (reason) {
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_WORKING_SET_QUOTA: return ENOMEM;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST: return ENODEV;
    case ERROR_OPERATION_ABORTED: return EINTR;
    case ERROR_BROKEN_PIPE: return EPIPE;
    default: return EIO;
    }
}

// Binary reads: the counter takes CR as whitespace and Ctrl-Z as the end, so
// the result is that of text mode without its translation cost. Shared for
// reading and writing, so other programs may keep using the file.
std::shared_ptr<Source> open_data(const char* name, int& error) {
    int fd = -1;
    const errno_t failed = _wsopen_s(&fd, wide_name(name).c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, _S_IREAD);
    if (failed != 0) {
        error = failed;
        return nullptr;
    }
    return std::make_shared<DataFile>(fd);
}

// The C runtime says EACCES for a folder, as for a file it may not read.
OpenFailure describe_open_error(const char* name, int error) {
    const DWORD attributes = GetFileAttributesW(wide_name(name).c_str());
    if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {std::strerror(EISDIR)};
    return {std::strerror(error)};
}

}  // namespace tally::platform
