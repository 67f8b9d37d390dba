/*
 * Escapes bytes independently of their neighbours, so the cutting can measure and append them one
 * at a time.
 */
#include "report/text.h"

namespace tally {

std::string safe_text(const char* text, std::size_t size) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < size; ++i) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside hex.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            s += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            s += "\\x";
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
    return s;
}

std::string fitted_text(const char* text, std::size_t size, bool cut, std::size_t columns) {
    static constexpr char more[] = "...";
    std::string whole = safe_text(text, size);
    if (!cut && whole.size() <= columns) return whole;
    std::string shown;
    for (std::size_t i = 0; i < size; ++i) {
        const std::string byte = safe_text(text + i, 1);
        // In 10 columns, "abcd" then byte 0x01 needs 4 + 4 + 3 = 11, so "abcd..." results.
        if (shown.size() + byte.size() + (sizeof more - 1) > columns) break;
        shown += byte;
    }
    return shown + more;
}

}  // namespace tally
