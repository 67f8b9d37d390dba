// The wait for a key press at the end, when a person is there to see it.
#pragma once

namespace tally::platform {

// Before the data file is opened, when the wait may follow: keys typed
// from now on, before the prompt, are the wait's to drop.
void prepare_wait();

void wait_for_key();

}  // namespace tally::platform
