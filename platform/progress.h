// The progress line on a terminal's standard error, for a run's ticks and a
// survey's seeds alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace fennowort {

/// How fast the work goes, in units a second.
struct Rate {
    double overall = 0;  // since the start, counting only this process's work
    double recent = 0;   // since the line was last drawn
};

/// Redrawn at most four times a second, only when enabled (a terminal);
/// erased before anything else is printed and at the end. What the line says
/// is its caller's.
class Progress {
public:
    /// `before`: the units done before this process (a resumed survey), left
    /// out of the rates.
    explicit Progress(bool enabled, uint64_t before = 0) : enabled_(enabled), before_(before), lastDone_(before) {}

    /// Redraws the line for `done` units when a redraw is due (the first
    /// time at once, so that even short work shows it), or at once with
    /// `now`: `describe(const Rate&)` gives its text.
    template <typename Describe>
    void show(uint64_t done, Describe describe, bool now = false)
    {
        if (!enabled_) return;
        const auto time = std::chrono::steady_clock::now();
        if (!now && drawn_ && time - lastDraw_ < std::chrono::milliseconds(250)) return;
        draw(describe(rate(done, time)));
        lastDraw_ = time;
        lastDone_ = done;
    }

    void erase();

private:
    Rate rate(uint64_t done, std::chrono::steady_clock::time_point time) const;
    void draw(const std::string& text);

    bool enabled_;
    uint64_t before_;
    bool shown_ = false;
    bool drawn_ = false;  // drawn at least once
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDraw_ = start_;
    uint64_t lastDone_;
};

}  // namespace fennowort
