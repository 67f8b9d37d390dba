// What the processor has, as Linux's /proc/cpuinfo names it ("flags" on
// x86, "Features" on Arm): as the system reports it, or, for a processor
// qemu emulates (which that file doesn't speak of), as the table below
// has it; read apart from the program's own asking, so that the tests can
// hold the program's choice of instruction set to it through the table of
// sets' needs.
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

// A processor that the tests run the program on under qemu 7.2's user-mode
// emulators: the emulators that have it (qemu-EMULATOR), its name as their
// -cpu option takes it, and its vector, bit-manipulation and cryptography
// features as Linux names them (read from the emulated processor's CPUID,
// or on Arm and IBM Z its AT_HWCAP and AT_HWCAP2).
struct Emulated {
    const char* emulators;
    const char* cpu;
    const char* features;
};

// The processors, each as qemu emulates it with no options.
inline constexpr Emulated emulated_cpus[] = {
    {"i386 x86_64", "pentium3", "mmx sse"},
    {"i386 x86_64", "core2duo", "mmx sse sse2 pni ssse3"},
    {"i386 x86_64", "qemu64", "mmx sse sse2 pni"},
    {"i386 x86_64", "Nehalem", "mmx sse sse2 pni ssse3 sse4_1 sse4_2 popcnt"},
    {"i386 x86_64", "max",
     "mmx sse sse2 pni pclmulqdq ssse3 fma sse4_1 sse4_2 movbe popcnt aes xsave avx f16c bmi1 avx2 bmi2 "
     "adx vaes abm sse4a"},  // no AVX-512
    {"aarch64", "max",
     "fp asimd aes pmull sha1 sha2 crc32 fphp asimdhp asimdrdm jscvt fcma sha3 sm3 sm4 asimddp sha512 sve "
     "asimdfhm sve2 sveaes svepmull svebitperm svesha3 svesm4 frint svei8mm svef32mm svef64mm svebf16 i8mm "
     "bf16 sme"},
    {"s390x", "qemu", "msa vx vxe"},
};

// Returns what the processor `word` names has: "EMULATOR:CPU[,-FEATURE]..."
// as the emulator's -cpu option takes it, each FEATURE taken off by the
// name Linux gives it; nothing for a processor the table hasn't.
inline std::set<std::string> emulated(const std::string& word) {
    const std::size_t colon = word.find(':');
    std::istringstream parts(colon == std::string::npos ? "" : word.substr(colon + 1));
    std::string cpu;
    std::getline(parts, cpu, ',');
    const std::string emulator = " " + word.substr(0, colon) + " ";
    std::set<std::string> features;
    for (const Emulated& e : emulated_cpus) {
        if (cpu != e.cpu || (" " + std::string(e.emulators) + " ").find(emulator) == std::string::npos) continue;
        std::istringstream words(e.features);
        for (std::string w; words >> w;) features.insert(w);
    }
    for (std::string off; std::getline(parts, off, ',');)
        if (off.rfind('-', 0) == 0) features.erase(off.substr(1));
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
