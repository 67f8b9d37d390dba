// The table of instruction sets: the names TALLY_ISA takes, the cap, and
// the processor's own word on what it has against what the program finds.
#include "counter_cases.h"
#include "cpu_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tally::scan::Isa;
using tally::scan::isas;

TEST(Isas, PortableAndSwarComeFirstAndAreEverywhere) {
    ASSERT_GE(isas().count, 2u);
    EXPECT_STREQ(isas().begin()[0].name, "portable");
    EXPECT_STREQ(isas().begin()[1].name, "swar");
    for (const Isa* isa = isas().begin(); isa < isas().begin() + 2; ++isa) {
        EXPECT_TRUE(isa->present()) << isa->name;
        EXPECT_STREQ(isa->needs, "") << isa->name;
    }
}

// Each name finds its own row, as typed exactly: main.cpp lowers the case
// and trims the spaces of what a user types.
TEST(Isas, NamesFindTheirRows) {
    for (const Isa& isa : isas()) {
        EXPECT_EQ(tally::scan::named(isa.name), &isa) << isa.name;
        for (const char* c = isa.name; *c; ++c)
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(*c)) || std::isdigit(static_cast<unsigned char>(*c)))
                << isa.name;
    }
    for (const char* text : {"", "SWAR", "swa", "swar ", " swar", "neon2", "avx"})
        EXPECT_EQ(tally::scan::named(text), nullptr) << text;
}

// A cap at a set the processor has takes that set; at one it lacks, the
// fastest it has before it; above all, the fastest.
TEST(Isas, CapTakesTheFastestPresentAtOrBelow) {
    const Isa* before = nullptr;  // the last present row so far
    for (const Isa& cap : isas()) {
        if (cap.present()) before = &cap;
        EXPECT_EQ(&tally::scan::fastest(cap), before) << cap.name;
    }
    EXPECT_EQ(&tally::scan::fastest(*(isas().end() - 1)), &tally::scan::fastest());
}

// The table has a row for each set whose scanner the build compiles, in
// the order they are built, after the portable reading and SWAR: a row
// lost (by its #ifdef, or by the table's bounds) would leave a scanner
// that is never used, and a processor that has it slower, with no other
// test the wiser.
TEST(Isas, TableHoldsEverySetTheBuildCompiles) {
    std::vector<std::string> want{"portable", "swar"};
    std::stringstream built(TALLY_BUILT_SETS);
    for (std::string name; std::getline(built, name, ',');) want.push_back(name);
    std::vector<std::string> rows;
    for (const Isa& isa : isas()) rows.emplace_back(isa.name);
    EXPECT_EQ(rows, want);
}

// The counter's tests run every set this build and processor have, and
// skip the others. Where there is a word on what the processor has, every
// set whose needs it lists must have been run, so that a build or a probe
// that loses one fails: natively the system's (TALLY_CPUINFO:
// /proc/cpuinfo in native Linux builds); under an emulator, which that
// doesn't speak of, the tests' own on the processor emulated
// (TALLY_EMULATED_CPU: EMULATOR:CPU, looked up in cpu_features.h).
TEST(Isas, EveryOneTheProcessorHasIsRun) {
    std::string ran;
    for (const Isa& isa : counter_cases::isas()) ran += std::string(" ") + isa.name;
    std::cout << "counter paths run:" << ran << "\n";
    RecordProperty("paths", ran);
    const char* cpuinfo = std::getenv("TALLY_CPUINFO");
    const char* emulated = std::getenv("TALLY_EMULATED_CPU");
    const bool native = cpuinfo != nullptr && *cpuinfo != 0;
    if (!native && (emulated == nullptr || *emulated == 0)) GTEST_SKIP() << "no word on the processor";
    const std::string word = native ? cpuinfo : emulated;
    const std::set<std::string> features = native ? cpu_features::read(word) : cpu_features::emulated(word);
    ASSERT_FALSE(features.empty()) << word << " lists no features";
    for (const Isa& isa : isas())
        EXPECT_TRUE(isa.present() || !cpu_features::has(features, isa)) << isa.name << " (" << isa.needs << ")";
}

// Returns the text of a file of the source tree.
std::string source_text(const std::string& path) {
    std::ifstream in(std::string(TALLY_SOURCE_DIR) + "/" + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns, in order, the first group of each match of `pattern` in text
// from the first `from` on, up to the first `to` after it.
std::vector<std::string> names_in(const std::string& text, const std::string& from, const std::string& to,
                                  const std::string& pattern) {
    const std::size_t begin = text.find(from);
    if (begin == std::string::npos) return {};
    const std::string part = text.substr(begin, text.find(to, begin) - begin);
    std::vector<std::string> names;
    const std::regex re(pattern);
    for (auto m = std::sregex_iterator(part.begin(), part.end(), re); m != std::sregex_iterator(); ++m)
        names.push_back((*m)[1]);
    return names;
}

// The README and the manual page list the sets of every kind of processor,
// slowest first, as the table's source has them; this build's sets are
// among those, in the same order.
TEST(Isas, DocumentsNameEverySet) {
    const std::vector<std::string> table =
        names_in(source_text("tally/scan/isas.cpp"), "constexpr Isa table[]", "};", R"re(\{"([a-z0-9]+)",)re");
    std::vector<std::string> built;
    for (const Isa& isa : isas()) built.emplace_back(isa.name);
    ASSERT_FALSE(table.empty());
    EXPECT_TRUE(std::includes(table.begin(), table.end(), built.begin(), built.end(),
                              [&](const std::string& a, const std::string& b) {
                                  return std::find(table.begin(), table.end(), a) <
                                         std::find(table.begin(), table.end(), b);
                              }))
        << "this build's sets are not the table's, in its order";
    EXPECT_EQ(names_in(source_text("README.md"), "The names, slowest", "Case and", "`([a-z0-9]+)`"), table);
    EXPECT_EQ(names_in(source_text("doc/tally.1"), "The sets, slowest first:", ".RE", R"re(\.B ([a-z0-9]+)\n)re"), table);
}

}  // namespace
