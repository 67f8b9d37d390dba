#include "scan.h"

namespace tally::scan {

Fn get(Path path) {
    switch (path) {
    case Path::portable: return nullptr;
    case Path::swar: return swar();
    case Path::sse2: return sse2();
    case Path::avx2: return avx2();
    }
    return nullptr;
}

bool available(Path path) { return path == Path::portable || get(path) != nullptr; }

Path fastest() {
    static const Path best = [] {
        Path found = Path::portable;
        for (Path path : all_paths)  // from slowest to fastest
            if (available(path)) found = path;
        return found;
    }();
    return best;
}

const char* name(Path path) {
    switch (path) {
    case Path::portable: return "portable";
    case Path::swar: return "swar";
    case Path::sse2: return "sse2";
    case Path::avx2: return "avx2";
    }
    return "?";
}

}  // namespace tally::scan
