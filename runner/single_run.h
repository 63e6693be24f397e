// The ticks of one run, as `fennowort-sim --seed N --ticks T` makes them.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "fennowort/world.h"

namespace fennowort {

/// The progress line on a terminal's standard error: redrawn a few times a
/// second, erased before anything else is printed and at the end.
class Progress {
public:
    Progress(bool enabled, uint64_t total) : enabled_(enabled), total_(total) {}

    void update(uint64_t done, size_t cells);
    void erase();

private:
    bool enabled_;
    uint64_t total_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastDraw_ = std::chrono::steady_clock::now();
    uint64_t lastDone_ = 0;
};

/// What a run does after a tick besides (the frames of a film): "" when done,
/// else one line naming what failed and why.
using AfterTick = std::function<std::string(const World& world, uint64_t done)>;

/// Runs `ticks` ticks of `world`. Every restart is announced on `out` (after
/// the progress line is erased). With `check`, brokenAfterTick (fennowort/check.h)
/// after every tick; then `afterTick`, when given. Returns 0, or 1
/// at the first broken check or failed afterTick, after one line on `err`
/// ("fennowort-sim: ..."), with `world` as that tick left it.
int runTicks(World& world, uint64_t ticks, bool check, const AfterTick& afterTick, Progress& progress,
             std::FILE* out, std::FILE* err);

/// The state that `ticks` ticks of the run of `seed` from start-up end in, as
/// runTicks gives it, with no output but the progress line: for learning what
/// the run ends with before it is run for its output. A SIGINT or SIGTERM
/// caught (stopSignalCaught, runner/survey.h) ends it early.
World runAhead(uint32_t seed, uint64_t ticks, Progress& progress);

}  // namespace fennowort
