// What the Windows data file's source holds beside platform/data_file.h,
// declared for its tests: the errno value a failed read is told with.
#pragma once

#include <windows.h>

namespace tally::platform {

// Returns the errno value nearest to a reason Windows gives for a failed
// read, so that the note says more than "Input/output error" where it can.
int errno_of(DWORD reason);

}  // namespace tally::platform
