// The ticks of one run, as `fennowort-sim --seed N --ticks T` makes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "fennowort/world.h"
#include "platform/failure.h"
#include "platform/progress.h"

namespace fennowort {

/// The line of a run's progress: "tick D of T  cells C  R ticks/s".
void showTicks(Progress& progress, uint64_t done, uint64_t total, size_t cells);

/// What a run does after a tick besides (the frames of a film); a failure
/// names what failed and why.
using AfterTick = std::function<Outcome(const World& world, uint64_t done)>;

/// Runs `ticks` ticks of `world`. Every restart is announced on `out` (after
/// the progress line is erased). With `check`, brokenAfterTick (fennowort/check.h)
/// after every tick; then `afterTick`, when given. Returns nothing, or at the
/// first broken check the line that says so (status 1), or afterTick's failure,
/// with `world` as that tick left it.
Outcome runTicks(World& world, uint64_t ticks, bool check, const AfterTick& afterTick, Progress& progress,
                 std::FILE* out);

/// The state that `ticks` ticks of the run of `seed` from start-up end in, as
/// runTicks gives it, with no output but the progress line: for learning what
/// the run ends with before it is run for its output. A SIGINT or SIGTERM
/// caught (stopSignalCaught, platform/stop_signals.h) ends it early.
World runAhead(uint32_t seed, uint64_t ticks, Progress& progress);


}  // namespace fennowort
