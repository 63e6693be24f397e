/*
 * Runs the ticks of one world while keeping a progress line up to date. Both runTicks and runAhead
 * hand a TickObserver to the four-argument runTicks, which calls back after a tick and ends early
 * when the callback returns a non-empty text. The progress line is erased before anything else is
 * printed and once the ticks end.
 */
#include "cli/single_run.h"

#include <cinttypes>

#include "fennowort/restart.h"
#include "fennowort/run.h"
#include "platform/stop_signals.h"

namespace fennowort {

void showTicks(Progress& progress, uint64_t done, uint64_t total, size_t cells)
{
    progress.show(done, [&](const Rate& rate) {
        char text[160];
        std::snprintf(text, sizeof text, "tick %" PRIu64 " of %" PRIu64 "  cells %zu  %.0f ticks/s", done, total, cells,
                      rate.recent);
        return std::string(text);
    });
}

Outcome runTicks(World& world, uint64_t ticks, bool check, const AfterTick& afterTick, Progress& progress,
                 std::FILE* out)
{
    TickObserver observer;
    observer.restarted = [&](const World&) {
        // The progress line is erased first, so the two never share a
        // terminal line.
        progress.erase();
        announceRestart(out);
    };
    // The observer can return only a text, so the whole Failure is kept here and returned below
    // with its own status.
    Outcome failedAfterTick;
    observer.afterTick = [&](const World& w, uint64_t done) {
        if (afterTick) failedAfterTick = afterTick(w, done);
        if (failedAfterTick) return failedAfterTick->lines.front();
        showTicks(progress, done, ticks, w.cellCount());
        return std::string();
    };
    const RunOutcome outcome = runTicks(world, ticks, check, observer);
    progress.erase();
    if (outcome.finished()) return std::nullopt;
    // What the run printed comes before the line that says why it ended.
    std::fflush(out);
    // An empty `broken` means that no invariant failed, so the run was ended by the callback.
    if (outcome.broken.empty()) return failedAfterTick ? failedAfterTick : failure(outcome.failed);
    return failure("invariant broken after tick " + std::to_string(outcome.ticks) + " (tick " +
                   std::to_string(outcome.brokenRunTick) + " of the run): " + outcome.broken);
}

World runAhead(uint32_t seed, uint64_t ticks, Progress& progress)
{
    World world;
    startUp(world, seed);
    TickObserver observer;
    observer.afterTick = [&](const World& w, uint64_t done) {
        showTicks(progress, done, ticks, w.cellCount());
        // The text only ends the run and is then dropped. The world returned may be short of
        // `ticks`, which its caller can learn from stopSignalCaught.
        return stopSignalCaught() != 0 ? std::string("stopped") : std::string();
    };
    runTicks(world, ticks, false, observer);
    progress.erase();
    return world;
}

}  // namespace fennowort
