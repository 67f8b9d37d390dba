// The program's place on its platform: the entry point (which calls
// start()), standard output, the other way to ask for help, where the rest
// is told, and the number of processors. Like the other headers here
// (data_file.h, terminal.h, wait.h), it is what differs between the
// platforms: each has its own source files, in posix/ and windows/, and
// the build picks one folder.
#pragma once

#include <string>
#include <vector>

namespace tally {

// Runs the program with its arguments (without its own name; UTF-8 on
// Windows): the first option among them decides, the usage, the version,
// or a note that it is unknown; with none, the count, with a note that
// they are ignored. Returns the exit status.
int start(const std::vector<std::string>& arguments);

namespace platform {

// Makes a closed pipe on standard output an error to report, not death.
void prepare_output();

// Returns whether a write failed because the reader has gone (a closed
// pipe): normal use, not worth a word.
bool reader_gone(int error);

// Returns what asks for the usage on this platform beside -h and --help
// ("/?" on Windows), or null.
const char* help_alias();

// Returns what begins an option on this platform beside '-': '/' on
// Windows, whose own commands take their switches so; or '\0'.
char switch_mark();

// Returns where this platform's user reads the reading rules, the notes
// and the instruction sets, for the usage's last line: the manual page
// (installed, or in the source tree), or the zip's README.txt.
const char* guide();

// Returns how many processors this program may run on at once.
unsigned processors();

}  // namespace platform
}  // namespace tally
