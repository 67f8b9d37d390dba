#include "scan.h"

namespace tally::scan {

Scanner get(Isa isa) {
    switch (isa) {
    case Isa::portable: return {nullptr, cross_bytes, 0};
    case Isa::swar: return swar();
    case Isa::sse2: return sse2();
    case Isa::avx2: return avx2();
    case Isa::avx512: return avx512();
    }
    return {};
}

bool available(Isa isa) { return isa == Isa::portable || get(isa).count != nullptr; }

Isa fastest() {
    static const Isa best = [] {
        Isa found = Isa::portable;
        for (Isa isa : all_isas)  // from slowest to fastest
            if (available(isa)) found = isa;
        return found;
    }();
    return best;
}

const char* name(Isa isa) {
    switch (isa) {
    case Isa::portable: return "portable";
    case Isa::swar: return "swar";
    case Isa::sse2: return "sse2";
    case Isa::avx2: return "avx2";
    case Isa::avx512: return "avx512";
    }
    return "?";
}

const char* cross_bytes(const char* p, const char* end, Entry& e) {
    for (; p < end && !is_delimiter(static_cast<unsigned char>(*p)); ++p) e.add(*p);
    return p;
}

}  // namespace tally::scan
