#include "report/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace tally {

Progress::Progress(bool enabled, std::uint64_t total, Clock clock, Room room)
    : enabled_(enabled), total_(total), clock_(clock), room_(room) {
    if (enabled_) {
        const std::uint64_t start = clock_();
        next_ = start + first_ms;
        samples_[0] = {start, 0};
        kept_ = 1;
    }
}

Drawn Progress::tick(std::uint64_t bytes) {
    if (!enabled_) return {};
    const std::uint64_t now = clock_();
    if (now < next_) return hand_back({});
    next_ = now + every_ms;
    const std::uint64_t per_second = rate(now, bytes);
    const unsigned width = room_();
    if (width == 0) {  // not ours to draw on now; what was drawn is the shell's
        drawn_ = 0;
        columns_ = 0;
        return {};
    }
    // The last column stays empty: some terminals wrap as soon as it is written.
    columns_ = width - 1;
    std::string text = line(bytes, total_, per_second, columns_);
    const std::size_t cover = std::min(drawn_, columns_);  // the line before, as far as it can be seen
    if (text.empty()) {  // too narrow for any form: clear what is there
        drawn_ = 0;
        return hand_back(cover == 0 ? std::string() : '\r' + std::string(cover, ' ') + '\r');
    }
    if (text.size() < cover) text.append(cover - text.size(), ' ');
    drawn_ = text.size();
    return hand_back('\r' + text);
}

Drawn Progress::erase() {
    if (drawn_ == 0) return {};
    const unsigned width = room_();
    columns_ = width > 0 ? width - 1 : 0;
    const std::size_t cover = std::min(drawn_, columns_);
    drawn_ = 0;
    if (width == 0) return {};
    return hand_back('\r' + std::string(cover, ' ') + '\r');
}

// The text, and the line on screen once it is written.
Drawn Progress::hand_back(std::string text) const { return {std::move(text), drawn_, columns_}; }

// Over the last rate_ms: from the oldest draw since then, or, when there is
// none (the first draw, or the first after a stop), from the last one.
// Time while the program was stopped (Ctrl-Z) thus counts for one draw at
// most, not for the rest of the run.
std::uint64_t Progress::rate(std::uint64_t now, std::uint64_t bytes) {
    std::size_t base = 0;
    while (base + 1 < kept_ && samples_[base].ms + rate_ms < now) ++base;
    const Sample from = samples_[base];
    std::copy(samples_.begin() + static_cast<std::ptrdiff_t>(base), samples_.begin() + static_cast<std::ptrdiff_t>(kept_),
              samples_.begin());
    kept_ -= base;
    if (kept_ == samples_.size()) {
        std::copy(samples_.begin() + 1, samples_.end(), samples_.begin());
        --kept_;
    }
    samples_[kept_++] = {now, bytes};
    if (now <= from.ms || bytes < from.bytes) return 0;
    return static_cast<std::uint64_t>(static_cast<double>(bytes - from.bytes) * 1000 / static_cast<double>(now - from.ms));
}

std::string Progress::line(std::uint64_t bytes, std::uint64_t total, std::uint64_t rate, std::size_t columns) {
    const std::string read = amount(bytes);
    const std::string speed = amount(rate) + "/s";
    std::string forms[3];
    if (total > 0 && bytes <= total) {
        const auto percent = static_cast<unsigned>(static_cast<double>(bytes) * 100 / static_cast<double>(total));
        const std::string part = std::to_string(percent) + "%";
        forms[0] = "tally: " + read + " of " + amount(total) + " (" + part + "), " + speed;
        forms[1] = "tally: " + part + ", " + speed;
        forms[2] = "tally: " + part;
    } else {  // unknown, or a file that grew while being read: its old size would be a lie
        forms[0] = "tally: " + read + " read, " + speed;
        forms[1] = "tally: " + read + ", " + speed;
        forms[2] = "tally: " + read;
    }
    for (const std::string& form : forms)
        if (form.size() <= columns) return form;
    return {};
}

std::string Progress::amount(std::uint64_t bytes) {
    static const char* const units[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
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
