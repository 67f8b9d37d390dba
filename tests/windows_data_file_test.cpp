// The Windows data file's reasons for a failed read, told as errno values
// (built by the Windows builds, run under wine: cmake/e2e-under-wine.cmake).
#include "platform/windows/data_file.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Each reason the mapping names, and some it leaves to the input/output
// error: a disk's and a device's.
TEST(WindowsDataFile, ReadErrorsToldAsTheirErrnoValues) {
    const struct {
        const char* name;
        DWORD reason;
        int error;
    } rows[] = {
        {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED, EACCES},
        {"ERROR_LOCK_VIOLATION", ERROR_LOCK_VIOLATION, EACCES},
        {"ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION, EACCES},
        {"ERROR_NOT_ENOUGH_MEMORY", ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
        {"ERROR_OUTOFMEMORY", ERROR_OUTOFMEMORY, ENOMEM},
        {"ERROR_NO_SYSTEM_RESOURCES", ERROR_NO_SYSTEM_RESOURCES, ENOMEM},
        {"ERROR_WORKING_SET_QUOTA", ERROR_WORKING_SET_QUOTA, ENOMEM},
        {"ERROR_INVALID_HANDLE", ERROR_INVALID_HANDLE, EBADF},
        {"ERROR_INVALID_PARAMETER", ERROR_INVALID_PARAMETER, EINVAL},
        {"ERROR_NOT_READY", ERROR_NOT_READY, ENODEV},
        {"ERROR_DEV_NOT_EXIST", ERROR_DEV_NOT_EXIST, ENODEV},
        {"ERROR_OPERATION_ABORTED", ERROR_OPERATION_ABORTED, EINTR},
        {"ERROR_BROKEN_PIPE", ERROR_BROKEN_PIPE, EPIPE},
        {"ERROR_CRC", ERROR_CRC, EIO},
        {"ERROR_IO_DEVICE", ERROR_IO_DEVICE, EIO},
        {"ERROR_SECTOR_NOT_FOUND", ERROR_SECTOR_NOT_FOUND, EIO},
    };
    for (const auto& row : rows) EXPECT_EQ(tally::platform::errno_of(row.reason), row.error) << row.name;
}

}  // namespace
