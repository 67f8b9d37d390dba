// The data file: open for reading as a Source, and the system's reasons
// when it can't be.
#pragma once

#include "read/source.h"
#include "report/report.h"

#include <memory>

namespace tally::platform {

// Returns the file `name` in the current folder, open for reading, or null
// with why not (an errno value) in `error`. It owns the file, which it
// closes once, when its last holder lets go: a thread reading ahead may
// hold it after the reading, blocked in a read, and must never find the
// file closed under it, nor its number given to another file. Its reads
// fail with an errno value too, the system's reason kept as near as the
// values allow.
std::shared_ptr<Source> open_data(const char* name, int& error);

// Returns why the file `name` could not be opened (or not one byte of it
// read), for a user: the system's words, told apart where the system's
// code is too coarse (a broken symbolic link, with its target, a folder).
// The target holds the file system's bytes, unescaped, and no more of them
// than a line could show.
OpenFailure describe_open_error(const char* name, int error);

}  // namespace tally::platform
