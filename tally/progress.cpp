/*
 * Builds the text of a one-line progress display that redraws itself in place, and writes nothing
 * itself. A tick returns an empty string until its time has come, then a carriage return and the
 * new line; erase blanks what the ticks drew. Both rely on the widest line drawn so far.
 */
#include "progress.h"

#include <chrono>
#include <cstdio>

namespace tally {

Progress::Progress(bool enabled, std::uint64_t total, Clock clock)
    : enabled_(enabled), total_(total), clock_(clock) {
    if (enabled_) {
        start_ = clock_();
        next_ = start_ + first_ms;
    }
}

std::string Progress::tick(std::uint64_t bytes) {
    if (!enabled_) return {};
    const std::uint64_t now = clock_();
    if (now < next_) return {};
    next_ = now + every_ms;
    std::string text = line(bytes, total_, now - start_);
    const std::size_t width = text.size();
    if (width < drawn_) text.append(drawn_ - width, ' ');  // cover the longer line before
    // Padding keeps the screen line at its widest: after 40 columns, a text of 35 gets 5 spaces
    // and this stays 40, so erase clears them all.
    drawn_ = width > drawn_ ? width : drawn_;
    return '\r' + text;
}

std::string Progress::erase() {
    if (drawn_ == 0) return {};
    std::string text = '\r' + std::string(drawn_, ' ') + '\r';
    drawn_ = 0;
    return text;
}

std::string Progress::line(std::uint64_t bytes, std::uint64_t total, std::uint64_t ms) {
    std::string s = "tally: " + amount(bytes);
    // An unknown total, or one the bytes have passed, gives no percentage.
    if (total > 0 && bytes <= total) {
        const auto percent = static_cast<unsigned>(static_cast<double>(bytes) * 100 / static_cast<double>(total));
        s += " of " + amount(total) + " (" + std::to_string(percent) + "%)";
    } else {
        s += " read";
    }
    if (ms > 0)
        s += ", " + amount(static_cast<std::uint64_t>(static_cast<double>(bytes) * 1000 / static_cast<double>(ms))) + "/s";
    return s;
}

std::string Progress::amount(std::uint64_t bytes) {
    static const char* const units[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // 999.5 would print as 1000, so 999,500 bytes become 1.0 MB.
    while (value >= 999.5 && unit < 6) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    if (unit == 0 || value >= 9.95)
        std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::uint64_t steady_ms() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace tally
