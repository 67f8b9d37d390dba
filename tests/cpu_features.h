// What the processor has, as the system reports it: the features Linux
// lists in /proc/cpuinfo ("flags" on x86, "Features" on Arm), read apart
// from the program's own asking, so that the tests can hold the program's
// choice of instruction set to it.
#pragma once

#include "scan/isas.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace cpu_features {

// Returns the features the first processor of `cpuinfo` lists.
inline std::set<std::string> read(const std::string& cpuinfo) {
    std::ifstream in(cpuinfo);
    std::set<std::string> features;
    for (std::string line; std::getline(in, line);) {
        const bool listed = line.rfind("flags", 0) == 0 || line.rfind("Features", 0) == 0;
        const std::size_t colon = line.find(':');
        if (!listed || colon == std::string::npos) continue;
        std::istringstream words(line.substr(colon + 1));
        for (std::string w; words >> w;) features.insert(w);
        break;
    }
    return features;
}

// Returns whether the features hold all that the set needs.
inline bool has(const std::set<std::string>& features, const tally::scan::Isa& isa) {
    std::istringstream needs(isa.needs);
    for (std::string w; needs >> w;)
        if (features.count(w) == 0) return false;
    return true;
}

// Returns the fastest set of this build that the features hold.
inline const tally::scan::Isa& fastest(const std::set<std::string>& features) {
    const tally::scan::Isa* found = tally::scan::isas().begin();
    for (const tally::scan::Isa& isa : tally::scan::isas())
        if (has(features, isa)) found = &isa;
    return *found;
}

}  // namespace cpu_features
