#include "report/report.h"

#include <cerrno>
#include <cstring>

namespace tally {

namespace {

// Returns the note on one kind of skipped entry, or nothing if there are
// none; `one` and `many` name the kind.
std::string skip_note(const Skipped& kind, const char* one, const char* many) {
    if (kind.count == 0) return {};
    std::string s = "tally: skipped " + std::to_string(kind.count) + ' ';
    s += kind.count == 1 ? one : many;
    s += kind.count == 1 ? " (line " : " (first on line ";
    s += std::to_string(kind.line) + ": " + first_text(kind) + ")\n";
    return s;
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
    return std::string("tally: could not read ") + data_file + " to the end: " + reason + '\n';
}

std::string cannot_open(const std::string& reason) {
    return std::string("tally: cannot open ") + data_file + ": " + safe_text(reason.data(), reason.size()) + '\n';
}

std::string arguments_ignored() {
    return std::string("tally: arguments are ignored; it always reads ") + data_file + " in the current folder\n";
}

std::string unknown_isa(const char* value, const std::vector<std::string>& names, const char* used) {
    static constexpr std::size_t shown_most = 24;  // columns of the value: the line stays within 80
    std::string shown = safe_text(value, std::strlen(value));
    if (shown.size() > shown_most) {  // cut between bytes as shown, never inside a \xNN
        shown.clear();
        for (const char* c = value; shown.size() + safe_text(c, 1).size() <= shown_most - 3; ++c) shown += safe_text(c, 1);
        shown += "...";
    }
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return "tally: TALLY_ISA=" + shown + " names no instruction set; using " + used + "\n" +
           "tally: TALLY_ISA may name: " + list + '\n';
}

std::string usage(const char* help_alias, const char* guide) {
    const std::string alias = help_alias != nullptr ? help_alias : "";
    const std::string help = alias.empty() ? "-h, --help" : "-h, --help, " + alias;
    return "usage: tally [-h | --help" + (alias.empty() ? "" : " | " + alias) + " | --version]\n"
           "\n"
           "Counts the whole numbers 0 to 100 in " + data_file + " in the current folder and\n"
           "prints \"value : count\" for each value that occurs, smallest first. When a\n"
           "person is there to see it, it then waits for a key press. Any other\n"
           "arguments are ignored, with a note.\n"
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
    return std::string("tally: could not write to standard output: ") + reason + '\n';
}

std::string data_after_ctrl_z(std::uint64_t line) {
    return "tally: data after the Ctrl-Z on line " + std::to_string(line) + " was not read\n";
}

std::string file_shrank() {
    return std::string("tally: ") + data_file + " became shorter while it was read; counted what was read\n";
}

std::string first_text(const Skipped& kind) {
    std::string s = safe_text(kind.text.data(), kind.size);
    if (kind.cut) s += "...";
    return s;
}

}  // namespace tally
