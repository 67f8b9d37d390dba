// The wait for a key press at the end, when a person is there to see it.
#pragma once

namespace tally::platform {

// Readies the wait before the data file is opened: keys typed from now
// on, before the prompt, are the wait's to drop.
void prepare_wait();

// Waits for a key press, when a person is there to see the prompt.
void wait_for_key();

}  // namespace tally::platform
