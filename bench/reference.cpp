// What tally should print for data.txt in the current folder, the simple
// way: the file read in order by one counter on the plain SWAR path, no
// chunks, no threads. bench/shapes checks the program against it. The one
// place here, beside counter_bench, that uses the program's interface.
#include "read/reader.h"
#include "report/report.h"
#include "scan/isas.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

int main() {
    std::FILE* in = std::fopen(tally::data_file, "rb");
    if (!in) {
        std::fprintf(stderr, "reference: cannot open %s: %s\n", tally::data_file, std::strerror(errno));
        return 2;
    }
    constexpr std::size_t piece = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[piece]);
    std::size_t n = std::fread(buffer.get(), 1, piece, in);
    const tally::MarkFound mark =
        tally::find_mark(reinterpret_cast<const unsigned char*>(buffer.get()), n < 3 ? n : 3, n < 3);
    tally::InOrder counter(tally::scan::named("swar")->scanner(), mark.mark);
    counter.feed(buffer.get() + mark.size, n - mark.size);
    while (!counter.saw_data_after_ctrl_z() && (n = std::fread(buffer.get(), 1, piece, in)) > 0)
        counter.feed(buffer.get(), n);
    if (std::ferror(in)) {
        std::fprintf(stderr, "reference: cannot read %s\n", tally::data_file);
        return 2;
    }
    std::fclose(in);
    const tally::Part whole = counter.reading(true, tally::Ending{}).whole;
    if (tally::print_report(whole.counts, stdout) != 0) return 2;
    tally::put(tally::skip_notes(whole.out_of_range, whole.invalid), stderr);
    if (whole.ending.kind == tally::Ending::Kind::data_after_ctrl_z) tally::put(tally::data_after_ctrl_z(whole.ctrl_z_line), stderr);
    return 0;
}
