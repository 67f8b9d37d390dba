#include "report/report.h"

#include <cerrno>
#include <cstring>

namespace tally {

namespace {

// The fewest columns a skipped entry's text is cut to beside its count and
// line: with less room left by their digits, the place and the text go on
// a second line, where they have room.
constexpr std::size_t least_text = 10;

// Returns the columns left on a line once `taken` are used, or 0.
std::size_t left_after(std::size_t taken) { return taken < line_columns ? line_columns - taken : 0; }

// Returns `before`, then `text` shown safe and cut to what the line leaves
// after it (`before` leaves 3 columns or more), then a line break.
std::string ending_with(const std::string& before, const std::string& text) {
    return before + fitted_text(text.data(), text.size(), false, left_after(before.size())) + '\n';
}

// Returns the note on one kind of skipped entry, or nothing if there are
// none; `one` and `many` name the kind. Its text is cut to what the line
// leaves; where that is less than least_text and the text needs more, the
// note breaks before the parenthesis, its second line a note's too.
std::string skip_note(const Skipped& kind, const char* one, const char* many) {
    if (kind.count == 0) return {};
    const bool single = kind.count == 1;
    const std::string what = "tally: skipped " + std::to_string(kind.count) + ' ' + (single ? one : many);
    const std::string place = (single ? "(line " : "(first on line ") + std::to_string(kind.line) + ": ";
    const auto text = [&kind](std::size_t columns) { return fitted_text(kind.text.data(), kind.size, kind.cut, columns); };
    const std::size_t room = left_after(what.size() + 1 + place.size() + 1);  // the space and the ")"
    const bool whole = !kind.cut && safe_text(kind.text.data(), kind.size).size() <= room;
    if (whole || room >= least_text) return what + ' ' + place + text(room) + ")\n";
    const std::string next = "tally: " + place;
    return what + '\n' + next + text(left_after(next.size() + 1)) + ")\n";
}

}  // namespace

std::string report_line(int value, std::uint64_t count) {
    return std::to_string(value) + " : " + std::to_string(count) + '\n';
}

int print_report(const Counts& counts, std::FILE* out) {
    int error = 0;
    for (int v = 0; v <= static_cast<int>(max_value); ++v) {
        if (counts[static_cast<std::size_t>(v)] == 0) continue;
        const int e = put(report_line(v, counts[static_cast<std::size_t>(v)]), out);
        if (error == 0) error = e;
    }
    return error;
}

int put(const std::string& text, std::FILE* out) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fflush(out) == 0 && written) return 0;
    return errno != 0 ? errno : EIO;
}

std::string open_failure() {
    return std::string("\xB6\x7D\xC0\xC9\xA5\xA2\xB1\xD1\x3A\x20") + data_file + '\n';
}

std::string skip_notes(const Skipped& out_of_range, const Skipped& invalid) {
    return skip_note(out_of_range, "number outside 0..100", "numbers outside 0..100") +
           skip_note(invalid, "non-integer entry", "non-integer entries");
}

std::string read_failure(const char* reason) {
    return ending_with(std::string("tally: could not read ") + data_file + " to the end: ", reason);
}

std::string cannot_open(const OpenFailure& why) {
    const std::string before = std::string("tally: cannot open ") + data_file + ": ";
    if (why.target.empty()) return ending_with(before, why.reason);
    static constexpr char to[] = " (to ";
    static constexpr std::size_t least_target = 4;  // "...)"
    const std::size_t reason_room = left_after(before.size() + (sizeof to - 1) + least_target);
    const std::string head = before + fitted_text(why.reason.data(), why.reason.size(), false, reason_room) + to;
    return head + fitted_text(why.target.data(), why.target.size(), why.cut, left_after(head.size() + 1)) + ")\n";
}

std::string arguments_ignored() {
    return std::string("tally: arguments are ignored; it always reads ") + data_file + " in the current folder\n";
}

std::string unknown_isa(const char* value, const std::vector<std::string>& names, const char* used) {
    const std::string before = "tally: TALLY_ISA=";
    const std::string after = std::string(" names no instruction set; using ") + used;
    const std::string shown = fitted_text(value, std::strlen(value), false, left_after(before.size() + after.size()));
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return before + shown + after + "\n" + "tally: TALLY_ISA may name: " + list + '\n';
}

std::string unknown_option(const std::string& word) {
    const std::string before = "tally: unknown option ";
    const std::string after = "; see tally --help";
    return before + fitted_text(word.data(), word.size(), false, left_after(before.size() + after.size())) + after + '\n';
}

std::string usage(const char* help_alias, const char* guide) {
    const std::string alias = help_alias != nullptr ? help_alias : "";
    const std::string help = alias.empty() ? "-h, --help" : "-h, --help, " + alias;
    return "usage: tally [-h | --help" + (alias.empty() ? "" : " | " + alias) + " | --version]\n"
           "\n"
           "Counts the whole numbers 0 to 100 in " + data_file + " in the current folder and\n"
           "prints \"value : count\" for each value that occurs, smallest first. When a\n"
           "person is there to see it, it then waits for a key press. Other arguments\n"
           "are ignored, with a note, but an unknown option ends it at once.\n"
           "\n"
           "  " + help + std::string(16 - help.size(), ' ') + "show this help and exit\n"
           "  --version       show the version and exit\n"
           "\n"
           "Environment:\n"
           "  TALLY_ISA=SET   count with no faster instruction set than SET, to compare\n"
           "                  their speed or to step around a processor's fault\n"
           "\n"
           "The reading rules, the notes and the instruction sets are told in\n" +
           guide + ".\n";
}

std::string version(const char* isa) { return std::string("tally " TALLY_VERSION " (") + isa + ")\n"; }

std::string write_failure(const char* reason) {
    return ending_with("tally: could not write to standard output: ", reason);
}

std::string data_after_ctrl_z(std::uint64_t line) {
    return "tally: data after the Ctrl-Z on line " + std::to_string(line) + " was not read\n";
}

std::string file_shrank() {
    return std::string("tally: ") + data_file + " became shorter while it was read; counted what was read\n";
}

}  // namespace tally
